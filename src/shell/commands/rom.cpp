#include "shell/commands/rom.h"

#include "board/check.h"
#include "rom/operations.h"
#include "shell/zek.h"

namespace zek {

namespace {

CommandResult command_result(RomOutcome outcome) {
  switch (outcome) {
    case RomOutcome::ok: return CommandResult::ok;
    case RomOutcome::failed: return CommandResult::ng;
    case RomOutcome::stopped: return CommandResult::stopped;
    case RomOutcome::not_answering: return CommandResult::ng;
  }
  return CommandResult::ng;
}

// The range line the loop has read, taken into the current data range and
// split mode; false when it is rejected. A rejected range still shows in the
// next title, as the values were stored before the check.
bool take_range(Zek& z, const CommandInput& input) {
  ShellState& s = z.shell;
  RomRange range{.data_start = s.data_start, .data_end = s.data_end, .split_mode = s.split_mode};
  RangeVerdict verdict = take_rom_range(range, input.values.arg_suffix, input.values.arg_mask, input.at(0), input.at(1),
                                        z.rom.current().size, z.buf.buffer_size());
  s.data_start = range.data_start;
  s.data_end = range.data_end;
  s.split_mode = range.split_mode;
  return verdict == RangeVerdict::accepted;
}

// A board that failed the start-up check answers nothing: what it would
// read is no chip's, and what it would write reaches none. The command ends
// with the check's error line, touching neither the buffer nor the board.
bool refuse_without_board(Zek& z) {
  if (board_connected(z.board)) return false;
  board_report_not_connected(z.board);
  return true;
}

// The outcome, unless the buffer failed an access on the way: a copy that
// could not store, a verify or write that compared or wrote what the buffer
// never held, is no success.
CommandResult with_buffer(Zek& z, BufFailureMark mark, RomOutcome outcome) {
  if (buf_failed_since(z.buf, mark) && outcome != RomOutcome::stopped) return CommandResult::ng;
  return command_result(outcome);
}

RomJob job(Zek& z) {
  return RomJob{.board = z.board,
                .buf = z.buf,
                .con = z.con,
                .type = z.rom.current(),
                .range = {.data_start = z.shell.data_start, .data_end = z.shell.data_end, .split_mode = z.shell.split_mode}};
}

}  // namespace

CommandResult copy_rom(Zek& z, const CommandInput& input) {
  if (refuse_without_board(z)) return CommandResult::ng;
  if (!take_range(z, input)) return CommandResult::bad;
  BufFailureMark mark = buf_command_start(z.buf);
  return with_buffer(z, mark, rom_copy(job(z)));
}

CommandResult verify_rom(Zek& z, const CommandInput& input) {
  if (refuse_without_board(z)) return CommandResult::ng;
  if (!take_range(z, input)) return CommandResult::bad;
  BufFailureMark mark = buf_command_start(z.buf);
  return with_buffer(z, mark, rom_verify(job(z)));
}

CommandResult check_rom(Zek& z, const CommandInput&) {
  // A line of any text confirms; ESC cancels.
  EditedLine typed = input_line(z.con);
  if (typed.end == LineEnd::refused) return CommandResult::bad;
  if (typed.end == LineEnd::cancelled) return CommandResult::none;
  if (refuse_without_board(z)) return CommandResult::ng;
  return command_result(rom_check(job(z)));
}

CommandResult write_rom(Zek& z, const CommandInput& input) {
  if (refuse_without_board(z)) return CommandResult::ng;
  if (!take_range(z, input)) return CommandResult::bad;
  BufFailureMark mark = buf_command_start(z.buf);
  return with_buffer(z, mark, rom_write(job(z), z.rom_state));
}

}  // namespace zek
