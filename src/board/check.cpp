#include "board/check.h"

#include "board/protocol.h"
#include "board/board_report.h"
#include "platform/machine/machine.h"

namespace zek {

namespace {

// Counts the reads that still find the status bit at `level`, up to the limit.
int16_t count_reads_at(Board& b, bool level) {
  int16_t n = 0;
  while (n < check_read_limit && status_bit(b) == level) ++n;
  return n;
}

// The selection on the data lines, given time to settle, then one status read.
bool status_for(Board& b, uint8_t selection, int16_t settle = check_settle) {
  b.machine->out(b.port_data, selection);
  io_settle(b, settle);
  return status_bit(b);
}

// Presence: the bit reads clear for 0xE0 and set for 0xF0.
bool present(Board& b, int16_t settle) {
  bool clear = !status_for(b, sel::always_clear, settle);
  bool set = status_for(b, sel::strobe_loop, settle);
  return clear && set;
}

}  // namespace

int16_t board_check(Board& b) {
  // Presence: both selections are always tried.
  bool failed = !present(b, check_settle);

  // Strobe timing, with 0xF0 left on the lines: interrupts stay enabled here.
  int32_t total = 0;
  int16_t cycles = 0;
  while (!failed && cycles < check_cycles) {
    strobe_on(b);
    b.trace.record(sel::strobe_loop);
    int16_t on_count = count_reads_at(b, true);
    io_settle(b, check_settle);
    if (on_count == check_read_limit) {
      failed = true;
      break;
    }
    strobe_off(b);
    int16_t off_count = count_reads_at(b, false);
    io_settle(b, check_settle);
    if (off_count == check_read_limit) {
      failed = true;
      break;
    }
    total += on_count + off_count;
    ++cycles;
  }
  if (failed) {
    b.host_kind = HostKind::unknown;
    total = 1;
    cycles = 1;
  }
  int16_t loops = static_cast<int16_t>(total / (2 * cycles));
  if (loops == 0) loops = 1;
  if (b.report != nullptr) b.report->checked(loops, !failed);
  return loops;
}

bool board_connected(const Board& b) { return b.host_kind != HostKind::unknown; }

bool board_still_answers(Board& b) {
  if (present(b, static_cast<int16_t>(b.strobe_loops * presence_settle_factor))) return true;
  b.not_answering = true;
  return false;
}

}  // namespace zek
