// The memory commands: B byte swap, C check memory, D dump memory, F fill
// memory, M move memory, S set memory.
#pragma once

#include <cstdint>

#include "shell/command.h"
#include "shell/command_state.h"
#include "shell/hints.h"

namespace zek {

class BufferStore;
struct Console;

// What the memory commands work on.
struct MemoryContext {
  Console& con;
  BufferStore& buf;
  MemoryState& state;   // D's and S's addresses, kept between commands
  uint32_t data_start;  // the current data range, which C sums without values
  uint32_t data_end;
  Hints hints;
};

CommandResult byte_swap(MemoryContext& c, const CommandInput& input);
CommandResult check_memory(MemoryContext& c, const CommandInput& input);
CommandResult dump_memory(MemoryContext& c, const CommandInput& input);
CommandResult fill_memory(MemoryContext& c, const CommandInput& input);
CommandResult move_memory(MemoryContext& c, const CommandInput& input);
CommandResult set_memory(MemoryContext& c, const CommandInput& input);

}  // namespace zek
