// The ROM commands: Y copies the ROM into the buffer, V compares them, Z
// checks that the ROM is erased, W programs it from the buffer.
#pragma once

#include <cstdint>

#include "shell/command.h"

namespace zek {

CommandResult copy_rom(Zek& z, const CommandInput& input);
CommandResult verify_rom(Zek& z, const CommandInput& input);
CommandResult check_rom(Zek& z, const CommandInput& input);
CommandResult write_rom(Zek& z, const CommandInput& input);

}  // namespace zek
