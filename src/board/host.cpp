/*
 * Tells the host apart by bytes in its memory, then turns a host kind into the board's three port
 * addresses. detect_host only returns its finding, while select_port works from b.host_kind, so a
 * kind must be stored there in between. Detection never yields HostKind::card.
 */
#include "board/host.h"

#include "board/protocol.h"
#include "platform/machine/machine.h"

namespace zek {

namespace {

// The PC-9801 ROM: 0xA0 + i at F990:0004 + 4i, for i = 0..13.
constexpr uint16_t pc98_rom_segment = 0xF990;
constexpr uint16_t pc98_signature_length = 14;
constexpr uint16_t bios_segment = 0x0040;
constexpr uint16_t bios_com1 = 0x0000;
constexpr uint16_t bios_lpt1 = 0x0008;

// Low byte first: 0xF8 at the offset and 0x03 after it give 0x03F8.
uint16_t bios_word(Board& b, uint16_t offset) {
  return static_cast<uint16_t>(b.machine->peek(bios_segment, offset) |
                               b.machine->peek(bios_segment, static_cast<uint16_t>(offset + 1)) << 8);
}

}  // namespace

HostKind detect_host(Board& b) {
  uint16_t i = 0;
  // Stops at the first mismatch, so i reaches 14 only when the whole signature matches; the last
  // byte compared is 0xAD at offset 56.
  while (i < pc98_signature_length &&
         b.machine->peek(pc98_rom_segment, static_cast<uint16_t>(4 + 4 * i)) == 0xA0 + i)
    ++i;
  if (i == pc98_signature_length) return HostKind::pc98;
  uint16_t com1 = bios_word(b, bios_com1);
  if (com1 == 0x03F8 || com1 == 0x02F8) return HostKind::dosv;
  return HostKind::unknown;
}

std::optional<PortRefusal> select_port(Board& b) {
  switch (b.host_kind) {
    case HostKind::pc98:
    case HostKind::card: {
      const HostPort& p = host_ports[host_index(b.host_kind)];
      b.port_data = p.data;
      b.port_status = p.status;
      b.port_ctrl = p.ctrl;
      return std::nullopt;
    }
    case HostKind::dosv: {
      // Checked before the index is used, since it picks the BIOS word to read: index 2 reads
      // offset 0x000C.
      if (b.lpt_index < 0 || b.lpt_index > 2) return PortRefusal::bad_lpt;
      uint16_t base = bios_word(b, static_cast<uint16_t>(bios_lpt1 + 2 * b.lpt_index));
      const HostPort& p = host_ports[host_index(HostKind::dosv)];
      b.port_data = static_cast<uint16_t>(base + p.data);
      b.port_status = static_cast<uint16_t>(base + p.status);
      b.port_ctrl = static_cast<uint16_t>(base + p.ctrl);
      if (base == 0) return PortRefusal::no_lpt;
      return std::nullopt;
    }
    case HostKind::unknown:
      break;
  }
  return PortRefusal::unknown_host;
}

}  // namespace zek
