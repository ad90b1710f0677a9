/*
 * Splits the text of a Read or Put file line into tokens and converts them by position: the name
 * first, then an offset and a ROM type, or the two ends of a range. Both parsers fill their result
 * as they go and return early, so a line that fails late still carries the fields read before.
 * Tokens past the third are ignored.
 */
#include "shell/args.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console/text.h"
#include "rom/catalogue.h"
#include "shell/zek.h"

namespace zek {

// Yields the index in the catalogue, ignoring the case of ASCII letters. Both strings must end
// together, so a mere beginning of a type's name does not match.
std::optional<uint16_t> lookup_rom_type(const RomCatalogue& rom, const char* name) {
  auto fold = [](unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c; };
  for (uint16_t i = 0; i < rom_type_count; ++i) {
    const char* a = rom.rom_types[i].name;
    const char* b = name;
    while (*a != '\0' && fold(static_cast<unsigned char>(*a)) == fold(static_cast<unsigned char>(*b))) {
      ++a;
      ++b;
    }
    if (*a == '\0' && *b == '\0') return i;
  }
  return std::nullopt;
}

namespace {

// The tokens of a Read file or Put file line: separated by blanks, commas
// and line feeds, runs of separators counting as one.
std::vector<std::string> split_file_args(std::string_view text) {
  std::vector<std::string> tokens;
  auto separator = [](char c) { return c == ' ' || c == ',' || c == '\n'; };
  // The line ends at its first NUL, as the editor's buffer does.
  text = text.substr(0, text.find('\0'));
  size_t p = 0;
  for (;;) {
    while (p < text.size() && separator(text[p])) ++p;
    if (p == text.size()) break;
    size_t start = p;
    while (p < text.size() && !separator(text[p])) ++p;
    tokens.emplace_back(text.substr(start, p - start));
  }
  return tokens;
}

// The file name as the program keeps it.
std::string file_name_of(const std::string& token) { return token.substr(0, file_name_max); }

}  // namespace

ReadArgs parse_read_args(const RomCatalogue& rom, std::string_view text) {
  ReadArgs args;
  auto tokens = split_file_args(text);
  if (tokens.empty()) return args;
  args.file_name = file_name_of(tokens[0]);
  args.taken = true;
  if (tokens.size() < 2) return args;
  ArgValues values;
  const char* cursor = tokens[1].c_str();
  int32_t offset = 0;
  // Only a malformed offset rejects the line; the type is then not looked up.
  if (parse_value(values, cursor, offset) == ArgsStatus::malformed) {
    args.taken = false;
    return args;
  }
  args.load_offset = offset;
  if (tokens.size() < 3) return args;
  args.rom_type = lookup_rom_type(rom, tokens[2].c_str());
  // An unknown type name also clears taken, while the name and offset stay filled in.
  args.taken = args.rom_type.has_value();
  return args;
}

PutArgs parse_put_args(std::string_view text, uint32_t buffer_size) {
  PutArgs args;
  auto tokens = split_file_args(text);
  if (tokens.empty()) return args;
  args.file_name = file_name_of(tokens[0]);
  if (tokens.size() < 3) return args;
  ArgValues values;
  std::array<int32_t, 2> ends{};
  for (size_t i = 0; i < ends.size(); ++i) {
    const char* cursor = tokens[1 + i].c_str();
    // Stricter than the Read line: both ends must be given, or the result has the name but no
    // range.
    if (parse_value(values, cursor, ends[i]) != ArgsStatus::given) return args;
  }
  PutRange range{.start = static_cast<uint32_t>(ends[0]), .end = static_cast<uint32_t>(ends[1])};
  // A negative value is caught here as well, since -1 becomes 0xFFFFFFFF as unsigned, which no
  // buffer size exceeds.
  if (range.start > range.end || range.start >= buffer_size || range.end >= buffer_size) return args;
  args.range = range;
  return args;
}

}  // namespace zek
