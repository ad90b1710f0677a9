#include "sim/board_model.h"

namespace zek::sim {

void Board::drive_strobe(bool on) {
  if (dropped()) return;
  if (on == strobe_) return;
  strobe_ = on;
  // The loop-back shows set while the strobe is off. A board with the
  // no-off fault follows the strobe coming on but never its release.
  bool target = !on;
  if (!on && fault == BoardFault::no_off) target = loop_target_;
  loop_target_ = target;
  uint16_t lag = lags.empty() ? 0 : lags[edges_ % lags.size()];
  ++edges_;
  if (lag == 0) {
    loop_shown_ = target;
    loop_pending_ = 0;
  } else {
    loop_pending_ = lag;
  }
  if (on) carry_out(data_lines_);
}

bool Board::read_status() {
  if (dropped()) return false;
  bool loop = loop_shown_;
  if (loop_pending_ > 0 && --loop_pending_ == 0) loop_shown_ = loop_target_;
  switch (fault) {
    case BoardFault::stuck_set:
      return true;
    case BoardFault::stuck_clear:
      return false;
    case BoardFault::none:
    case BoardFault::no_off:
    case BoardFault::no_timer:
      break;
  }
  // The high nibble of the byte on the data lines selects the signal.
  unsigned select = data_lines_ >> 4;
  if (select < 8) return ((socket_pins() >> select) & 1) == 0;  // a 1 data bit reads clear
  if (select == 8) {
    // A poll of a running timer may skip virtual time to the run's end.
    if (timer_started_ && fault != BoardFault::no_timer) clock_.reach(timer_end_);
    return !timer_running();
  }
  if (select == 0xF) return loop;
  return false;  // 0xE0 reads clear; so do the selections the protocol leaves open
}

uint8_t Board::socket_pins() const {
  uint8_t device = socket_ ? socket_->data_pins(state_, clock_.now()) : 0xFF;
  uint8_t pins = state_.data_output() ? static_cast<uint8_t>(device & state_.latch) : device;
  return static_cast<uint8_t>((pins & ~data_held_low) | data_held_high);
}

void Board::reset_all() {
  state_ = BoardState{};
  timer_started_ = false;
}

void Board::carry_out(uint8_t command) {
  ++commands_latched_;
  if (record) latched.push_back(command);
  last_command_ = command;
  BoardState& s = state_;
  switch (command >> 4) {
    case 0x0:
      s.latch = static_cast<uint8_t>((s.latch & 0xF0) | (command & 0x0F));
      break;
    case 0x1:
      s.latch = static_cast<uint8_t>((s.latch & 0x0F) | (command & 0x0F) << 4);
      break;
    case 0x2:
      // 0x20 holds the counter at 0 until 0x30 lets it count again.
      if (command == 0x20) {
        s.counter_held_clear = true;
        s.address = 0;
      }
      break;
    case 0x3:
      if (command == 0x30) s.counter_held_clear = false;
      break;
    case 0x4:
      if (command == 0x40 && !s.counter_held_clear) s.address = (s.address + 1) & address_mask;
      break;
    case 0x5:
      if (command == 0x50 && !s.counter_held_clear) s.address = (s.address + 1024) & address_mask;
      break;
    case 0x6:
      if (command == 0x60) {
        uint32_t us = board_timer_us[s.timer_select];
        timer_started_ = true;
        timer_end_ = clock_.now() + uint64_t{us} * 1000;
        if (record) timer_runs_us.push_back(us);
      }
      break;
    case 0x8:
    case 0x9: {
      unsigned line = (command - 0x80u) >> 1;
      if (command & 1)
        s.lines = static_cast<uint16_t>(s.lines | 1u << line);
      else
        s.lines = static_cast<uint16_t>(s.lines & ~(1u << line));
      break;
    }
    case 0xA: {
      // Pairs of bytes set one select bit each: Vcc 0..1, Vpp 0..1, timer 0..3.
      unsigned bit_index = (command & 0x0F) >> 1;
      unsigned value = command & 1;
      auto set_bit = [value](uint8_t& field, unsigned bit) {
        field = static_cast<uint8_t>((field & ~(1u << bit)) | value << bit);
      };
      if (bit_index < 2)
        set_bit(s.vcc_select, bit_index);
      else if (bit_index < 4)
        set_bit(s.vpp_select, bit_index - 2);
      else
        set_bit(s.timer_select, bit_index - 4);
      break;
    }
    case 0xE:
      if (command == 0xE0) reset_all();
      break;
    default:
      break;  // bytes the board gives no meaning: nothing happens
  }
  if (socket_) socket_->command_done(command, state_, clock_.now());
}

}  // namespace zek::sim
