#include "shell/commands/rom.h"

#include "board/check.h"
#include "buffer/store.h"
#include "files/checksums.h"
#include "platform/machine/machine.h"
#include "rom/catalogue.h"
#include "rom/doctor.h"
#include "rom/operations.h"
#include "rom/shape.h"
#include "rom/socket.h"
#include "shell/dialogue_report.h"
#include "shell/doctor_text.h"
#include "shell/shape_text.h"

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
void hint_refused_range(RomContext& c, RangeVerdict verdict, const RomRange& range) {
  const RomType& type = c.type;
  auto at = [](uint32_t a) { return static_cast<unsigned long>(a); };
  const uint32_t span = rom_span(type.size, range.split_mode);
  const uint32_t block = range.data_start & ~(span - 1);
  switch (verdict) {
    case RangeVerdict::accepted:
      return;
    case RangeVerdict::unknown_suffix:
      hint_after(c.hints, "the suffix names no split: /0 /1 (16-bit) or /A /B /C /D (32-bit)");
      return;
    case RangeVerdict::out_of_order:
      hint_after(c.hints, "the end %lX lies below the start %lX", at(range.data_end), at(range.data_start));
      return;
    case RangeVerdict::past_block:
      hint_after(c.hints, "%lX,%lX leaves the %s's block %lX-%lX", at(range.data_start), at(range.data_end), type.title,
                 at(block), at(block + span - 1));
      return;
    case RangeVerdict::past_buffer: {
      // The EMS units of 64 KB that would take the buffer past the range's end.
      const uint64_t units = ems_units_to_hold(uint64_t{range.data_end} + 1, c.buf.main_size());
      hint_after(c.hints, "the buffer ends at %lX, the range at %lX: start zek with /E%lu", at(c.buf.buffer_size() - 1),
                 at(range.data_end), static_cast<unsigned long>(units));
      return;
    }
  }
}

// The range line the loop has read, taken into the current data range and
// split mode; false when it is rejected. A rejected range still shows in the
// next title, as the values were stored before the check.
bool take_range(RomContext& c, const CommandInput& input) {
  RomRange range{.data_start = c.data_start, .data_end = c.data_end, .split_mode = c.split_mode};
  RangeVerdict verdict = take_rom_range(range, input.values.arg_suffix, input.values.arg_mask, input.at(0), input.at(1),
                                        c.type.size, c.buf.buffer_size());
  c.data_start = range.data_start;
  c.data_end = range.data_end;
  c.split_mode = range.split_mode;
  hint_refused_range(c, verdict, range);
  return verdict == RangeVerdict::accepted;
}

// A board that failed the start-up check answers nothing: what it would
// read is no chip's, and what it would write reaches none. The command ends
// with the check's error line, touching neither the buffer nor the board.
bool refuse_without_board(RomContext& c) {
  if (board_connected(c.board)) return false;
  show_not_connected(c.con);
  hint_after(c.hints, "no board answered the check at start-up; check it and start zek again");
  return true;
}

// After a W, V or Z that failed: the doctor's lines, after the count line;
// after a W that programmed slowly, the warning.
void hint_doctor(RomContext& c, RomOutcome outcome, const RomEvidence& evidence) {
  if (!c.hints.on || (outcome != RomOutcome::failed && outcome != RomOutcome::ok)) return;
  const RomType& type = c.type;
  for (const std::string& line : doctor_hint_lines(doctor_findings(evidence, type), type))
    hint_after(c.hints, "%s", line.c_str());
}

// The outcome, unless the buffer failed an access on the way: a copy that
// could not store, a verify or write that compared or wrote what the buffer
// never held, is no success.
CommandResult with_buffer(RomContext& c, BufFailureMark mark, RomOutcome outcome) {
  if (buf_failed_since(c.buf, mark) && outcome != RomOutcome::stopped) return CommandResult::ng;
  return command_result(outcome);
}

