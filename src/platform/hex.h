// Hexadecimal digits, both ways, as every text of the program writes and
// reads them: upper case out; the parameter lines take either case in.
#pragma once

#include <cstdint>

namespace zek {

inline constexpr char hex_digits[] = "0123456789ABCDEF";

// The value of a hexadecimal digit of either case, or -1.
constexpr int16_t hex_digit_value(int ch) {
  if (ch >= '0' && ch <= '9') return static_cast<int16_t>(ch - '0');
  if (ch >= 'A' && ch <= 'F') return static_cast<int16_t>(ch - 'A' + 10);
  if (ch >= 'a' && ch <= 'f') return static_cast<int16_t>(ch - 'a' + 10);
  return -1;
}

// True for the digits the data files take: 0-9 and upper-case A-F.
constexpr bool is_upper_hex_digit(int ch) { return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F'); }

// Writes value as at least min_digits upper-case digits (more when it needs
// them, up to eight); returns the position after the last digit.
inline char* put_hex(char* p, uint32_t value, int min_digits) {
  int count = 8;
  while (count > min_digits && (value >> (4 * (count - 1))) == 0) --count;
  for (int i = count - 1; i >= 0; --i) *p++ = hex_digits[(value >> (4 * i)) & 0xF];
  return p;
}

}  // namespace zek
