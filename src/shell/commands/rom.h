// The ROM commands: Y copies the ROM into the buffer, V compares them, Z
// checks that the ROM is erased, W programs it from the buffer.
#pragma once

#include <cstdint>

#include "rom/range.h"
#include "shell/command.h"
#include "shell/hints.h"

namespace zek {

struct Board;
class BufferStore;
struct Console;
struct RomState;
struct RomType;

// What the ROM commands work on.
struct RomContext {
  Board& board;
  BufferStore& buf;
  Console& con;
  const RomType& type;  // the current type
  // The current data range and its split mode: Y, W and V take theirs from
  // their line.
  uint32_t& data_start;
  uint32_t& data_end;
  SplitMode& split_mode;
  RomState& state;  // what the last W kept
  Hints hints;
};

CommandResult copy_rom(RomContext& c, const CommandInput& input);
CommandResult verify_rom(RomContext& c, const CommandInput& input);
// After a line that confirms it, empty or not.
CommandResult check_rom(RomContext& c, const CommandInput& input);
CommandResult write_rom(RomContext& c, const CommandInput& input);

}  // namespace zek
