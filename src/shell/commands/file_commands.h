// The file commands: R reads a data file into the buffer, P saves a range.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "files/files.h"
#include "shell/args.h"
#include "shell/command.h"

namespace zek {

struct Console;
class BufferStore;
struct RomCatalogue;

// What the file commands work on: the buffer, the current data file and its
// load offset, the current type (R's line may name one), and the data range
// a load reaches.
struct FileContext {
  Console& con;
  BufferStore& buf;
  RomCatalogue& rom;
  std::string& file_name;  // CP932, at most file_name_max bytes
  int32_t& load_offset;
  uint32_t& data_start;
  uint32_t& data_end;
  bool& range_loaded;  // a load has set the data range
};

CommandResult read_file(FileContext& c, const CommandInput& input);
CommandResult put_file(FileContext& c, const CommandInput& input);

// A Read file line taken as R takes it: the file name, the load offset (0
// when not given) and the current type; false for a line that is refused,
// which still takes what stands before the part refused.
bool take_read_line(FileContext& c, std::string_view text);
// A Put file line: its file name taken, and its range when it lies in order
// inside the buffer.
std::optional<PutRange> take_put_line(FileContext& c, std::string_view text);

// Loads the current data file (file_name at load_offset) and takes the data
// range it reached; what the load does goes to report.
LoadResult load_current_file(FileContext& c, FileReport& report);

}  // namespace zek
