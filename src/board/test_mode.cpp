/*
 * Turns test mode operations into board protocol calls: single commands for the supplies, latch
 * then output for data, and a guarded timer wait.
 */
#include "board/test_mode.h"

#include "board/protocol.h"
#include "platform/console/end_signal.h"

namespace zek {

namespace {

constexpr uint16_t command_data_output_on = 0x91;

}  // namespace

void test_vcc_off(Board& b) { board_command(b, cmd::vcc_off); }

void test_vpp_off(Board& b) { board_command(b, cmd::vpp_off); }

void test_data_output(Board& b, uint8_t data) {
  board_write_data(b, data);
  // Sent after the latch is loaded, so the output opens with the new byte.
  board_command(b, command_data_output_on);
}

TimerWait test_timer_pass(Board& b, int32_t us) {
  TimerWait wait = board_wait_us(b, us);
  // A signal's exit path switches the board off itself.
  if (wait == TimerWait::given_up && !end_signal_pending()) board_switch_off(b);
  return wait;
}

}  // namespace zek
