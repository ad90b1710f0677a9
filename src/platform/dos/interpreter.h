// The command interpreter: a command line run through it, or the
// interpreter itself for the user to type at, with the program waiting until
// it has ended.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zek {

struct InterpreterChoice {
  const char* comspec = nullptr;  // COMSPEC, when set
  const char* shell = nullptr;    // SHELL, when set
};

// The program tried first (attempt 0: COMSPEC if set, else SHELL, else
// /bin/sh) and then, when it cannot be started, /bin/sh (attempt 1); empty
// when there is nothing more to try.
std::string interpreter_path(const InterpreterChoice& choice, int attempt);

// Where the child runs: in the program's process group, which a terminal
// needs to give it the keys, or in a group of its own (the program reads a
// script), so that an ending signal passed on reaches whatever it started.
enum class ChildGroup : uint8_t { shared, own };

// Runs command_line (in the locale's encoding) with "-c", or an interactive
// interpreter for an empty line, and waits for it. While it runs, the keys
// that interrupt or quit go to it, not to this program. A program that cannot
// be started is followed by the next choice. A TERM or HUP that ends this
// program meanwhile is passed on to the child (its group, when it has its
// own), and the wait ends within a second: a child still running by then is
// killed. The child's wait status, or nothing when none could be started.
std::optional<int> run_interpreter(const InterpreterChoice& choice, const std::string& command_line,
                                   ChildGroup group = ChildGroup::shared);

}  // namespace zek
