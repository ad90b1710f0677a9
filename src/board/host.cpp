#include "board/host.h"

#include "board/protocol.h"
#include "platform/console/console.h"
#include "platform/dos/exit.h"
#include "platform/machine/machine.h"
#include "platform/console/text.h"
#include "platform/lang/language.h"

namespace zek {

namespace {

// The PC-9801 ROM: 0xA0 + i at F990:0004 + 4i, for i = 0..13.
constexpr uint16_t pc98_rom_segment = 0xF990;
constexpr uint16_t pc98_signature_length = 14;
constexpr uint16_t bios_segment = 0x0040;
constexpr uint16_t bios_com1 = 0x0000;
constexpr uint16_t bios_lpt1 = 0x0008;

uint16_t bios_word(Board& b, uint16_t offset) {
  return static_cast<uint16_t>(b.machine->peek(bios_segment, offset) |
                               b.machine->peek(bios_segment, static_cast<uint16_t>(offset + 1)) << 8);
}

[[noreturn]] void port_failure(Board& b, const char* utf8) {
  print_line(*b.con, sj(utf8));
  program_exit(1);
}

}  // namespace

HostKind detect_host(Board& b) {
  uint16_t i = 0;
  while (i < pc98_signature_length &&
         b.machine->peek(pc98_rom_segment, static_cast<uint16_t>(4 + 4 * i)) == 0xA0 + i)
    ++i;
  if (i == pc98_signature_length) return HostKind::pc98;
  uint16_t com1 = bios_word(b, bios_com1);
  if (com1 == 0x03F8 || com1 == 0x02F8) return HostKind::dosv;
  return HostKind::unknown;
}

void select_port(Board& b) {
  switch (b.host_kind) {
    case HostKind::pc98:
    case HostKind::card: {
      const HostPort& p = host_ports[host_index(b.host_kind)];
      b.port_data = p.data;
      b.port_status = p.status;
      b.port_ctrl = p.ctrl;
      return;
    }
    case HostKind::dosv: {
      if (b.lpt_index < 0 || b.lpt_index > 2) port_failure(b, tr("Err:ﾌﾟﾘﾝﾀ ﾎﾟｰﾄ指定番号(LPT1～3)が間違っています｡"));
      uint16_t base = bios_word(b, static_cast<uint16_t>(bios_lpt1 + 2 * b.lpt_index));
      const HostPort& p = host_ports[host_index(HostKind::dosv)];
      b.port_data = static_cast<uint16_t>(base + p.data);
      b.port_status = static_cast<uint16_t>(base + p.status);
      b.port_ctrl = static_cast<uint16_t>(base + p.ctrl);
      if (base == 0) port_failure(b, tr("Err:ﾌﾟﾘﾝﾀ ﾎﾟｰﾄが使えません｡"));
      return;
    }
    case HostKind::unknown:
      port_failure(b, tr("Err:使用機種が不明です｡"));
  }
}

void print_port_info(Board& b) {
  print_fmt(*b.con, "  %s", host_names[host_index(b.host_kind)]);
  if (b.host_kind == HostKind::dosv) print_fmt(*b.con, " LPT%d", b.lpt_index + 1);
  print_fmt(*b.con, "   Port address : data:%04X status:%04X ctrl:%04X\n", b.port_data, b.port_status, b.port_ctrl);
}

}  // namespace zek
