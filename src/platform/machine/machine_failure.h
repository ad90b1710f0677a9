// A machine's call that cannot go on: a port device that cannot be opened
// or claimed, port access refused, a driver call that fails. It carries the
// error line and what the system shows about the cause and what to do, in
// English. The machine throws it instead of carrying on from nothing; the
// program's front end shows the lines and ends with exit status 1, the
// socket switched off on the way out as on every other.
#pragma once

#include <string>
#include <vector>

namespace zek {

struct MachineFailure {
  std::vector<std::string> lines;  // the "Err:" line first
};

}  // namespace zek
