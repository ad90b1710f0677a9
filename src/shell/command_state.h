// What the commands keep between their runs, in the program object: the
// memory commands' addresses and the hardware test mode's values.
#pragma once

#include <cstdint>

namespace zek {

// Kept between commands and shown in the titles of D and S.
struct MemoryState {
  uint32_t dump_start = 0;   // the first address of the next dump
  uint32_t dump_end = 0;     // its last address
  uint32_t set_address = 0;  // where the next S starts editing
};

// The values typed at A and D of the test mode. The program keeps them for
// the whole run, so leaving the mode and entering it again finds them
// unchanged.
struct TestModeState {
  uint32_t test_address = 0;  // the address last set with A
  uint16_t test_data = 0;     // the byte last set with D
};

}  // namespace zek
