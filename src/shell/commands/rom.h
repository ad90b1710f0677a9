// The ROM commands: Y copies the ROM into the buffer, V compares them, Z
// checks that the ROM is erased, W programs it from the buffer.
#pragma once

#include <cstdint>

#include "shell/command.h"

namespace zek {

CommandResult copy_rom(Zek& z, int16_t line);
CommandResult verify_rom(Zek& z, int16_t line);
CommandResult check_rom(Zek& z, int16_t line);
CommandResult write_rom(Zek& z, int16_t line);

}  // namespace zek
