// The start-up check: does a board answer, and by how many status reads
// does its status line lag an edge of the strobe.
#pragma once

#include <cstdint>

#include "board/board.h"

namespace zek {

inline constexpr int16_t check_cycles = 100;
inline constexpr int16_t check_read_limit = 10000;  // counted reads per edge; reaching it fails
inline constexpr int16_t check_settle = 1000;

// Returns N (at least 1), reported to b.report with whether a board
// answered. When none does, host_kind becomes HostKind::unknown and N is 1.
int16_t board_check(Board& b);

// False after a check that found no board: the board's commands then reach
// nothing, and what it reads is no chip's.
bool board_connected(const Board& b);

// The check's presence test alone, without a strobe, so that no command byte
// is sent: for the loops that never wait on the board's timer, to notice a
// board that has stopped answering. False (and b.not_answering set) when the
// board's status line no longer follows the selections.
inline constexpr int16_t presence_settle_factor = 10;  // status reads per strobe loop after a selection
bool board_still_answers(Board& b);

}  // namespace zek
