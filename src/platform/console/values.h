// The parameter line: value tokens typed as hexadecimal numbers ("#" for
// decimal, "-" for negative, "," between positions, "/" and one character
// for a suffix), and the prompt that reads up to eight of them.
#pragma once

#include <array>
#include <cstdint>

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

}  // namespace zek
