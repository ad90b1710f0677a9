// Operations on ranges of the buffer, for the memory commands: callers have
// checked that the addresses they pass lie inside the buffer.
#pragma once

#include <cstdint>

#include "buffer/store.h"

namespace zek {

// Swaps the bytes of each pair start, start+1 up to end (a last single byte stays).
void buf_swap_bytes(BufferStore& b, uint32_t start, uint32_t end);
// The 16-bit sum of the bytes first..last, inclusive.
uint16_t buf_sum(BufferStore& b, uint32_t first, uint32_t last);
// Copies count bytes from source to destination; the areas may overlap
// either way.
void buf_move(BufferStore& b, uint32_t source, uint32_t destination, uint32_t count);
// first..last gets value, value+step, value+2*step, ... (each cut to a byte).
void buf_fill_sequence(BufferStore& b, uint32_t first, uint32_t last, uint32_t value, uint32_t step);

// What the dump and the byte editor show for a byte: printable ASCII as
// itself, anything else '.'.
constexpr char shown_char(uint8_t byte) { return byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '.'; }

// "  adrs   0  1 ...  F  0123456789ABCDEF\n"
extern const char* const dump_header;
// One dump line, from first to last (the same 16-byte row), with its line
// feed, zero-terminated into line (at least dump_line_size bytes).
inline constexpr unsigned dump_line_size = 96;
void format_dump_line(BufferStore& b, uint32_t first, uint32_t last, char* line);

}  // namespace zek
