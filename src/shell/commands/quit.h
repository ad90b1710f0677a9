// Q: quit, saving the settings in the configuration file first on request.
#pragma once

#include <cstdint>

#include "shell/command.h"

namespace zek {

CommandResult quit_program(Zek& z, const CommandInput& input);

}  // namespace zek
