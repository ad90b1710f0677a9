// Parameter lines: value tokens, the eight-value prompt, the ROM type lookup
// and the argument lines of the Read file and Put file commands.
#pragma once

#include <cstdint>

namespace zek {

struct Zek;
struct ShellState;
struct RomCatalogue;

// Results of the value prompts.
inline constexpr int16_t args_none = 0;
inline constexpr int16_t args_given = 1;
inline constexpr int16_t args_cancel = 3;
inline constexpr int16_t args_malformed = 4;

int16_t hex_digit_value(int ch);
// Reads one value token at the cursor (which it moves past the token).
int16_t parse_value(ShellState& s, const char*& cursor, int32_t& out);
int16_t parse_values(ShellState& s, const char* text);
int16_t prompt_values(Zek& z);
int16_t lookup_rom_type(const RomCatalogue& rom, const char* name);
// Decimal as the switches and settings read it: blanks and tabs skipped, a
// sign, digits up to the first non-digit; no digits give 0. Saturates far
// outside any range the program tests.
long decimal_value(const char* text);
int16_t parse_read_args(Zek& z, const char* text);
int16_t parse_put_args(Zek& z, const char* text, uint32_t buffer_size);

}  // namespace zek
