// The board operations of the hardware test mode, where each key drives one
// board function by hand: the supplies, the address counter, the data latch
// and input, the timer and any raw command byte. The dialogue that calls
// them is the shell's.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "board/protocol.h"

namespace zek {

inline constexpr uint32_t test_address_limit = 0xFFFFF;  // the counter's 20 bits: a 1-Mbyte device
inline constexpr uint16_t test_data_limit = 0xFF;

// Vcc or Vpp switched off.
void test_vcc_off(Board& b);
void test_vpp_off(Board& b);
// The byte into the data latch, and the latch onto the socket's data pins.
void test_data_output(Board& b, uint8_t data);
// One pass of the timer test: a wait of us microseconds. When its run was
// given up the board no longer answers, and it is switched off (Vpp first),
// so that nothing the keys switched on stays on, unless a signal has come,
// whose exit path does it; a signal may also have cut the wait short.
TimerWait test_timer_pass(Board& b, int32_t us);

}  // namespace zek
