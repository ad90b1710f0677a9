// The command table and the command loop.
#pragma once

#include <span>

#include "shell/command.h"

namespace zek {

struct Zek;

// The rows of the commands this build has, in help order.
std::span<const MenuCommand> menu_table();
// Prints the prompt, reads one key and runs what it selects, for ever.
[[noreturn]] void command_loop(Zek& z);
// One pass of the loop: prompt, key, command, closing message.
void command_step(Zek& z);

}  // namespace zek
