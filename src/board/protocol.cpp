#include "board/protocol.h"

#include <chrono>
#include <thread>

#include "board/board_report.h"
#include "platform/console/end_signal.h"
#include "platform/machine/machine.h"

namespace zek {

void strobe_on(Board& b) {
  const HostPort& p = host_port(b);
  switch (p.strobe) {
    case StrobeWay::none:
      return;
    case StrobeWay::write:
      b.machine->out(b.port_ctrl, p.on);
      return;
    case StrobeWay::read_modify_write:
      b.machine->out(b.port_ctrl, static_cast<uint8_t>(b.machine->in(b.port_ctrl) | p.on));
      return;
  }
}

void strobe_off(Board& b) {
  const HostPort& p = host_port(b);
  switch (p.strobe) {
    case StrobeWay::none:
      return;
    case StrobeWay::write:
      b.machine->out(b.port_ctrl, p.off);
      return;
    case StrobeWay::read_modify_write:
      b.machine->out(b.port_ctrl, static_cast<uint8_t>(b.machine->in(b.port_ctrl) & p.off));
      return;
  }
}

bool status_bit(Board& b) {
  const HostPort& p = host_port(b);
  if (p.strobe == StrobeWay::none) return false;
  return (b.machine->in(b.port_status) & p.status_mask) != 0;
}

void io_settle(Board& b, int16_t count) {
  for (int16_t i = 0; i < count; ++i) b.machine->in(b.port_status);
}

namespace {

// Keeps switched_on: set by a byte that switches a line on (odd, 0x81 to
// 0x9F), cleared by the all-reset. While something is on, a second
// terminating signal does not end the process at once: the exit path
// switches the board off first.
void note_switching(Board& b, uint8_t byte) {
  bool on = b.switched_on;
  if (byte == cmd::reset_all)
    on = false;
  else if (byte >= 0x81 && byte <= 0x9F && (byte & 1) != 0)
    on = true;
  if (on == b.switched_on) return;
  b.switched_on = on;
  hold_second_end_signal(on);
}

}  // namespace

void board_command(Board& b, uint16_t command) {
  uint8_t byte = static_cast<uint8_t>(command);
  bool strobed = host_port(b).strobe != StrobeWay::none;
  b.machine->out(b.port_data, byte);
  io_settle(b, b.strobe_loops);
  b.machine->disable_interrupts();
  if (strobed) {
    // Without a host kind the pulse and the settle inside it are left out.
    strobe_on(b);
    b.trace.record(byte);
    io_settle(b, b.strobe_loops);
    strobe_off(b);
    note_switching(b, byte);
    // While the program ends on a signal the trace is written at once: a
    // second signal may end the process before the exit path writes it.
    if (end_signal_pending()) b.trace.flush();
  }
  b.machine->enable_interrupts();
  io_settle(b, b.strobe_loops);
}

uint16_t board_read_data(Board& b) {
  if (b.host_kind == HostKind::unknown) return 0;
  uint16_t result = 0;
  // Bit 7 first: selection 0x70 down to 0x00.
  for (int bit = 7; bit >= 0; --bit) {
    b.machine->out(b.port_data, static_cast<uint8_t>(sel::data_bit + 0x10 * bit));
    result = static_cast<uint16_t>(result << 1);
    io_settle(b, b.strobe_loops);
    if (!status_bit(b)) result |= 1;  // a clear status bit is a 1 data bit
  }
  return result;
}

void board_write_data(Board& b, uint16_t value) {
  board_command(b, cmd::latch_low | (value & 0x0F));
  board_command(b, cmd::latch_high | ((value >> 4) & 0x0F));
}

void board_reset_all(Board& b) { board_command(b, cmd::reset_all); }

void board_clear_address(Board& b) {
  board_command(b, cmd::clear_address_a);
  board_command(b, cmd::clear_address_b);
}

void board_set_address(Board& b, uint32_t address) {
  board_clear_address(b);
  for (uint32_t n = address >> 10; n > 0; --n) board_command(b, cmd::next_1024);
  for (uint32_t n = address & 0x3FF; n > 0; --n) board_command(b, cmd::next_address);
}

void board_next_address(Board& b) { board_command(b, cmd::next_address); }

void board_select_vcc(Board& b, uint16_t index) {
  board_command(b, cmd::vcc_select + (index & 1));
  board_command(b, cmd::vcc_select + 2 + ((index >> 1) & 1));
  board_command(b, cmd::vcc_on);
}

void board_select_vpp(Board& b, uint16_t index) {
  board_command(b, cmd::vpp_select + (index & 1));
  board_command(b, cmd::vpp_select + 2 + ((index >> 1) & 1));
  board_command(b, cmd::vpp_on);
}

namespace {

// Polls the timer's status until the run is over. A run that has not ended
// overrun_limit_ms after its own duration is given up: false. The
// host's clock is looked at only every 1024 polls, so the polls stay one
// port read each.
bool wait_timer_run(Board& b, uint32_t run_us) {
  if (host_port(b).strobe == StrobeWay::none) return true;
  using clock = std::chrono::steady_clock;
  auto deadline = clock::now() + std::chrono::microseconds(run_us) + std::chrono::milliseconds(b.overrun_limit_ms);
  for (uint32_t polls = 1;; ++polls) {
    if (status_bit(b)) return true;
    if (polls % 1024 == 0 && clock::now() > deadline) return false;
  }
}

}  // namespace

TimerWait board_wait_us(Board& b, int32_t us) {
  // Kept wide so that subtracting a run from a very negative request cannot overflow.
  int64_t left = us;
  do {
    uint16_t k = 15;
    while (k > 0 && timer_steps[k] > left) --k;
    for (uint16_t bit = 0; bit < 4; ++bit) board_command(b, cmd::timer_select + 2 * bit + ((k >> bit) & 1));
    board_command(b, cmd::timer_start);
    b.machine->out(b.port_data, sel::timer);
    if (!wait_timer_run(b, timer_steps[k])) {
      b.not_answering = true;
      if (b.report != nullptr) b.report->timer_given_up();
      return TimerWait::given_up;
    }
    left -= timer_steps[k];
    if (left > 0 && end_signal_pending()) return TimerWait::cut_short;
  } while (left > 0);
  return TimerWait::ran;
}

bool board_settle_us(Board& b, int32_t us) {
  auto host_wait = [us] {
    if (us > 0) std::this_thread::sleep_for(std::chrono::microseconds(us));
  };
  // Once the board's timer no longer answers, the host's clock gives the time.
  if (b.not_answering) {
    host_wait();
    return true;
  }
  // A run given up just now has taken over a second, longer than any settle.
  switch (board_wait_us(b, us)) {
    case TimerWait::ran: return true;
    case TimerWait::given_up: return false;
    case TimerWait::cut_short: break;
  }
  host_wait();  // cut short by a signal: the host's clock makes up the time
  return true;
}

bool board_switch_off(Board& b) {
  board_command(b, cmd::vpp_off);
  const bool answered = board_settle_us(b, vpp_drop_us);
  board_reset_all(b);
  return answered;
}

void board_expect_answer(Board& b) { b.not_answering = false; }

}  // namespace zek
