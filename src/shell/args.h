// Parameter lines: value tokens, the eight-value prompt, the ROM type lookup
// and the argument lines of the Read file and Put file commands.
#pragma once

#include <cstdint>

#include "platform/console/values.h"

namespace zek {

struct Zek;
struct ShellState;
struct RomCatalogue;

int16_t lookup_rom_type(const RomCatalogue& rom, const char* name);
// Decimal as the switches and settings read it: blanks and tabs skipped, a
// sign, digits up to the first non-digit; no digits give 0. Saturates far
// outside any range the program tests.
long decimal_value(const char* text);
int16_t parse_read_args(Zek& z, const char* text);
int16_t parse_put_args(Zek& z, const char* text, uint32_t buffer_size);

}  // namespace zek
