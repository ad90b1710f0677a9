/*
 * Carries the board code's memory reads and port accesses to the simulated board and the EPROM
 * plugged into it. The constructor builds the board, the optional chip and the two memory windows
 * from the settings. After that `in` and `out` charge one access to the clock and decode the port
 * in a fixed order: LPT blocks, then the PC-98 8255, then the card. Writes reach the board through
 * drive_data and strobe(), and status reads come back through read_status. The LPT and 8255
 * registers keep what is written to them even when the board sits elsewhere.
 */
#include "sim/pc.h"

#include <cstdio>

namespace zek::sim {

namespace {

constexpr uint16_t pc98_port_a = 0x40;
constexpr uint16_t pc98_port_b = 0x42;
constexpr uint16_t pc98_port_c = 0x44;
constexpr uint16_t pc98_control = 0x46;
constexpr uint16_t card_data = 0x1D0;
constexpr uint16_t card_strobe = 0x1D2;

// Status register bits other than the board's: the unconnected inputs read high.
constexpr uint8_t lpt_status_idle = 0x7F;
constexpr uint8_t pc98_status_idle = 0xFB;
constexpr uint8_t card_status_idle = 0xFE;
constexpr uint8_t floating_bus = 0xFF;  // a port nobody answers

// An absent board maps to no fault because board_present_ carries the absence and keeps the port
// code from reaching the board.
BoardFault fault_of(BoardSetting setting) {
  switch (setting) {
    case BoardSetting::ok:
    case BoardSetting::absent:
      return BoardFault::none;
    case BoardSetting::stuck_set:
      return BoardFault::stuck_set;
    case BoardSetting::stuck_clear:
      return BoardFault::stuck_clear;
    case BoardSetting::no_off:
      return BoardFault::no_off;
    case BoardSetting::no_timer:
      return BoardFault::no_timer;
    case BoardSetting::drop:
      return BoardFault::none;  // the board answers until Board::drop_after
  }
  return BoardFault::none;
}

}  // namespace

Pc::Pc(const SimSettings& settings)
    : clock_(settings.real_time),
      board_(clock_),
      host_(settings.host),
      plug_(settings.plug()),
      board_present_(settings.board != BoardSetting::absent),
      lpt_base_(settings.lpt_words()) {
  board_.fault = fault_of(settings.board);
  if (settings.board == BoardSetting::drop) board_.drop_after = settings.drop_after;
  board_.lags = settings.lags;
  board_.data_held_low = data_fault_bits(settings.pins, PinFault::low);
  // Open data pins share the mask of pins held high, since an unconnected line floats high.
  board_.data_held_high =
      static_cast<uint8_t>(data_fault_bits(settings.pins, PinFault::high) | data_fault_bits(settings.pins, PinFault::open));
  if (settings.chip) {
    const ChipSpec& spec = chip_spec(*settings.chip);
    // Without an image the cells start erased; a failed open_file yields no cells, so the socket
    // stays empty.
    std::optional<CellStore> cells = settings.image.empty()
                                         ? std::optional<CellStore>(CellStore::erased(spec.size))
                                         : CellStore::open_file(settings.image, spec.size, setup_error_);
    if (cells) {
      // The Eprom keeps a reference to log_, which is declared before eprom_ and so outlives it.
      // The board gets a bare pointer; eprom_ keeps the ownership.
      eprom_ = std::make_unique<Eprom>(spec, std::move(*cells), settings.cells, log_, settings.pins);
      board_.plug(eprom_.get());
    }
  }
  rom_.fill(0xFF);
  if (host_ == HostModel::pc98) {
    // The signature the PC-9801 ROM carries: 0xA0 + i at every fourth byte from 4.
    for (uint8_t i = 0; i < 14; ++i) rom_[4 + 4 * i] = static_cast<uint8_t>(0xA0 + i);
  }
  uint16_t com1 = settings.com1_word();
  // Words are stored low byte first: 0x3F8 becomes F8 at offset 0 and 03 at offset 1. The LPT
  // words follow from offset 8, two bytes each.
  bda_[0] = static_cast<uint8_t>(com1);
  bda_[1] = static_cast<uint8_t>(com1 >> 8);
  for (size_t n = 0; n < 3; ++n) {
    bda_[8 + 2 * n] = static_cast<uint8_t>(lpt_base_[n]);
    bda_[9 + 2 * n] = static_cast<uint8_t>(lpt_base_[n] >> 8);
    lpt_ctrl_[n] = 0x0C;  // as the BIOS leaves it: printer selected, not in reset
  }
}

// Windows are matched on the linear address, so 0040:0008 and 0000:0408 read the same byte.
// Addresses outside both windows read 0.
uint8_t Pc::peek(uint16_t segment, uint16_t offset) {
  uint32_t at = linear(segment, offset);
  if (at >= bda_start && at < bda_start + bda_.size()) return bda_[at - bda_start];
  if (at >= rom_start && at < rom_start + rom_.size()) return rom_[at - rom_start];
  return 0;
}

// Changing an LPT word here does not move the port: decoding uses lpt_base_, which stays as
// constructed.
void Pc::poke(uint16_t segment, uint16_t offset, uint8_t value) {
  uint32_t at = linear(segment, offset);
  if (at >= bda_start && at < bda_start + bda_.size()) bda_[at - bda_start] = value;
  if (at >= rom_start && at < rom_start + rom_.size()) rom_[at - rom_start] = value;
}

void Pc::command_wait() {
  uint16_t lines = board_.state().lines;
  if (lines == 0) return;
  char what[80];
  std::snprintf(what, sizeof what, "socket still powered at the command prompt: lines %04X on", lines);
  log_.report(ViolationKind::powered_at_prompt, board_.last_command(), what);
}

void Pc::strobe(bool on) {
  // The comparison must come before drive_strobe, while the board still has the old level. Writing
  // on, on, off to a strobe that is off counts two edges.
  if (on != board_.strobe()) ++(interrupts_masked_ ? edges_masked_ : edges_unmasked_);
  board_.drive_strobe(on);
}

// A base of 0 is no port. With base 0x378, port 0x37A gives register 2; if two blocks overlap, the
// lower LPT wins. On false `n` is 3, past the arrays, and must not be used.
bool Pc::lpt_register(uint16_t port, size_t& n, unsigned& reg) const {
  for (n = 0; n < lpt_base_.size(); ++n) {
    uint16_t base = lpt_base_[n];
    if (base != 0 && port >= base && port <= base + 2) {
      reg = static_cast<unsigned>(port - base);
      return true;
    }
  }
  return false;
}

uint8_t Pc::in(uint16_t port) {
  ++port_accesses_;
  clock_.advance(port_access_ns);
  size_t n = 0;
  if (unsigned reg = 0; lpt_register(port, n, reg)) {
    // The cast needs lpt1 to lpt3 to be 0 to 2 in Plug, in step with the index.
    bool board = board_on(static_cast<Plug>(n));
    switch (reg) {
      case 0:
        return (lpt_ctrl_[n] & 0x20) ? floating_bus : lpt_data_[n];
      case 1:
        // The board's status line is bit 7.
        return static_cast<uint8_t>(lpt_status_idle | (board && board_.read_status() ? 0x80 : 0));
      default:
        // The top two bits read as 1, so the initial 0x0C reads back as 0xCC.
        return static_cast<uint8_t>(lpt_ctrl_[n] | 0xC0);
    }
  }
  if (host_ == HostModel::pc98) {
    switch (port) {
      case pc98_port_a:
        return pc98_data_;
      case pc98_port_b:
        // The board's status line is bit 2; with nothing plugged in it floats high.
        if (!board_on(Plug::pc98)) return floating_bus;
        return static_cast<uint8_t>(pc98_status_idle | (board_.read_status() ? 0x04 : 0));
      case pc98_port_c:
        return pc98_port_c_;
      default:
        break;
    }
  }
  if (plug_ == Plug::card && port == card_data) {
    if (!board_present_) return floating_bus;
    return static_cast<uint8_t>(card_status_idle | (board_.read_status() ? 0x01 : 0));
  }
  return floating_bus;
}

void Pc::out(uint16_t port, uint8_t value) {
  ++port_accesses_;
  clock_.advance(port_access_ns);
  size_t n = 0;
  if (unsigned reg = 0; lpt_register(port, n, reg)) {
    bool board = board_on(static_cast<Plug>(n));
    switch (reg) {
      case 0:
        lpt_data_[n] = value;
        if (board) board_.drive_data(lpt_lines(n));
        return;
      case 1:
        return;  // the status register cannot be written
      default:
        lpt_ctrl_[n] = value & 0x3F;
        if (board) {
          // Bit 5 of the new control value may change what the data lines carry, so they are
          // driven before the strobe. Writing 0x21 puts 0xFF on them first, then turns the strobe
          // on.
          board_.drive_data(lpt_lines(n));
          strobe((value & 0x01) != 0);  // bit 0 set: strobe on
        }
        return;
    }
  }
  if (host_ == HostModel::pc98) {
    switch (port) {
      case pc98_port_a:
        pc98_data_ = value;
        if (board_on(Plug::pc98)) board_.drive_data(value);
        return;
      case pc98_control:
        // A control word with bit 7 clear sets or resets one bit of port C;
        // with bit 7 set it is a mode word, which the system never sends.
        if ((value & 0x80) == 0) {
          // 0x0E selects bit 7 and clears it, which turns the strobe on; 0x0F sets it again and
          // turns the strobe off.
          unsigned bit = (value >> 1) & 7;
          if (value & 1)
            pc98_port_c_ = static_cast<uint8_t>(pc98_port_c_ | 1u << bit);
          else
            pc98_port_c_ = static_cast<uint8_t>(pc98_port_c_ & ~(1u << bit));
          // Port C bit 7 low is the strobe on.
          if (bit == 7 && board_on(Plug::pc98)) strobe((pc98_port_c_ & 0x80) == 0);
        }
        return;
      default:
        break;
    }
  }
  if (plug_ == Plug::card) {
    if (port == card_data) {
      if (board_present_) board_.drive_data(value);
    } else if (port == card_strobe && board_present_) {
      strobe((value & 0x01) != 0);
    }
  }
}

}  // namespace zek::sim
