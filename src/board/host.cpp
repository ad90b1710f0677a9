#include "board/host.h"

#include "board/protocol.h"
#include "platform/console/console.h"
#include "platform/dos/exit.h"
#include "platform/machine/machine.h"
#include "platform/console/text.h"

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

int16_t detect_host(Board& b) {
  uint16_t i = 0;
  while (i < pc98_signature_length &&
         b.machine->peek(pc98_rom_segment, static_cast<uint16_t>(4 + 4 * i)) == 0xA0 + i)
    ++i;
  if (i == pc98_signature_length) return host_pc98;
  uint16_t com1 = bios_word(b, bios_com1);
  if (com1 == 0x03F8 || com1 == 0x02F8) return host_dosv;
  return host_unknown;
}

void select_port(Board& b) {
  switch (b.host_kind) {
    case host_pc98:
    case host_card: {
      const HostPort& p = host_ports[b.host_kind];
      b.port_data = p.data;
      b.port_status = p.status;
      b.port_ctrl = p.ctrl;
      return;
    }
    case host_dosv: {
      if (b.lpt_index < 0 || b.lpt_index > 2) port_failure(b, "Err:ﾌﾟﾘﾝﾀ ﾎﾟｰﾄ指定番号(LPT1～3)が間違っています｡");
      uint16_t base = bios_word(b, static_cast<uint16_t>(bios_lpt1 + 2 * b.lpt_index));
      const HostPort& p = host_ports[host_dosv];
      b.port_data = static_cast<uint16_t>(base + p.data);
      b.port_status = static_cast<uint16_t>(base + p.status);
      b.port_ctrl = static_cast<uint16_t>(base + p.ctrl);
      if (base == 0) port_failure(b, "Err:ﾌﾟﾘﾝﾀ ﾎﾟｰﾄが使えません｡");
      return;
    }
    default:
      port_failure(b, "Err:使用機種が不明です｡");
  }
}

void print_port_info(Board& b) {
  bool known = b.host_kind >= 0 && b.host_kind < static_cast<int16_t>(host_names.size());
  print_fmt(*b.con, "  %s", host_names[known ? b.host_kind : 0]);
  if (b.host_kind == host_dosv) print_fmt(*b.con, " LPT%d", b.lpt_index + 1);
  print_fmt(*b.con, "   Port address : data:%04X status:%04X ctrl:%04X\n", b.port_data, b.port_status, b.port_ctrl);
}

}  // namespace zek
