#include "shell/commands/memory.h"

#include <cstring>

#include "buffer/range_operations.h"
#include "buffer/store.h"
#include "platform/console/console.h"
#include "platform/hex.h"

namespace zek {

namespace {

constexpr uint16_t key_ctrl_c = 3;
constexpr uint16_t key_ctrl_s = 0x13;
constexpr uint16_t mask_a1 = 1u << 0;
constexpr uint16_t mask_a2 = 1u << 1;
constexpr uint16_t mask_a3 = 1u << 2;
constexpr uint16_t mask_a4 = 1u << 3;
constexpr uint16_t mask_range = mask_a1 | mask_a2;
constexpr uint16_t mask_three = mask_a1 | mask_a2 | mask_a3;

// One dump line, first to last (the same 16-byte row), with its line feed.
// What the line holds so far goes out before each access that may fail, so
// that the store's report of it lands at its place in the line: after the
// address and the bytes shown before that access. Accesses in the
// conventional block never fail: such a line goes out in one piece. The
// report fails neither the dump nor a script: the dump shows what it
// reaches, and FF for the rest.
void show_dump_line(Console& con, BufferStore& b, uint32_t first, uint32_t last) {
  const unsigned first_col = first & 0xF;
  const unsigned count = (last & 0xF) - first_col + 1;
  char text[dump_line_size];
  char* p = put_hex(text, first, 6);
  *p++ = ' ';
  for (unsigned c = 0; c < first_col; ++c, p += 3) std::memcpy(p, "   ", 3);
  const char* unwritten = text;
  const uint32_t error_lines = con.error_lines;
  uint8_t bytes[16];
  for (unsigned i = 0; i < count; ++i) {
    if (first + i >= b.main_size()) {
      *p = '\0';
      put_text(con, unwritten);
      unwritten = p;
    }
    bytes[i] = buf_get(b, first + i);
    *p++ = ' ';
    p = put_hex(p, bytes[i], 2);
  }
  con.error_lines = error_lines;
  for (unsigned c = first_col + count; c < 16; ++c, p += 3) std::memcpy(p, "   ", 3);
  *p++ = ' ';
  *p++ = ' ';
  for (unsigned c = 0; c < first_col; ++c) *p++ = ' ';
  for (unsigned i = 0; i < count; ++i) *p++ = shown_char(bytes[i]);
  *p++ = '\n';
  *p = '\0';
  put_text(con, unwritten);
}

}  // namespace

CommandResult byte_swap(MemoryContext& c, const CommandInput& input) {
  BufferStore& b = c.buf;
  uint32_t start = 0;
  uint32_t end = b.buffer_size() - 1;
  if (input.status == ArgsStatus::given) {
    if (input.values.arg_mask != mask_range) return CommandResult::bad;
    start = input.at(0);
    end = input.at(1);
  }
  if (end <= start) return CommandResult::bad;
  BufFailureMark mark = buf_command_start(b);
  // A pair the store could not reach makes the swap no success.
  if (!buf_swap_bytes(b, start, end) || buf_failed_since(b, mark)) return CommandResult::ng;
  return CommandResult::ok;
}

CommandResult check_memory(MemoryContext& c, const CommandInput& input) {
  BufferStore& b = c.buf;
  // Without values: the current data range.
  const bool given = input.status == ArgsStatus::given;
  const uint16_t mask = given ? input.values.arg_mask : mask_range;
  uint32_t a1 = given ? input.at(0) : c.data_start;
  uint32_t a2 = given ? input.at(1) : c.data_end;
  if (mask == mask_range) {
    if (a2 < a1 || a2 >= b.buffer_size()) return CommandResult::bad;
    BufFailureMark mark = buf_command_start(b);
    uint16_t sum = 0;
    // The sum of bytes the store could not reach is no sum of the buffer.
    if (!buf_sum(b, a1, a2, sum) || buf_failed_since(b, mark)) return CommandResult::ng;
    uint8_t low = static_cast<uint8_t>(sum);
    print_fmt(c.con, "Sum : %06lX - %06lX = %04X (-sum:%02X FF-sum:%02X)\n", static_cast<unsigned long>(a1),
              static_cast<unsigned long>(a2), static_cast<unsigned>(sum), static_cast<unsigned>(uint8_t(0u - low)),
              static_cast<unsigned>(uint8_t(0xFFu - low)));
    return CommandResult::none;
  }
  if (mask != mask_three) return CommandResult::bad;
  uint32_t a3 = input.at(2);
  if (a2 < a1) return CommandResult::bad;
  // In 64 bits, so that no area passes by wrapping past the top of the address space.
  uint64_t n = uint64_t{a2} - a1 + 1;
  if (a1 + n > b.buffer_size() || a3 + n > b.buffer_size()) return CommandResult::bad;
  BufFailureMark mark = buf_command_start(b);
  BufCompare compare{.first = a1, .second = a3, .count = static_cast<uint32_t>(n)};
  uint32_t k = 0;
  uint8_t first = 0;
  uint8_t second = 0;
  uint32_t differing = 0;
  bool stopped = false;
  while (buf_compare_next(b, compare, k, first, second)) {
    print_fmt(c.con, "%06lX %02X / %02X %06lX\n", static_cast<unsigned long>(a1 + k), static_cast<unsigned>(first),
              static_cast<unsigned>(second), static_cast<unsigned long>(a3 + k));
    ++differing;
    if (key_ready(c.con)) {
      read_key(c.con);
      stopped = true;
      break;
    }
  }
  hint_after(c.hints, "%s%lu of %lu bytes differ", stopped ? "stopped: so far " : "", static_cast<unsigned long>(differing),
             static_cast<unsigned long>(n));
  // A comparison that stopped at bytes the store could not reach is not complete.
  return buf_failed_since(b, mark) ? CommandResult::ng : CommandResult::none;
}

CommandResult dump_memory(MemoryContext& c, const CommandInput& input) {
  MemoryState& m = c.state;
  BufferStore& b = c.buf;
  uint16_t mask = input.values.arg_mask;
  if (mask == mask_a1) {
    m.dump_start = input.at(0);
    m.dump_end = input.at(0) + 0xFF;
  } else {
    if (mask & mask_a1) m.dump_start = input.at(0);
    if (mask & mask_a2) m.dump_end = input.at(1);
  }
  // A second value not above the first is a length.
  if (m.dump_end <= m.dump_start) m.dump_end = m.dump_start + m.dump_end;
  if (m.dump_start >= b.buffer_size() || m.dump_end >= b.buffer_size()) return CommandResult::bad;

  for (;;) {
    put_text(c.con, dump_header);
    do {
      uint32_t row_last = m.dump_start | 0xF;
      uint32_t last = row_last < m.dump_end ? row_last : m.dump_end;
      show_dump_line(c.con, b, m.dump_start, last);
      m.dump_start = last + 1;
      if (key_ready(c.con)) {
        uint16_t key = read_key(c.con);
        if (key == key_ctrl_c) return CommandResult::stopped;
        if (key == key_ctrl_s) read_key(c.con);
      }
    } while (m.dump_start <= m.dump_end && (m.dump_start & 0xFF) != 0);
    put_text(c.con, "\n");
    if (m.dump_start > m.dump_end) break;
  }
  m.dump_end = m.dump_start + 0xFF;
  return CommandResult::none;
}

CommandResult fill_memory(MemoryContext& c, const CommandInput& input) {
  BufferStore& b = c.buf;
  BufFailureMark mark = buf_command_start(b);
  if (input.status == ArgsStatus::none) {
    if (!buf_fill_all(b, 0xFF) || buf_failed_since(b, mark)) return CommandResult::ng;
    put_text(c.con, "Fill all FF.\n");
    return CommandResult::none;
  }
  // a1, a2 and d must all be on the line; a step alone does not stand in for them.
  uint16_t mask = input.values.arg_mask;
  if ((mask & mask_three) != mask_three) return CommandResult::bad;
  uint32_t a1 = input.at(0);
  uint32_t a2 = input.at(1);
  uint32_t d = input.at(2);
  if (a2 < a1 || a1 >= b.buffer_size() || a2 >= b.buffer_size()) return CommandResult::bad;
  bool filled = (mask & mask_a4) == 0 ? buf_fill(b, a1, a2 - a1 + 1, static_cast<uint8_t>(d))
                                       : buf_fill_sequence(b, a1, a2, d, input.at(3));
  return filled && !buf_failed_since(b, mark) ? CommandResult::none : CommandResult::ng;
}

CommandResult move_memory(MemoryContext& c, const CommandInput& input) {
  BufferStore& b = c.buf;
  if ((input.values.arg_mask & mask_three) != mask_three) return CommandResult::bad;
  uint32_t a1 = input.at(0);
  uint32_t a2 = input.at(1);
  uint32_t a3 = input.at(2);
  if (a2 < a1 || a2 >= b.buffer_size()) return CommandResult::bad;
  uint32_t n = a2 - a1 + 1;
  // In 64 bits: a destination never passes by wrapping past the top.
  if (uint64_t{a3} + n > b.buffer_size()) return CommandResult::bad;
  BufFailureMark mark = buf_command_start(b);
  return buf_move(b, a1, a3, n) && !buf_failed_since(b, mark) ? CommandResult::none : CommandResult::ng;
}

CommandResult set_memory(MemoryContext& c, const CommandInput& input) {
  MemoryState& m = c.state;
  BufferStore& b = c.buf;
  if (input.values.arg_mask & mask_a1) m.set_address = input.at(0);
  ArgValues line;
  for (;;) {
    if (m.set_address >= b.buffer_size()) return CommandResult::bad;
    uint8_t byte = buf_get(b, m.set_address);
    print_fmt(c.con, "%06lX %02X (%c)", static_cast<unsigned long>(m.set_address), static_cast<unsigned>(byte),
              shown_char(byte));
    ArgsStatus prompt = prompt_values(c.con, line);
    if (prompt == ArgsStatus::cancel) return CommandResult::none;
    char first = c.con.line_buffer[0];
    if (first == '.') return CommandResult::none;
    if (first == '^') {
      --m.set_address;
      continue;
    }
    if (prompt == ArgsStatus::malformed) {
      put_text(c.con, "?\n");
      continue;
    }
    if (prompt == ArgsStatus::none) {
      ++m.set_address;
      continue;
    }
    const uint16_t mask = line.arg_mask;
    for (size_t i = 0; i < line.arg_values.size() && (mask >> i) != 0; ++i) {
      if (mask & (1u << i)) buf_put(b, m.set_address, static_cast<uint8_t>(line.arg_values[i]));
      ++m.set_address;
    }
  }
}

}  // namespace zek
