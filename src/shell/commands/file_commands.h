// The file commands: R reads a data file into the buffer, P saves a range.
#pragma once

#include <cstdint>

#include "files/files.h"
#include "shell/command.h"

namespace zek {

CommandResult read_file(Zek& z, const CommandInput& input);
CommandResult put_file(Zek& z, const CommandInput& input);

// Loads the current data file (file_name at load_offset) and takes the data
// range it reached; what the load does goes to report, or to the dialogue's
// screen.
LoadResult load_current_file(Zek& z, FileReport& report);
LoadResult load_current_file(Zek& z);

}  // namespace zek
