// Parameter lines: value tokens, the eight-value prompt, the ROM type lookup
// and the argument lines of the Read file and Put file commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/console/values.h"

namespace zek {

struct Zek;
struct ShellState;
struct RomCatalogue;

// The index of the type with this short name, in any case.
std::optional<uint16_t> lookup_rom_type(const RomCatalogue& rom, const char* name);
// "name [offset [type]]": the file name, the load offset and the current
// type taken; false for a line that is refused (what it took before the
// refusal stays taken).
bool parse_read_args(Zek& z, std::string_view text);
// "name start,end": the file name taken, and the range when it lies in order
// inside the buffer.
struct PutRange {
  uint32_t start;
  uint32_t end;
};
std::optional<PutRange> parse_put_args(Zek& z, std::string_view text, uint32_t buffer_size);

}  // namespace zek
