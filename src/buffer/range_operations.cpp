/*
 * Works on whole ranges of the buffer by cutting them into pieces that buf_span can reach
 * directly. The loops check for a signal, obtain a span, work on it and advance by what it
 * covered, so a failed access leaves the earlier pieces done. Moving and comparing need two places
 * at once while the store has a single EMS window, so they copy one side into memory of their own
 * before asking for the other. The heading of a dump is also built here, at compile time.
 */
#include "buffer/range_operations.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/console/end_signal.h"
#include "platform/hex.h"

namespace zek {

namespace {

// Bytes from address up, within the buffer and its storage piece (1 for an
// address beyond the buffer, whose span then fails).
uint32_t room_from(const BufferStore& b, uint32_t address) {
  // With main_size 0x20000 and buffer_size 0x40000, address 0x2FFF0 lies in the window starting at
  // 0x20000: end is 0x30000 and the room 0x10.
  if (address >= b.buffer_size()) return 1;
  uint64_t end = address < b.main_size() ? b.main_size() : uint64_t{buf_piece_start(b, address)} + window_bytes;
  if (end > b.buffer_size()) end = b.buffer_size();
  return static_cast<uint32_t>(end - address);
}

// Bytes down from end (exclusive), within the buffer and the storage piece of
// the byte before end.
uint32_t room_before(const BufferStore& b, uint32_t end) {
  // An end of 0 wraps to 0xFFFFFFFF here and takes the same way out as an address past the buffer.
  // The answer is 1, not 0, because a piece of zero bytes would never reduce what the caller has
  // left.
  if (end - 1 >= b.buffer_size()) return 1;
  return end - buf_piece_start(b, end - 1);
}

uint32_t smallest(uint64_t a, uint32_t b, uint32_t c) {
  uint32_t m = b < c ? b : c;
  if (m > span_max) m = span_max;
  return a < m ? static_cast<uint32_t>(a) : m;
}

// The span of exactly count bytes at address; false when the store cannot
// reach it.
bool whole_span(BufferStore& b, uint32_t address, uint32_t count, BufSpan& span) {
  // buf_span may grant fewer bytes than asked; a copy of count bytes would then run past the span.
  return buf_span(b, address, count, span) && span.count == count;
}

}  // namespace

bool buf_swap_bytes(BufferStore& b, uint32_t start, uint32_t end) {
  // Also keeps buffer_size() - 1 below from wrapping on an empty buffer.
  if (b.buffer_size() < 2) return true;
  // Every pair p, p+1 with p below end and p+1 inside the buffer: p+1 at
  // most last_second.
  const uint32_t last_second = end < b.buffer_size() - 1 ? end : b.buffer_size() - 1;
  const BufFailureMark mark = buf_failure_mark(b);
  uint32_t p = start;
  while (p < last_second) {
    leave_if_signalled();
    BufSpan span{};
    // Rounded down to whole pairs: from p = 0, last_second = 5 gives 6 bytes, last_second = 4
    // gives 4 and leaves byte 4 alone.
    uint64_t pair_bytes = (uint64_t{last_second} - p + 1) & ~uint64_t{1};
    if (!buf_span(b, p, pair_bytes > span_max ? span_max : static_cast<uint32_t>(pair_bytes), span)) return false;
    // A piece reached at an odd distance from its end yields an odd count; its last byte is half
    // of a pair and is left to the step below.
    uint32_t whole = span.count & ~1u;
    for (uint32_t i = 0; i < whole; i += 2) std::swap(span.data[i], span.data[i + 1]);
    p += whole;
    if (whole < span.count) {
      // The pair crosses into the next piece.
      uint8_t high = buf_get(b, p);
      uint8_t low = buf_get(b, p + 1);
      // Tested before anything is stored, since a failed buf_get returns 0xFF, which would
      // otherwise be written as data.
      if (buf_failed_since(b, mark)) return false;
      buf_put(b, p, low);
      buf_put(b, p + 1, high);
      if (buf_failed_since(b, mark)) return false;
      p += 2;
    }
  }
  return true;
}

bool buf_sum(BufferStore& b, uint32_t first, uint32_t last, uint16_t& sum) {
  sum = 0;
  uint32_t address = first;
  // 64 bits wide, because the range 0..0xFFFFFFFF holds 2^32 bytes, which a 32-bit count would
  // turn into 0.
  uint64_t left = uint64_t{last} - first + 1;
  while (left != 0) {
    leave_if_signalled();
    BufSpan span{};
    if (!buf_span(b, address, left > span_max ? span_max : static_cast<uint32_t>(left), span)) return false;
    for (uint32_t i = 0; i < span.count; ++i) sum = static_cast<uint16_t>(sum + span.data[i]);
    address += span.count;
    left -= span.count;
  }
  return true;
}

bool buf_move(BufferStore& b, uint32_t source, uint32_t destination, uint32_t count) {
  std::vector<uint8_t> staging(count < span_max ? count : span_max);
  // The direction keeps source bytes from being overwritten before they are read. Moving 0xC000
  // bytes from 0 to 0x100 inside the main block goes downward: first 0x4000..0xBFFF to 0x4100,
  // then 0..0x3FFF to 0x100.
  const bool upward = destination < source;
  uint32_t left = count;
  while (left != 0) {
    leave_if_signalled();
    // Upward the piece is the lowest of what is left, downward the highest;
    // neither area's part of it crosses the end of a storage piece.
    uint32_t piece = 0;
    uint32_t from = 0;
    uint32_t to = 0;
    if (upward) {
      from = source + (count - left);
      to = destination + (count - left);
      piece = smallest(left, room_from(b, from), room_from(b, to));
    } else {
      piece = smallest(left, room_before(b, source + left), room_before(b, destination + left));
      from = source + left - piece;
      to = destination + left - piece;
    }
    BufSpan span{};
    if (!whole_span(b, from, piece, span)) return false;
    std::memcpy(staging.data(), span.data, piece);
    // This call may map another window over the one just read, so the old span.data is dead from
    // here on; only staging still holds the bytes.
    if (!whole_span(b, to, piece, span)) return false;
    std::memcpy(span.data, staging.data(), piece);
    left -= piece;
  }
  return true;
}

bool buf_fill_sequence(BufferStore& b, uint32_t first, uint32_t last, uint32_t value, uint32_t step) {
  const uint64_t total = uint64_t{last} - first + 1;
  uint64_t k = 0;
  while (k < total) {
    leave_if_signalled();
    BufSpan span{};
    uint64_t left = total - k;
    if (!buf_span(b, first + static_cast<uint32_t>(k), left > span_max ? span_max : static_cast<uint32_t>(left), span))
      return false;
    // Each value is computed from its index, so piece borders do not show. Value 0xFE with step 3
    // gives FE, 01, 04.
    for (uint32_t i = 0; i < span.count; ++i)
      span.data[i] = static_cast<uint8_t>(value + static_cast<uint32_t>(k + i) * step);
    k += span.count;
  }
  return true;
}

bool buf_compare_next(BufferStore& b, BufCompare& c, uint32_t& offset, uint8_t& in_first, uint8_t& in_second) {
  c.held.resize(2 * span_max);
  uint8_t* const first_piece = c.held.data();
  uint8_t* const second_piece = c.held.data() + span_max;
  while (c.next < c.count) {
    // True on the first call, when held_count is 0, and whenever next has run off the held piece.
    // Otherwise the call goes on in the held copy and does not see later changes to the buffer.
    if (c.next - c.held_from >= c.held_count) {
      leave_if_signalled();
      const uint32_t a = c.first + c.next;
      const uint32_t s = c.second + c.next;
      const uint32_t piece = smallest(c.count - c.next, room_from(b, a), room_from(b, s));
      BufSpan span{};
      if (!whole_span(b, a, piece, span)) return false;
      std::memcpy(first_piece, span.data, piece);
      if (!whole_span(b, s, piece, span)) return false;
      std::memcpy(second_piece, span.data, piece);
      // Set only after both reads succeeded; after a failure next still lies outside the held
      // piece, so another call reads it again.
      c.held_from = c.next;
      c.held_count = piece;
    }
    const uint32_t at = c.next - c.held_from;
    const uint32_t end = c.held_count;
    auto [p, q] = std::mismatch(first_piece + at, first_piece + end, second_piece + at);
    if (p != first_piece + end) {
      offset = c.held_from + static_cast<uint32_t>(p - first_piece);
      in_first = *p;
      in_second = *q;
      // The next call resumes just past this difference, normally without touching the buffer.
      c.next = offset + 1;
      return true;
    }
    c.next = c.held_from + end;
  }
  // Here next has reached count; after a failed access it is still below it.
  return false;
}

namespace {

struct DumpHeader {
  // The lead of 7, sixteen columns of 3, a gap of 2, sixteen characters, then the line feed and
  // the zero: 75 bytes. Changing the layout below means changing this sum.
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

const char* const dump_header = header_text.text;

}  // namespace zek
