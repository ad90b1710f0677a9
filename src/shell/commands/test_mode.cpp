#include "shell/commands/test_mode.h"

#include "board/test_mode.h"
#include "shell/zek.h"

namespace zek {

CommandResult hardware_test(Zek& z, int16_t) {
  hardware_test_mode(z.board, z.con, z.test_mode);
  return result_none;
}

}  // namespace zek
