// The parameter line: value tokens typed as hexadecimal numbers ("#" for
// decimal, "-" for negative, "," between positions, "/" and one character
// for a suffix), and the prompt that reads up to eight of them.
#pragma once

#include <array>
#include <cstdint>

namespace zek {

struct Console;

// Results of the value prompts.
inline constexpr int16_t args_none = 0;
inline constexpr int16_t args_given = 1;
inline constexpr int16_t args_cancel = 3;
inline constexpr int16_t args_malformed = 4;

// The values of the last parameter line.
struct ArgValues {
  std::array<int32_t, 8> arg_values{};
  uint16_t arg_mask = 0;    // bit n: position n held a value
  uint16_t arg_suffix = 0;  // the character after "/", a double-byte one whole
};

// Reads one value token at the cursor (which it moves past the token).
int16_t parse_value(ArgValues& a, const char*& cursor, int32_t& out);
int16_t parse_values(ArgValues& a, const char* text);
// A line from the editor, parsed: args_none for an empty line, args_cancel
// for ESC, args_given or args_malformed.
int16_t prompt_values(Console& con, ArgValues& a);

}  // namespace zek
