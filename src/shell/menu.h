// The command table and the command loop.
#pragma once

#include <cstdint>
#include <span>

#include "shell/command.h"
#include "shell/exit_status.h"

namespace zek {

struct Zek;

// The rows of the commands this build has, in help order.
std::span<const MenuCommand> menu_table();
// The values the titles show now.
TitleValues title_values(const Zek& z);
// Runs a row: its title, its prompt, its parameter line, then its handler.
CommandResult run_command(Zek& z, uint16_t index);

// Prints the prompt, reads one key and runs what it selects, for ever. A
// command fails when it ends with "# NG.", "????" or "--- break.", or shows
// an "Err:" line. A script ends at its first failed command with
// exit_commands_failed (with -k it runs on); when the program ends normally
// (Quit, or the end of the input) after a command of a script failed, it
// ends with exit_commands_failed instead of 0; a session at the keyboard
// keeps 0.
[[noreturn]] void command_loop(Zek& z);
// One pass of the loop: prompt, key, command, closing message. Returns the
// result whose message it printed.
CommandResult command_step(Zek& z);

}  // namespace zek
