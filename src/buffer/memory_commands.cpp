/*
 * Carries out the commands that swap, sum, compare, dump, fill, move and edit buffer bytes. Every
 * command first prints its title and, in mode_describe, returns at once with the print's result.
 * Otherwise it takes a parameter line through read_parameters, reads arg_mask to see which values
 * were given, and works on z.buf. Dump and edit keep their addresses in z.memory, so a later call
 * without values goes on from where the last one stopped.
 */
#include "buffer/memory_commands.h"

#include <cstring>

#include "buffer/store.h"
#include "shell/args.h"
#include "shell/title.h"
#include "shell/zek.h"

namespace zek {

namespace {

constexpr uint16_t key_ctrl_c = 3;
constexpr uint16_t key_ctrl_s = 0x13;
// Bit i of arg_mask tells that arg_values[i] was given: a line with only the first and third
// values has mask 5.
constexpr uint16_t mask_a1 = 1u << 0;
constexpr uint16_t mask_a2 = 1u << 1;
constexpr uint16_t mask_a3 = 1u << 2;
constexpr uint16_t mask_a4 = 1u << 3;
constexpr uint16_t mask_range = mask_a1 | mask_a2;
constexpr uint16_t mask_three = mask_a1 | mask_a2 | mask_a3;

// What D and S show for a byte: printable ASCII as itself, anything else '.'.
char shown(uint8_t byte) { return byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '.'; }

// The values are stored signed; as unsigned, -1 becomes FFFFFFFF, so a single upper-bound test
// also refuses negative addresses.
uint32_t arg(const Zek& z, int position) { return static_cast<uint32_t>(z.shell.arg_values[position]); }

// The parameter line of a command: the prompt's result, with ESC turned into
// result 0 and a line that does not parse into result 4 for the caller to return.
bool read_parameters(Zek& z, int16_t& prompt, CommandResult& early) {
  prompt = prompt_values(z.con, z.shell);
  if (prompt == args_cancel) {
    early = result_none;
    return false;
  }
  if (prompt == args_malformed) {
    early = result_bad;
    return false;
  }
  return true;
}

}  // namespace

// Without values the whole buffer is swapped; otherwise exactly a start and an end must be given,
// and the end must lie above the start.
CommandResult byte_swap(Zek& z, uint16_t mode, uint16_t index) {
  int16_t printed = print_title(z, mode, index);
  if (mode == mode_describe) return static_cast<CommandResult>(printed);
  int16_t prompt = 0;
  CommandResult early = result_none;
  if (!read_parameters(z, prompt, early)) return early;
  BufferStore& b = z.buf;
  uint32_t start = 0;
  uint32_t end = b.buffer_size - 1;
  if (prompt == args_given) {
    if (z.shell.arg_mask != mask_range) return result_bad;
    start = arg(z, 0);
    end = arg(z, 1);
  }
  if (end <= start) return result_bad;
  // The pairs count from start, not from even addresses: 1 to 4 swaps 1/2 and 3/4, while 0 to 2
  // swaps 0/1 and leaves byte 2. The second condition keeps the partner byte inside the buffer.
  for (uint32_t p = start; p < end && p + 1 < b.buffer_size; p += 2) {
    uint8_t high = buf_get(b, p);
    buf_put(b, p, buf_get(b, p + 1));
    buf_put(b, p + 1, high);
  }
  return result_ok;
}

// Two values, or none, ask for a sum; three ask for a comparison of a1..a2 with the area of the
// same length at a3. Any other combination is refused.
CommandResult check_memory(Zek& z, uint16_t mode, uint16_t index) {
  int16_t printed = print_title(z, mode, index);
  if (mode == mode_describe) return static_cast<CommandResult>(printed);
  int16_t prompt = 0;
  CommandResult early = result_none;
  if (!read_parameters(z, prompt, early)) return early;
  BufferStore& b = z.buf;
  uint16_t mask = z.shell.arg_mask;
  // The shell's data range is put into the argument slots, so that it passes through the same
  // checks as a typed range.
  if (prompt == args_none) {
    z.shell.arg_values[0] = static_cast<int32_t>(z.shell.data_start);
    z.shell.arg_values[1] = static_cast<int32_t>(z.shell.data_end);
    mask = mask_range;
  }
  uint32_t a1 = arg(z, 0);
  uint32_t a2 = arg(z, 1);
  if (mask == mask_range) {
    if (a2 < a1 || a2 >= b.buffer_size) return result_bad;
    uint16_t sum = 0;
    // The end test comes after the addition, so that a2 is included and a range with a1 equal to
    // a2 still adds its one byte.
    for (uint32_t a = a1;; ++a) {
      sum = static_cast<uint16_t>(sum + buf_get(b, a));
      if (a == a2) break;
    }
    // The two extra bytes bring the low byte of the sum to 00 or FF when added to it: for sum 1234
    // the low byte is 34, -sum is CC and FF-sum is CB.
    uint8_t low = static_cast<uint8_t>(sum);
    print_fmt(z.con, "Sum : %06lX - %06lX = %04X (-sum:%02X FF-sum:%02X)\n", static_cast<unsigned long>(a1),
              static_cast<unsigned long>(a2), static_cast<unsigned>(sum), static_cast<unsigned>(uint8_t(0u - low)),
              static_cast<unsigned>(uint8_t(0xFFu - low)));
    return result_none;
  }
  if (mask != mask_three) return result_bad;
  uint32_t a3 = arg(z, 2);
  if (a2 < a1) return result_bad;
  // In 64 bits, so that no area passes by wrapping past the top of the address space.
  uint64_t n = uint64_t{a2} - a1 + 1;
  if (a1 + n > b.buffer_size || a3 + n > b.buffer_size) return result_bad;
  for (uint32_t k = 0; k < n; ++k) {
    uint8_t first = buf_get(b, a1 + k);
    uint8_t second = buf_get(b, a3 + k);
    if (first == second) continue;
    print_fmt(z.con, "%06lX %02X / %02X %06lX\n", static_cast<unsigned long>(a1 + k), static_cast<unsigned>(first),
              static_cast<unsigned>(second), static_cast<unsigned long>(a3 + k));
    // The keyboard is polled only after a difference has been printed; a key then ends the listing
    // and is taken out of the input.
    if (key_ready(z.con) != 0) {
      read_key(z.con);
      break;
    }
  }
  return result_none;
}

namespace {

// Drops leading zeros from eight digits down to min_digits: with 6, 1234 gives 001234 and 1234567
// keeps its seven digits. Returns the place after the last digit and writes no terminating zero.
char* put_hex(char* p, uint32_t value, int min_digits) {
  static constexpr char digits[] = "0123456789ABCDEF";
  int count = 8;
  while (count > min_digits && (value >> (4 * (count - 1))) == 0) --count;
  for (int i = count - 1; i >= 0; --i) *p++ = digits[(value >> (4 * i)) & 0xF];
  return p;
}

// "  adrs   0  1 ...  F  0123456789ABCDEF"
struct DumpHeader {
  // Seven characters of lead, sixteen columns of three, two spaces, sixteen characters, then line
  // feed and zero. dump_line uses the same widths, so a change to one needs the other.
  char text[7 + 16 * 3 + 2 + 16 + 2] = {};
  constexpr DumpHeader() {
    const char* lead = "  adrs ";
    char* p = text;
    for (const char* q = lead; *q; ++q) *p++ = *q;
    for (int c = 0; c < 16; ++c) {
      *p++ = ' ';
      *p++ = ' ';
      *p++ = "0123456789ABCDEF"[c];
    }
    *p++ = ' ';
    *p++ = ' ';
    for (int c = 0; c < 16; ++c) *p++ = "0123456789ABCDEF"[c];
    *p++ = '\n';
    *p = '\0';
  }
};
constexpr DumpHeader dump_header;

// One data line, from first to last (same 16-byte row), into line.
void dump_line(BufferStore& b, uint32_t first, uint32_t last, char* line) {
  unsigned first_col = first & 0xF;
  unsigned last_col = last & 0xF;
  char* p = put_hex(line, first, 6);
  *p++ = ' ';
  // Columns before first are left blank so that each byte stands under its own low digit: a line
  // from 1003 to 100A has three blank cells, eight bytes and five blank cells.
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
  // The character part is indented by one space per skipped column, to match the header's second
  // row of digits.
  for (unsigned c = 0; c < first_col; ++c) *p++ = ' ';
  for (unsigned i = 0; i < count; ++i) *p++ = shown(bytes[i]);
  *p++ = '\n';
  *p = '\0';
}

}  // namespace

// Shows dump_start to dump_end, both included, with a fresh header for each 256-byte block.
CommandResult dump_memory(Zek& z, uint16_t mode, uint16_t index) {
  MemoryState& m = z.memory;
  const char* title = z.menu[index].text;
  // The running command leaves out the first character of the menu text; both forms fill in the
  // addresses now in force.
  int16_t printed = print_fmt(z.con, mode == mode_describe ? title : title + 1, static_cast<unsigned long>(m.dump_start),
                              static_cast<unsigned long>(m.dump_end));
  if (mode == mode_describe) return static_cast<CommandResult>(printed);
  int16_t prompt = 0;
  CommandResult early = result_none;
  if (!read_parameters(z, prompt, early)) return early;
  BufferStore& b = z.buf;
  uint16_t mask = z.shell.arg_mask;
  // A start alone shows 256 bytes: 1000 gives 1000 to 10FF. In the other cases a value not given
  // keeps its stored address.
  if (mask == mask_a1) {
    m.dump_start = arg(z, 0);
    m.dump_end = arg(z, 0) + 0xFF;
  } else {
    if (mask & mask_a1) m.dump_start = arg(z, 0);
    if (mask & mask_a2) m.dump_end = arg(z, 1);
  }
  // A second value not above the first is a length.
  if (m.dump_end <= m.dump_start) m.dump_end = m.dump_start + m.dump_end;
  // Both ends must lie in the buffer. By the length rule, 1000 and 20 have become 1000 to 1020 by
  // now.
  if (m.dump_start >= b.buffer_size || m.dump_end >= b.buffer_size) return result_bad;

  char line[96];
  for (;;) {
    put_text(z.con, dump_header.text);
    do {
      // Setting the low four bits gives the row's last address, so an odd start shortens only the
      // first row: 1003 to 1024 prints 1003-100F, 1010-101F and 1020-1024.
      uint32_t row_last = m.dump_start | 0xF;
      uint32_t last = row_last < m.dump_end ? row_last : m.dump_end;
      dump_line(b, m.dump_start, last, line);
      put_text(z.con, line);
      // Moved on before the keyboard is looked at, so after Ctrl-C the next dump without values
      // starts at the first row not yet shown.
      m.dump_start = last + 1;
      if (key_ready(z.con) != 0) {
        uint16_t key = read_key(z.con);
        if (key == key_ctrl_c) return result_break;
        // One more key is read and dropped whatever it is, so a Ctrl-C given here resumes the dump
        // instead of ending it.
        if (key == key_ctrl_s) read_key(z.con);
      }
    } while (m.dump_start <= m.dump_end && (m.dump_start & 0xFF) != 0);
    put_text(z.con, "\n");
    if (m.dump_start > m.dump_end) break;
  }
  // The range that follows becomes the default: after 1000 to 10FF it is 1100 to 11FF.
  m.dump_end = m.dump_start + 0xFF;
  return result_none;
}

// No values fill the whole buffer with FF. Otherwise a1..a2 gets the byte d, or a sequence when a
// fourth value gives the step.
CommandResult fill_memory(Zek& z, uint16_t mode, uint16_t index) {
  int16_t printed = print_title(z, mode, index);
  if (mode == mode_describe) return static_cast<CommandResult>(printed);
  int16_t prompt = 0;
  CommandResult early = result_none;
  if (!read_parameters(z, prompt, early)) return early;
  BufferStore& b = z.buf;
  if (prompt == args_none) {
    buf_fill_all(b, 0xFF);
    put_text(z.con, "Fill all FF.\n");
    return result_none;
  }
  // a1, a2 and d must all be on the line; a step alone does not stand in for them.
  uint16_t mask = z.shell.arg_mask;
  if ((mask & mask_three) != mask_three) return result_bad;
  uint32_t a1 = arg(z, 0);
  uint32_t a2 = arg(z, 1);
  uint32_t d = arg(z, 2);
  if (a2 < a1 || a1 >= b.buffer_size || a2 >= b.buffer_size) return result_bad;
  if ((mask & mask_a4) == 0) {
    buf_fill(b, a1, a2 - a1 + 1, static_cast<uint8_t>(d));
    return result_none;
  }
  uint32_t step = arg(z, 3);
  // Each value is cut to its low byte, so d = FE with step 1 stores FE, FF, 00. The end test
  // follows the write, so that a2 is filled too.
  for (uint32_t k = 0;; ++k) {
    buf_put(b, a1 + k, static_cast<uint8_t>(d + k * step));
    if (k == a2 - a1) break;
  }
  return result_none;
}

// Copies a1..a2 to a3; source and destination may overlap, and the whole destination must fit in
// the buffer before a byte is written.
CommandResult move_memory(Zek& z, uint16_t mode, uint16_t index) {
  int16_t printed = print_title(z, mode, index);
  if (mode == mode_describe) return static_cast<CommandResult>(printed);
  int16_t prompt = 0;
  CommandResult early = result_none;
  if (!read_parameters(z, prompt, early)) return early;
  BufferStore& b = z.buf;
  if ((z.shell.arg_mask & mask_three) != mask_three) return result_bad;
  uint32_t a1 = arg(z, 0);
  uint32_t a2 = arg(z, 1);
  uint32_t a3 = arg(z, 2);
  if (a2 < a1 || a2 >= b.buffer_size) return result_bad;
  uint32_t n = a2 - a1 + 1;
  // In 64 bits: a destination never passes by wrapping past the top.
  if (uint64_t{a3} + n > b.buffer_size) return result_bad;
  // The direction makes sure a source byte is read before it is overwritten. Moving 0..3 to 1 has
  // to run downward: upward, byte 0 would land on byte 1 and then be copied all the way along.
  if (a3 < a1) {
    for (uint32_t k = 0; k < n; ++k) buf_put(b, a3 + k, buf_get(b, a1 + k));
  } else {
    for (uint32_t k = n; k-- > 0;) buf_put(b, a3 + k, buf_get(b, a1 + k));
  }
  return result_none;
}

// Edits from set_address byte by byte until '.', a cancelled prompt or an address outside the
// buffer. The address lives in z.memory and is kept for the next call.
CommandResult set_memory(Zek& z, uint16_t mode, uint16_t index) {
  MemoryState& m = z.memory;
  const char* title = z.menu[index].text;
  int16_t printed = print_fmt(z.con, mode == mode_describe ? title : title + 1, static_cast<unsigned long>(m.set_address));
  if (mode == mode_describe) return static_cast<CommandResult>(printed);
  int16_t prompt = 0;
  CommandResult early = result_none;
  if (!read_parameters(z, prompt, early)) return early;
  BufferStore& b = z.buf;
  if (z.shell.arg_mask & mask_a1) m.set_address = arg(z, 0);
  for (;;) {
    if (m.set_address >= b.buffer_size) return result_bad;
    uint8_t byte = buf_get(b, m.set_address);
    print_fmt(z.con, "%06lX %02X (%c)", static_cast<unsigned long>(m.set_address), static_cast<unsigned>(byte),
              shown(byte));
    prompt = prompt_values(z.con, z.shell);
    if (prompt == args_cancel) return result_none;
    // The typed line itself is looked at before the malformed result, so '.' and '^' work whatever
    // the parser made of them.
    char first = z.con.line_buffer[0];
    if (first == '.') return result_none;
    if (first == '^') {
      --m.set_address;
      continue;
    }
    if (prompt == args_malformed) {
      put_text(z.con, "?\n");
      continue;
    }
    // An empty line leaves the byte as it is and steps to the next.
    if (prompt == args_none) {
      ++m.set_address;
      continue;
    }
    uint16_t mask = z.shell.arg_mask;
    // Up to eight values go to successive addresses. A position left out keeps its byte but still
    // moves the address: mask 5 at 100 writes 100 and 102, skips 101 and ends at 103.
    for (int i = 0; i < 8 && (mask >> i) != 0; ++i) {
      if (mask & (1u << i)) buf_put(b, m.set_address, static_cast<uint8_t>(z.shell.arg_values[i]));
      ++m.set_address;
    }
  }
}

}  // namespace zek
