/*
 * Holds the loops that work on buffer ranges byte by byte through buf_get and buf_put, and builds
 * the text of a dump line. Ranges are taken as given; only the swap tests buffer_size itself.
 */
#include "buffer/operations.h"

#include <cstring>

#include "platform/hex.h"

namespace zek {

void buf_swap_bytes(BufferStore& b, uint32_t start, uint32_t end) {
  // From 0 to 4 the pairs 0/1 and 2/3 are swapped and byte 4 stays.
  for (uint32_t p = start; p < end && p + 1 < b.buffer_size; p += 2) {
    uint8_t high = buf_get(b, p);
    buf_put(b, p, buf_get(b, p + 1));
    buf_put(b, p + 1, high);
  }
}

uint16_t buf_sum(BufferStore& b, uint32_t first, uint32_t last) {
  uint16_t sum = 0;
  for (uint32_t a = first;; ++a) {
    sum = static_cast<uint16_t>(sum + buf_get(b, a));
    // Equality is the only way out, so first must not lie above last.
    if (a == last) break;
  }
  return sum;
}

void buf_move(BufferStore& b, uint32_t source, uint32_t destination, uint32_t count) {
  // Moving 0..3 to 1 runs downward, since upward byte 0 would be repeated over the whole area.
  if (destination < source) {
    for (uint32_t k = 0; k < count; ++k) buf_put(b, destination + k, buf_get(b, source + k));
  } else {
    for (uint32_t k = count; k-- > 0;) buf_put(b, destination + k, buf_get(b, source + k));
  }
}

void buf_fill_sequence(BufferStore& b, uint32_t first, uint32_t last, uint32_t value, uint32_t step) {
  for (uint32_t k = 0;; ++k) {
    buf_put(b, first + k, static_cast<uint8_t>(value + k * step));
    if (k == last - first) break;
  }
}

namespace {

struct DumpHeader {
  char text[7 + 16 * 3 + 2 + 16 + 2] = {};
  constexpr DumpHeader() {
    const char* lead = "  adrs ";
    char* p = text;
    for (const char* q = lead; *q; ++q) *p++ = *q;
    for (int c = 0; c < 16; ++c) {
      *p++ = ' ';
      *p++ = ' ';
      *p++ = hex_digits[c];
    }
    *p++ = ' ';
    *p++ = ' ';
    for (int c = 0; c < 16; ++c) *p++ = hex_digits[c];
    *p++ = '\n';
    *p = '\0';
  }
};
constexpr DumpHeader header_text;

}  // namespace

// header_text is static and built at compile time, so the pointer stays valid for the whole run.
const char* const dump_header = header_text.text;

void format_dump_line(BufferStore& b, uint32_t first, uint32_t last, char* line) {
  unsigned first_col = first & 0xF;
  unsigned last_col = last & 0xF;
  char* p = put_hex(line, first, 6);
  *p++ = ' ';
  // Blanks stand in for columns outside first..last, which keeps both halves under the header.
  for (unsigned c = 0; c < first_col; ++c, p += 3) std::memcpy(p, "   ", 3);
  uint8_t bytes[16];
  unsigned count = last_col - first_col + 1;
  for (unsigned i = 0; i < count; ++i) {
    bytes[i] = buf_get(b, first + i);
    *p++ = ' ';
    p = put_hex(p, bytes[i], 2);
  }
  for (unsigned c = last_col + 1; c < 16; ++c, p += 3) std::memcpy(p, "   ", 3);
  *p++ = ' ';
  *p++ = ' ';
  for (unsigned c = 0; c < first_col; ++c) *p++ = ' ';
  for (unsigned i = 0; i < count; ++i) *p++ = shown_char(bytes[i]);
  *p++ = '\n';
  *p = '\0';
}

}  // namespace zek
