// The memory commands: B byte swap, C check memory, D dump memory, F fill
// memory, M move memory, S set memory.
#pragma once

#include <cstdint>

#include "shell/command.h"

namespace zek {

// Kept between commands and shown in the titles of D and S.
struct MemoryState {
  uint32_t dump_start = 0;   // the first address of the next dump
  uint32_t dump_end = 0;     // its last address
  uint32_t set_address = 0;  // where the next S starts editing
};

CommandResult byte_swap(Zek& z, const CommandInput& input);
CommandResult check_memory(Zek& z, const CommandInput& input);
CommandResult dump_memory(Zek& z, const CommandInput& input);
CommandResult fill_memory(Zek& z, const CommandInput& input);
CommandResult move_memory(Zek& z, const CommandInput& input);
CommandResult set_memory(Zek& z, const CommandInput& input);

}  // namespace zek
