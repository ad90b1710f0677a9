// The parameter line: value tokens typed as hexadecimal numbers ("#" for
// decimal, "-" for negative, "," between positions, "/" and one character
// for a suffix), and the prompt that reads up to eight of them. Also the
// decimal numbers of the settings, the switches and the test mode's timer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zek {

struct Console;

// What a parameter line, or one token of it, held.
enum class ArgsStatus : uint8_t {
  none,       // nothing: an empty line, or a position left empty
  given,      // at least one value
  cancel,     // ESC ended the line
  malformed,  // a token that is not a number
};

// The values of the last parameter line.
struct ArgValues {
  std::array<int32_t, 8> arg_values{};
  uint16_t arg_mask = 0;    // bit n: position n held a value
  uint16_t arg_suffix = 0;  // the character after "/", a double-byte one whole
};

// Reads one value token at the cursor (which it moves past the token):
// given, none for an empty position, or malformed.
ArgsStatus parse_value(ArgValues& a, const char*& cursor, int32_t& out);
ArgsStatus parse_values(ArgValues& a, const char* text);
// A line from the editor, parsed: none for an empty line, cancel for ESC,
// given or malformed.
ArgsStatus prompt_values(Console& con, ArgValues& a);

// How a decimal number is written.
enum class DecimalGrammar : uint8_t {
  // Blanks and tabs skipped, a sign, then digits up to the first non-digit;
  // no digits read as 0. As T and A, the configuration file and the test
  // mode's timer read a number: only an overlong one under refuse fails.
  lenient,
  // Digits and nothing else, at least one, as the start-up switches and the
  // one-shot options read a number: a path given where a switch was meant
  // ("/Eproms/img.bin") is refused, not read as 0.
  whole,
};

// What becomes of a number too long for its reader.
enum class DecimalOverflow : uint8_t {
  // Once the value reaches 10^9 the digits after it are skipped: it stays
  // far outside every range the program takes, and never wraps into one.
  clamp,
  // Kept modulo 2^32 (a minus sign negating it there), read as a signed
  // 32-bit number.
  wrap,
  // A number of more than nine digits is refused.
  refuse,
};

// A decimal number in the grammar, or none when the text is refused.
std::optional<long> read_decimal(std::string_view text, DecimalGrammar grammar, DecimalOverflow overflow);

}  // namespace zek
