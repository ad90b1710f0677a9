// The start-up check: does a board answer, and by how many status reads
// does its status line lag an edge of the strobe.
#pragma once

#include <cstdint>

#include "board/board.h"

namespace zek {

inline constexpr int16_t check_cycles = 100;
inline constexpr int16_t check_read_limit = 10000;  // counted reads per edge; reaching it fails
inline constexpr int16_t check_settle = 1000;

// Prints "STB-BUSY loop = N" and returns N (at least 1). A board that does
// not answer is reported, host_kind becomes HostKind::unknown and N is 1.
int16_t board_check(Board& b);

}  // namespace zek
