#include "platform/console/values.h"

#include "platform/console/console.h"
#include "platform/console/text.h"
#include "platform/hex.h"

namespace zek {

int16_t parse_value(ArgValues& a, const char*& cursor, int32_t& out) {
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
        a.arg_suffix = static_cast<uint16_t>(lead << 8 | static_cast<unsigned char>(p[2]));
        p += 3;
      } else {
        a.arg_suffix = static_cast<uint16_t>(lead);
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

int16_t parse_values(ArgValues& a, const char* text) {
  const char* cursor = text;
  for (int i = 0; i < 8; ++i) {
    int16_t r = parse_value(a, cursor, a.arg_values[i]);
    if (r == args_malformed) return args_malformed;
    if (r == args_given) a.arg_mask = static_cast<uint16_t>(a.arg_mask | (1u << i));
  }
  return a.arg_mask != 0 ? args_given : args_none;
}

int16_t prompt_values(Console& con, ArgValues& a) {
  a.arg_mask = 0;
  a.arg_suffix = 0;
  int16_t n = input_line(con);
  if (n == 0) return args_none;
  if (n < 0) return args_cancel;
  return parse_values(a, con.line_buffer);
}

}  // namespace zek
