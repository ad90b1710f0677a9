// Parameter lines: value tokens, the eight-value prompt, the ROM type lookup
// and the argument lines of the Read file and Put file commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console/values.h"

namespace zek {

struct RomCatalogue;

// The index of the type with this short name, in any case.
std::optional<uint16_t> lookup_rom_type(const RomCatalogue& rom, const char* name);

// What a Read file line "name [offset [type]]" gives. A line that is refused
// still gives what stands before the part refused.
struct ReadArgs {
  bool taken = false;                    // false: the line is refused
  std::optional<std::string> file_name;  // at most file_name_max bytes; none for a line of separators
  int32_t load_offset = 0;               // 0 when the line gives none
  std::optional<uint16_t> rom_type;      // the type it names
};
ReadArgs parse_read_args(const RomCatalogue& rom, std::string_view text);

// What a Put file line "name start,end" gives: the file name, and the range
// when it lies in order inside the buffer.
struct PutRange {
  uint32_t start;
  uint32_t end;
};
struct PutArgs {
  std::optional<std::string> file_name;  // at most file_name_max bytes; none for a line of separators
  std::optional<PutRange> range;
};
PutArgs parse_put_args(std::string_view text, uint32_t buffer_size);

}  // namespace zek
