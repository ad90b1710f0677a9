// The command interpreter: a command line run through it, or the
// interpreter itself for the user to type at, with the program waiting until
// it has ended.
#pragma once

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

// Runs command_line (in the locale's encoding) with "-c", or an interactive
// interpreter for an empty line, and waits for it. While it runs, the keys
// that interrupt or quit go to it, not to this program. A program that cannot
// be started is followed by the next choice. Returns the child's wait status,
// or -1 when none could be started.
int run_interpreter(const InterpreterChoice& choice, const std::string& command_line);

}  // namespace zek