// The loop's lines on the console: timed when hints are on and the bench
// runs in real time.
DialogueRomReport rom_report(RomContext& c) {
  return DialogueRomReport(c.con, c.hints.on && c.board.machine != nullptr && c.board.machine->real_time());
}

RomJob job(RomContext& c, RomReport& report) {
  return RomJob{.board = c.board,
                .buf = c.buf,
                .report = report,
                .type = c.type,
                .range = {.data_start = c.data_start, .data_end = c.data_end, .split_mode = c.split_mode}};
}

// V or Z, with its hints: how many addresses failed (what names them, one
// or many), the first and the last, then the doctor's lines.
RomOutcome counted(RomContext& c, RomOutcome (*operation)(const RomJob&), const char* one, const char* many) {
  RomTally tally;
  RomEvidence evidence;
  DialogueRomReport report = rom_report(c);
  RomJob j = job(c, report);
  j.tally = &tally;
  j.evidence = &evidence;
  RomOutcome outcome = operation(j);
  if (tally.count != 0) hint_after(c.hints, "%s", tally_line(tally, tally.count == 1 ? one : many).c_str());
  hint_doctor(c, outcome, evidence);
  return outcome;
}

// After a Y that succeeded: the checksums of the ROM bytes it read, in ROM
// order (a split read's lane alone, as a file of that ROM would hold them),
// and when it read the whole ROM, the image's shape.
void hint_read(RomContext& c) {
  if (!c.hints.on) return;
  const std::vector<uint8_t> rom =
      rom_lane_bytes(c.buf, {.data_start = c.data_start, .data_end = c.data_end, .split_mode = c.split_mode});
  const Checksums sums = checksums_of(rom);
  hint_after(c.hints, "CRC32 %s, SHA-1 %s of the %lu %s read", crc32_text(sums.crc32).c_str(),
             sha1_text(sums.sha1).c_str(), static_cast<unsigned long>(rom.size()), rom.size() == 1 ? "byte" : "bytes");
  if (rom.size() != c.type.size) return;
  for (const std::string& line : shape_lines(image_shape(rom, c.type), c.type)) hint_after(c.hints, "%s", line.c_str());
}

}  // namespace

CommandResult copy_rom(RomContext& c, const CommandInput& input) {
  if (refuse_without_board(c)) return CommandResult::ng;
  if (!take_range(c, input)) return CommandResult::bad;
  BufFailureMark mark = buf_command_start(c.buf);
  DialogueRomReport report = rom_report(c);
  const CommandResult result = with_buffer(c, mark, rom_copy(job(c, report)));
  if (result == CommandResult::ok) hint_read(c);
  return result;
}

CommandResult verify_rom(RomContext& c, const CommandInput& input) {
  if (refuse_without_board(c)) return CommandResult::ng;
  if (!take_range(c, input)) return CommandResult::bad;
  BufFailureMark mark = buf_command_start(c.buf);
  return with_buffer(c, mark, counted(c, rom_verify, "byte differs", "bytes differ"));
}

CommandResult check_rom(RomContext& c, const CommandInput&) {
  // The loop has read the line: any text, or none, confirms.
  if (refuse_without_board(c)) return CommandResult::ng;
  return command_result(counted(c, rom_check, "byte is not blank", "bytes are not blank"));
}

CommandResult write_rom(RomContext& c, const CommandInput& input) {
  if (refuse_without_board(c)) return CommandResult::ng;
  if (!take_range(c, input)) return CommandResult::bad;
  BufFailureMark mark = buf_command_start(c.buf);
  RomEvidence evidence;
  DialogueRomReport report = rom_report(c);
  RomJob write = job(c, report);
  write.evidence = &evidence;
  RomOutcome outcome = rom_write(write, c.state);
  hint_doctor(c, outcome, evidence);
  return with_buffer(c, mark, outcome);
}

}  // namespace zek
