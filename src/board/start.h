// The board's part of start-up, in its fixed order.
#pragma once

#include "board/board.h"

namespace zek {

class ExitHandlers;

// Host detection (unless /P chose the card), port selection, the board
// check and the reset, each told to b.report as it is done. False when no
// port could be chosen: nothing was sent, and start-up cannot go on. When a
// board answered, an exit handler resets it again on every way out, so the
// socket is left unpowered.
bool board_start_up(Board& b, ExitHandlers& exits);

}  // namespace zek
