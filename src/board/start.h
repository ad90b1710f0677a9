// The board's part of start-up, in its fixed order.
#pragma once

#include "board/board.h"

namespace zek {

class ExitHandlers;

// Host detection (unless /P chose the card), port selection, the port line,
// the simulation line, the board check and the reset. When a board answered,
// an exit handler resets it again on every way out, so the socket is left
// unpowered.
void board_start_up(Board& b, ExitHandlers& exits);

}  // namespace zek
