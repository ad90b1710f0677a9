#pragma once

#include <cstdint>

namespace zek {

struct Zek;

// Prints a command's title that has no fields: whole in mode 0 (the help),
// from its second character in mode 1 (the loop has echoed the key).
// Returns the count of characters printed.
int16_t print_title(Zek& z, uint16_t mode, uint16_t index);

// Prints " --- OK." for 0 and " --- Error." otherwise.
void report_ok_error(Zek& z, int result);

}  // namespace zek
