// The settings and utility commands: X changes the ROM type, T and A set the
// current type's pulse width and additional-pulse multiple, ! runs the
// command interpreter, ? lists the commands.
#pragma once

#include <cstdint>
#include <span>

#include "rom/catalogue.h"
#include "shell/command.h"
#include "shell/hints.h"

namespace zek {

struct Board;
class BufferStore;
struct Console;
struct InterpreterChoice;
struct RomCatalogue;

// What X, T and A work on: the types, whose current one they choose or set.
struct RomTypeContext {
  Console& con;
  RomCatalogue& rom;
  std::span<const MenuCommand> menu;  // X shows its own title from it
  Hints hints;
};

// What ! works on: the board is reset before another program has the machine.
struct ExecuteContext {
  Console& con;
  Board& board;
  const InterpreterChoice& interpreter;
};

// What ? lists: every row with its title's values, then the memory and the port.
struct HelpContext {
  Console& con;
  std::span<const MenuCommand> menu;
  TitleValues titles;
  BufferStore& buf;
  Board& board;
  const RomType& type;  // the current type, whose socket drawing the hint names
  Hints hints;
};

// Each setting's prompt shows what it is set to, or for X the types to
// choose from, before the line; the handler takes the typed line.
void show_rom_types(RomTypeContext& c);
CommandResult change_rom_type(RomTypeContext& c, const CommandInput& input);
void show_pulse_width(RomTypeContext& c);
CommandResult set_pulse_width(RomTypeContext& c, const CommandInput& input);
void show_add_pulse(RomTypeContext& c);
CommandResult set_add_pulse(RomTypeContext& c, const CommandInput& input);
// Runs the typed line, an empty one too, through the command interpreter.
CommandResult execute_command(ExecuteContext& c, const CommandInput& input);
CommandResult show_help(HelpContext& c, const CommandInput& input);

}  // namespace zek
