// Q: quit, saving the settings in the configuration file first on request.
#pragma once

#include <cstdint>

#include "shell/command.h"
#include "shell/config.h"

namespace zek {

// The prompt after the title, then the typed line: empty quits, S saves
// the settings first.
void show_quit_choices(ConfigContext& c);
CommandResult quit_program(ConfigContext& c, const CommandInput& input);

}  // namespace zek
