/*
 * Turns typed text into numbers in two independent ways. For a parameter line, prompt_values has
 * the editor fill the console's buffer, and parse_values walks it with one cursor that parse_value
 * moves on, token by token. read_decimal stands apart: its grammar picks out the digits, then its
 * overflow rule makes the value.
 */
#include "platform/console/values.h"

#include "platform/console/console.h"
#include "platform/console/text.h"
#include "platform/hex.h"

namespace zek {

namespace {

// A value below this takes one more digit, so it stays under 10^10: 12345678901 stops at
// 1234567890.
constexpr long clamp_limit = 1000000000L;  // 10^9
// Counts leading zeros too; nine digits reach at most 999999999, which fits 32 bits.
constexpr size_t refuse_digits = 9;

bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// A malformed token leaves both cursor and out as they were. "1F,#10" gives 31, then 10 on the
// next call.
ArgsStatus parse_value(ArgValues& a, const char*& cursor, int32_t& out) {
  const char* p = cursor;
  while (*p == ' ') ++p;
  bool decimal = false;
  bool negative = false;
  uint32_t value = 0;
  ArgsStatus result = ArgsStatus::given;
  switch (*p) {
    case '\0':
      cursor = p;
      return ArgsStatus::none;
    case ',':
      cursor = p + 1;
      return ArgsStatus::none;
    case '#':
      decimal = true;
      ++p;
      break;
    case '-':
      negative = true;
      ++p;
      break;
    case '/':
      // A suffix with no number before it: the position counts as empty, though out becomes 0.
      result = ArgsStatus::none;
      break;
    default:
      break;
  }
  if (result == ArgsStatus::given) {
    for (; *p != '\0' && *p != ' ' && *p != ',' && *p != '/'; ++p) {
      int16_t digit = hex_digit_value(static_cast<unsigned char>(*p));
      if (digit < 0 || (decimal && digit > 9)) return ArgsStatus::malformed;
      // Unsigned, so a long number wraps modulo 2^32; FFFFFFFF comes out as -1.
      value = decimal ? value * 10u + static_cast<uint32_t>(digit) : value * 16u + static_cast<uint32_t>(digit);
    }
    if (negative) value = 0u - value;
  }
  if (*p == '/') {
    if (p[1] != '\0') {
      // A double-byte character is one character: both of its bytes.
      unsigned lead = static_cast<unsigned char>(p[1]);
      // The check of p[2] keeps the cursor from passing the terminator when a lead byte ends the
      // line.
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

// Bits are only added to the mask, so the caller clears it first. Values at empty positions keep
// their old contents: "1,,2" sets bits 0 and 2, mask 5.
ArgsStatus parse_values(ArgValues& a, const char* text) {
  const char* cursor = text;
  for (int i = 0; i < 8; ++i) {
    ArgsStatus r = parse_value(a, cursor, a.arg_values[i]);
    if (r == ArgsStatus::malformed) return ArgsStatus::malformed;
    if (r == ArgsStatus::given) a.arg_mask = static_cast<uint16_t>(a.arg_mask | (1u << i));
  }
  return a.arg_mask != 0 ? ArgsStatus::given : ArgsStatus::none;
}

ArgsStatus prompt_values(Console& con, ArgValues& a) {
  // Cleared before the line is read, so a cancelled or empty one leaves no position marked.
  a.arg_mask = 0;
  a.arg_suffix = 0;
  EditedLine line = input_line(con);
  switch (line.end) {
    case LineEnd::cancelled: return ArgsStatus::cancel;
    case LineEnd::refused: return ArgsStatus::malformed;
    case LineEnd::entered: break;
  }
  if (line.length == 0) return ArgsStatus::none;
  return parse_values(a, con.line_buffer);
}

std::optional<long> read_decimal(std::string_view text, DecimalGrammar grammar, DecimalOverflow overflow) {
  size_t p = 0;
  bool negative = false;
  if (grammar == DecimalGrammar::lenient) {
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
  }
  const size_t first = p;
  while (p < text.size() && is_decimal_digit(text[p])) ++p;
  const std::string_view digits = text.substr(first, p - first);
  // "12x" is refused here, while the lenient grammar reads it as 12.
  if (grammar == DecimalGrammar::whole && (digits.empty() || p != text.size())) return std::nullopt;
  switch (overflow) {
    case DecimalOverflow::clamp: {
      long value = 0;
      for (char c : digits) {
        if (value < clamp_limit) value = value * 10 + (c - '0');
      }
      return negative ? -value : value;
    }
    case DecimalOverflow::wrap: {
      uint32_t value = 0;
      for (char c : digits) value = value * 10u + static_cast<uint32_t>(c - '0');
      // Negated while unsigned, where wrapping is defined: 1 becomes 0xFFFFFFFF, read as -1.
      if (negative) value = 0u - value;
      return static_cast<int32_t>(value);
    }
    case DecimalOverflow::refuse: {
      if (digits.size() > refuse_digits) return std::nullopt;
      long value = 0;
      for (char c : digits) value = value * 10 + (c - '0');
      return negative ? -value : value;
    }
  }
  return std::nullopt;
}

}  // namespace zek
