#include "shell/args.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/console/text.h"
#include "shell/zek.h"

namespace zek {

int16_t lookup_rom_type(const RomCatalogue& rom, const char* name) {
  auto fold = [](unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c; };
  for (uint16_t i = 0; i < rom_type_count; ++i) {
    const char* a = rom.rom_types[i].name;
    const char* b = name;
    while (*a != '\0' && fold(static_cast<unsigned char>(*a)) == fold(static_cast<unsigned char>(*b))) {
      ++a;
      ++b;
    }
    if (*a == '\0' && *b == '\0') return static_cast<int16_t>(i);
  }
  return -1;
}

long decimal_value(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (value < 1000000000L) value = value * 10 + (*p - '0');
  }
  return negative ? -value : value;
}

namespace {

// The tokens of a Read file or Put file line: separated by blanks, commas
// and line feeds, runs of separators counting as one.
std::vector<std::string> split_file_args(const char* text) {
  std::vector<std::string> tokens;
  const char* p = text;
  for (;;) {
    while (*p == ' ' || *p == ',' || *p == '\n') ++p;
    if (*p == '\0') break;
    const char* start = p;
    while (*p != '\0' && *p != ' ' && *p != ',' && *p != '\n') ++p;
    tokens.emplace_back(start, p);
  }
  return tokens;
}

void set_file_name(ShellState& s, const std::string& name) { s.file_name = name.substr(0, file_name_max); }

}  // namespace

int16_t parse_read_args(Zek& z, const char* text) {
  z.shell.load_offset = 0;
  auto tokens = split_file_args(text);
  if (tokens.empty()) return -1;
  set_file_name(z.shell, tokens[0]);
  if (tokens.size() < 2) return 0;
  const char* cursor = tokens[1].c_str();
  int32_t offset = 0;
  if (parse_value(z.shell, cursor, offset) == args_malformed) return -1;
  z.shell.load_offset = offset;
  if (tokens.size() < 3) return 0;
  int16_t type = lookup_rom_type(z.rom, tokens[2].c_str());
  if (type < 0) return -1;
  z.rom.current_rom_type = static_cast<uint16_t>(type);
  return 0;
}

int16_t parse_put_args(Zek& z, const char* text, uint32_t buffer_size) {
  auto tokens = split_file_args(text);
  if (tokens.empty()) return -1;
  set_file_name(z.shell, tokens[0]);
  if (tokens.size() < 3) return -1;
  for (int i = 0; i < 2; ++i) {
    const char* cursor = tokens[1 + i].c_str();
    if (parse_value(z.shell, cursor, z.shell.arg_values[i]) != args_given) return -1;
  }
  uint32_t start = static_cast<uint32_t>(z.shell.arg_values[0]);
  uint32_t end = static_cast<uint32_t>(z.shell.arg_values[1]);
  if (start > end || start >= buffer_size || end >= buffer_size) return -1;
  return 0;
}

}  // namespace zek
