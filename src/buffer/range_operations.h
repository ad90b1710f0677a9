// Operations on ranges of the buffer, for the memory commands: callers have
// checked that the addresses they pass lie inside the buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "buffer/store.h"

namespace zek {

// Each operation stops at the first access that finds no storage (the store
// has reported it) and then returns false; each checks for a terminating
// signal between pieces of its work.

// Swaps the bytes of each pair start, start+1 up to end (a last single byte stays).
bool buf_swap_bytes(BufferStore& b, uint32_t start, uint32_t end);
// The 16-bit sum of the bytes first..last, inclusive.
bool buf_sum(BufferStore& b, uint32_t first, uint32_t last, uint16_t& sum);
// Copies count bytes from source to destination; the areas may overlap
// either way, and the result is that of a copy upward from the first byte
// when the destination lies below the source, downward from the last
// otherwise. Pieces go through staging memory of the operation's own, so
// areas in two different windows cost two mappings a piece, not a byte.
bool buf_move(BufferStore& b, uint32_t source, uint32_t destination, uint32_t count);
// first..last gets value, value+step, value+2*step, ... (each cut to a byte).
bool buf_fill_sequence(BufferStore& b, uint32_t first, uint32_t last, uint32_t value, uint32_t step);

// A comparison of the count bytes from first with those from second, one
// difference at a time. Both areas are read a piece at a time into staging
// memory, so the cost does not depend on where the windows lie.
struct BufCompare {
  uint32_t first;
  uint32_t second;
  uint32_t count;
  uint32_t next = 0;        // the offset to look at next
  uint32_t held_from = 0;   // the piece held: offsets held_from..held_from+held_count-1
  uint32_t held_count = 0;
  std::vector<uint8_t> held = {};  // the piece of the first area, then that of the second
};
// The next offset at which the areas differ, with the two bytes there. False
// when none is left, or when an access failed.
bool buf_compare_next(BufferStore& b, BufCompare& c, uint32_t& offset, uint8_t& in_first, uint8_t& in_second);

// What the dump and the byte editor show for a byte: printable ASCII as
// itself, anything else '.'.
constexpr char shown_char(uint8_t byte) { return byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '.'; }

// "  adrs   0  1 ...  F  0123456789ABCDEF\n"
extern const char* const dump_header;
// The room one dump line takes: address, sixteen bytes, their characters,
// the line feed and the terminating zero.
inline constexpr unsigned dump_line_size = 96;

}  // namespace zek
