// The settings and utility commands: X changes the ROM type, T and A set the
// current type's pulse width and additional-pulse multiple, ! runs the
// command interpreter, ? lists the commands.
#pragma once

#include <cstdint>

#include "shell/command.h"

namespace zek {

CommandResult change_rom_type(Zek& z, const CommandInput& input);
CommandResult set_pulse_width(Zek& z, const CommandInput& input);
CommandResult set_add_pulse(Zek& z, const CommandInput& input);
CommandResult execute_command(Zek& z, const CommandInput& input);
CommandResult show_help(Zek& z, const CommandInput& input);

}  // namespace zek
