#include "shell/args.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/console/text.h"
#include "shell/zek.h"

namespace zek {

int16_t hex_digit_value(int ch) {
  if (ch >= '0' && ch <= '9') return static_cast<int16_t>(ch - '0');
  if (ch >= 'A' && ch <= 'F') return static_cast<int16_t>(ch - 'A' + 10);
  if (ch >= 'a' && ch <= 'f') return static_cast<int16_t>(ch - 'a' + 10);
  return -1;
}

int16_t parse_value(ShellState& s, const char*& cursor, int32_t& out) {
  const char* p = cursor;
  while (*p == ' ') ++p;
  bool decimal = false;
  bool negative = false;
  uint32_t value = 0;
  int16_t result = args_given;
  switch (*p) {
    case '\0':
      cursor = p;
      return args_none;
    case ',':
      cursor = p + 1;
      return args_none;
    case '#':
      decimal = true;
      ++p;
      break;
    case '-':
      negative = true;
      ++p;
      break;
    case '/':
      result = args_none;
      break;
    default:
      break;
  }
  if (result == args_given) {
    for (; *p != '\0' && *p != ' ' && *p != ',' && *p != '/'; ++p) {
      int16_t digit = hex_digit_value(static_cast<unsigned char>(*p));
      if (digit < 0 || (decimal && digit > 9)) return args_malformed;
      value = decimal ? value * 10u + static_cast<uint32_t>(digit) : value * 16u + static_cast<uint32_t>(digit);
    }
    if (negative) value = 0u - value;
  }
  if (*p == '/') {
    if (p[1] != '\0') {
      // A double-byte character is one character: both of its bytes.
      unsigned lead = static_cast<unsigned char>(p[1]);
      if (is_lead_byte(lead) && p[2] != '\0') {
        s.arg_suffix = static_cast<uint16_t>(lead << 8 | static_cast<unsigned char>(p[2]));
        p += 3;
      } else {
        s.arg_suffix = static_cast<uint16_t>(lead);
        p += 2;
      }
    }
  } else if (*p == ',') {
    ++p;
  }
  out = static_cast<int32_t>(value);
  cursor = p;
  return result;
}

int16_t parse_values(ShellState& s, const char* text) {
  const char* cursor = text;
  for (int i = 0; i < 8; ++i) {
    int16_t r = parse_value(s, cursor, s.arg_values[i]);
    if (r == args_malformed) return args_malformed;
    if (r == args_given) s.arg_mask = static_cast<uint16_t>(s.arg_mask | (1u << i));
  }
  return s.arg_mask != 0 ? args_given : args_none;
}

int16_t prompt_values(Zek& z) {
  z.shell.arg_mask = 0;
  z.shell.arg_suffix = 0;
  int16_t n = input_line(z.con);
  if (n == 0) return args_none;
  if (n < 0) return args_cancel;
  return parse_values(z.shell, z.con.line_buffer);
}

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
