// Inside a death test: the child process ends as the program would, with
// the code of the ProgramExit the steps throw, or 0 when they throw none.
#pragma once

#include <cstdlib>

#include "platform/dos/exit.h"

namespace zek::test {

template <class Steps>
[[noreturn]] void end_as_the_program(Steps steps) {
  try {
    steps();
  } catch (const ProgramExit& e) {
    std::_Exit(e.code);
  }
  std::_Exit(0);
}

}  // namespace zek::test
