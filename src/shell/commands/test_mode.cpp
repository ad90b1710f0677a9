#include "shell/commands/test_mode.h"

#include "board/test_mode.h"
#include "shell/zek.h"

namespace zek {

CommandResult hardware_test(Zek& z, int16_t) {
  // A stay in which the board stopped answering ends as a failed command.
  if (hardware_test_mode(z.board, z.con, z.test_mode) == test_board_lost) return result_ng;
  return result_none;
}

}  // namespace zek
