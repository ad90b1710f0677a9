#include "rom/operations.h"

#include "board/check.h"
#include "board/protocol.h"
#include "platform/console/end_signal.h"

namespace zek {

namespace {

// The end of a loop: the socket powered off, and the outcome, unless a wait
// was given up on the way, in the loop or in the power-off.
RomOutcome finish(const RomJob& job, PoweredSocket& socket, RomOutcome outcome) {
  socket.power_off();
  if (!job.board.not_answering) return outcome;
  board_report_not_answering(job.board);
  return RomOutcome::not_answering;
}

// A power-up that stopped short: the board no longer answers, or a signal
// ends the program (the socket is powered off as the exit unwinds).
RomOutcome not_powered(const RomJob& job, PoweredSocket& socket) {
  leave_if_signalled();
  return finish(job, socket, RomOutcome::not_answering);
}

// The loops poll the keyboard once per address; a key is taken and dropped.
bool key_stops(Console& con) {
  if (!key_ready(con)) return false;
  read_key(con);
  return true;
}

// Y, V and Z never wait on the board's timer, so at every 4096th address
// they look whether the board still answers; one that does not ends the
// loop there instead of reading on from nothing.
bool board_lost_at(const RomJob& job, uint32_t address, uint32_t first) {
  return (address & 0xFFF) == 0 && address != first && !board_still_answers(job.board);
}

// The end of a range or of the ROM: the last address, and a space for the
// command loop's message to follow on the same line.
void show_end(Console& con, uint32_t address, SplitMode mode) {
  show_progress(con, address, ProgressKind::always, mode);
  put_text(con, " ");
}

// Y and V: every buffer address of the range in turn, the lane addresses
// matched with the ROM's bytes in order; compare gets each one.
template <typename Compare>
RomOutcome read_range(const RomJob& job, Compare compare) {
  const SplitMode mode = job.range.split_mode;
  uint32_t a = job.range.data_start;
  show_progress(job.con, a, ProgressKind::always, mode);
  PoweredSocket socket(job.board, job.type, SocketPower::read);
  if (!socket.powered()) return not_powered(job, socket);
  board_set_address(job.board, rom_start_address(a, job.type.size, mode));
  RomOutcome outcome = RomOutcome::ok;
  for (;;) {
    show_progress(job.con, a, ProgressKind::every_4096, mode);
    if (board_lost_at(job, a, job.range.data_start)) return finish(job, socket, RomOutcome::not_answering);
    if (in_lane(a, mode)) {
      if (!compare(a, rom_read_byte(job.board, job.type))) outcome = RomOutcome::failed;
      board_next_address(job.board);
    }
    if (a >= job.range.data_end) {
      show_end(job.con, a, mode);
      return finish(job, socket, outcome);
    }
    ++a;
    if (key_stops(job.con)) return finish(job, socket, RomOutcome::stopped);
  }
}

}  // namespace

RomOutcome rom_copy(const RomJob& job) {
  return read_range(job, [&job](uint32_t a, uint8_t rom_byte) {
    buf_put(job.buf, a, rom_byte);
    return true;
  });
}

RomOutcome rom_verify(const RomJob& job) {
  return read_range(job, [&job](uint32_t a, uint8_t rom_byte) {
    uint8_t wanted = buf_get(job.buf, a);
    if (rom_byte == wanted) return true;
    print_mismatch(job.con, a, wanted, rom_byte);
    return false;
  });
}

RomOutcome rom_check(const RomJob& job) {
  const SplitMode mode = job.range.split_mode;
  const uint32_t last = job.type.size - 1;
  show_progress(job.con, 0, ProgressKind::always, mode);
  PoweredSocket socket(job.board, job.type, SocketPower::read);
  if (!socket.powered()) return not_powered(job, socket);
  board_set_address(job.board, 0);
  RomOutcome outcome = RomOutcome::ok;
  for (uint32_t a = 0;; ++a) {
    show_progress(job.con, a, ProgressKind::every_4096, mode);
    if (board_lost_at(job, a, 0)) return finish(job, socket, RomOutcome::not_answering);
    uint8_t byte = rom_read_byte(job.board, job.type);
    if (byte != 0xFF) {
      print_not_blank(job.con, a, byte);
      outcome = RomOutcome::failed;
    }
    board_next_address(job.board);
    if (a >= last) {
      show_end(job.con, a, mode);
      return finish(job, socket, outcome);
    }
    if (key_stops(job.con)) return finish(job, socket, RomOutcome::stopped);
  }
}

RomOutcome rom_write(const RomJob& job, RomState& state) {
  const SplitMode mode = job.range.split_mode;
  uint32_t a = job.range.data_start;
  show_progress(job.con, a, ProgressKind::always, mode);
  state.max_pulses = 0;
  PoweredSocket socket(job.board, job.type, SocketPower::program);
  if (!socket.powered()) return not_powered(job, socket);
  board_set_address(job.board, rom_start_address(a, job.type.size, mode));
  for (;;) {
    show_progress(job.con, a, ProgressKind::write, mode);
    if (in_lane(a, mode)) {
      uint8_t wanted = buf_get(job.buf, a);
      uint8_t present = rom_verify_read(job.board, job.type);
      // Programming only clears bits: a 1 wanted over a 0 needs an erase.
      if ((wanted & ~present) != 0) {
        show_progress(job.con, a, ProgressKind::always, mode);
        put_text(job.con, " - no erase. ");
        return finish(job, socket, RomOutcome::failed);
      }
      if (present != wanted) {
        ProgramResult programmed = rom_program_byte(job.board, job.type, state, wanted);
        // The first pulse whose wait was given up ends the write.
        if (programmed.wait == TimerWait::given_up) return finish(job, socket, RomOutcome::not_answering);
        leave_if_signalled();
        if (programmed.back != wanted) {
          print_mismatch(job.con, a, wanted, programmed.back);
          return finish(job, socket, RomOutcome::failed);
        }
      }
      board_next_address(job.board);
    }
    if (a >= job.range.data_end) {
      show_progress(job.con, a, ProgressKind::always, mode);
      print_fmt(job.con, " (max %d pulse) ", state.max_pulses);
      return finish(job, socket, RomOutcome::ok);
    }
    ++a;
    if (key_stops(job.con)) return finish(job, socket, RomOutcome::stopped);
  }
}

}  // namespace zek
