// The memory commands: B byte swap, C check memory, D dump memory, F fill
// memory, M move memory, S set memory.
#pragma once

#include <cstdint>

#include "shell/command.h"

namespace zek {

CommandResult byte_swap(Zek& z, const CommandInput& input);
CommandResult check_memory(Zek& z, const CommandInput& input);
CommandResult dump_memory(Zek& z, const CommandInput& input);
CommandResult fill_memory(Zek& z, const CommandInput& input);
CommandResult move_memory(Zek& z, const CommandInput& input);
CommandResult set_memory(Zek& z, const CommandInput& input);

}  // namespace zek
