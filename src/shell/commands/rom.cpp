#include "shell/commands/rom.h"

#include "board/check.h"
#include "platform/machine/machine.h"
#include "rom/doctor.h"
#include "rom/operations.h"
#include "shell/dialogue_report.h"
#include "shell/menu.h"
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

// Why a range line was refused, for the hint after its "????".
void hint_refused_range(Zek& z, RangeVerdict verdict, const RomRange& range) {
  const RomType& type = z.rom.current();
  auto at = [](uint32_t a) { return static_cast<unsigned long>(a); };
  const uint32_t span = rom_span(type.size, range.split_mode);
  const uint32_t block = range.data_start & ~(span - 1);
  switch (verdict) {
    case RangeVerdict::accepted:
      return;
    case RangeVerdict::unknown_suffix:
      hint_after(z, "the suffix names no split: /0 /1 (16-bit) or /A /B /C /D (32-bit)");
      return;
    case RangeVerdict::out_of_order:
      hint_after(z, "the end %lX lies below the start %lX", at(range.data_end), at(range.data_start));
      return;
    case RangeVerdict::past_block:
      hint_after(z, "%lX,%lX leaves the %s's block %lX-%lX", at(range.data_start), at(range.data_end), type.title,
                 at(block), at(block + span - 1));
      return;
    case RangeVerdict::past_buffer: {
      // The EMS units of 64 KB that would take the buffer past the range's end.
      const uint64_t units = ems_units_to_hold(uint64_t{range.data_end} + 1, z.buf.main_size());
      hint_after(z, "the buffer ends at %lX, the range at %lX: start zek with /E%lu", at(z.buf.buffer_size() - 1),
                 at(range.data_end), static_cast<unsigned long>(units));
      return;
    }
  }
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
  hint_refused_range(z, verdict, range);
  return verdict == RangeVerdict::accepted;
}

// A board that failed the start-up check answers nothing: what it would
// read is no chip's, and what it would write reaches none. The command ends
// with the check's error line, touching neither the buffer nor the board.
bool refuse_without_board(Zek& z) {
  if (board_connected(z.board)) return false;
  show_not_connected(z.con);
  hint_after(z, "no board answered the check at start-up; check it and start zek again");
  return true;
}

// After a W, V or Z that failed: the doctor's lines, after the count line.
void hint_doctor(Zek& z, RomOutcome outcome, const RomEvidence& evidence) {
  if (!z.con.hints || outcome != RomOutcome::failed) return;
  for (const std::string& line : doctor_lines(evidence, z.rom.current())) hint_after(z, "%s", line.c_str());
}

// The outcome, unless the buffer failed an access on the way: a copy that
// could not store, a verify or write that compared or wrote what the buffer
// never held, is no success.
CommandResult with_buffer(Zek& z, BufFailureMark mark, RomOutcome outcome) {
  if (buf_failed_since(z.buf, mark) && outcome != RomOutcome::stopped) return CommandResult::ng;
  return command_result(outcome);
}

// The loop's lines on the console: timed when hints are on and the bench
// runs in real time.
DialogueRomReport rom_report(Zek& z) {
  return DialogueRomReport(z.con, z.con.hints && z.board.machine != nullptr && z.board.machine->real_time());
}

RomJob job(Zek& z, RomReport& report) {
  return RomJob{.board = z.board,
                .buf = z.buf,
                .report = report,
                .type = z.rom.current(),
                .range = {.data_start = z.shell.data_start, .data_end = z.shell.data_end, .split_mode = z.shell.split_mode}};
}

// V or Z, with its hints: how many addresses failed (what names them, one
// or many), the first and the last, then the doctor's lines.
RomOutcome counted(Zek& z, RomOutcome (*operation)(const RomJob&), const char* one, const char* many) {
  RomTally tally;
  RomEvidence evidence;
  DialogueRomReport report = rom_report(z);
  RomJob j = job(z, report);
  j.tally = &tally;
  j.evidence = &evidence;
  RomOutcome outcome = operation(j);
  if (tally.count != 0) hint_after(z, "%s", tally_line(tally, tally.count == 1 ? one : many).c_str());
  hint_doctor(z, outcome, evidence);
  return outcome;
}

}  // namespace

CommandResult copy_rom(Zek& z, const CommandInput& input) {
  if (refuse_without_board(z)) return CommandResult::ng;
  if (!take_range(z, input)) return CommandResult::bad;
  BufFailureMark mark = buf_command_start(z.buf);
  DialogueRomReport report = rom_report(z);
  return with_buffer(z, mark, rom_copy(job(z, report)));
}

CommandResult verify_rom(Zek& z, const CommandInput& input) {
  if (refuse_without_board(z)) return CommandResult::ng;
  if (!take_range(z, input)) return CommandResult::bad;
  BufFailureMark mark = buf_command_start(z.buf);
  return with_buffer(z, mark, counted(z, rom_verify, "byte differs", "bytes differ"));
}

CommandResult check_rom(Zek& z, const CommandInput&) {
  // A line of any text confirms; ESC cancels.
  EditedLine typed = input_line(z.con);
  if (typed.end == LineEnd::refused) return CommandResult::bad;
  if (typed.end == LineEnd::cancelled) return CommandResult::none;
  if (refuse_without_board(z)) return CommandResult::ng;
  return command_result(counted(z, rom_check, "byte is not blank", "bytes are not blank"));
}

CommandResult write_rom(Zek& z, const CommandInput& input) {
  if (refuse_without_board(z)) return CommandResult::ng;
  if (!take_range(z, input)) return CommandResult::bad;
  BufFailureMark mark = buf_command_start(z.buf);
  RomEvidence evidence;
  DialogueRomReport report = rom_report(z);
  RomJob write = job(z, report);
  write.evidence = &evidence;
  RomOutcome outcome = rom_write(write, z.rom_state);
  hint_doctor(z, outcome, evidence);
  return with_buffer(z, mark, outcome);
}

}  // namespace zek
