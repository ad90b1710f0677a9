// *: the hardware test mode, until the user leaves it with ESC.
#pragma once

#include <cstdint>

#include "shell/command.h"

namespace zek {

CommandResult hardware_test(Zek& z, int16_t line);

}  // namespace zek
