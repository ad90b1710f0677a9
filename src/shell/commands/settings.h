// The settings and utility commands: X changes the ROM type, T and A set the
// current type's pulse width and additional-pulse multiple, ! runs the
// command interpreter, ? lists the commands.
#pragma once

#include <cstdint>

#include "shell/command.h"

namespace zek {

CommandResult change_rom_type(Zek& z, int16_t line);
CommandResult set_pulse_width(Zek& z, int16_t line);
CommandResult set_add_pulse(Zek& z, int16_t line);
CommandResult execute_command(Zek& z, int16_t line);
CommandResult show_help(Zek& z, int16_t line);

}  // namespace zek
