// Q: quit, saving the settings in the configuration file first on request.
#pragma once

#include <cstdint>

#include "shell/command.h"
#include "shell/config.h"

namespace zek {

CommandResult quit_program(ConfigContext& c, const CommandInput& input);

}  // namespace zek
