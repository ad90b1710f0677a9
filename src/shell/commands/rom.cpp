#include "shell/commands/rom.h"

#include "rom/operations.h"
#include "shell/zek.h"

namespace zek {

namespace {

CommandResult command_result(RomOutcome outcome) {
  switch (outcome) {
    case RomOutcome::ok: return result_ok;
    case RomOutcome::failed: return result_ng;
    case RomOutcome::stopped: return result_break;
    case RomOutcome::not_answering: return result_ng;
  }
  return result_ng;
}

// The range line the loop has read, taken into the current data range and
// split mode; false when it is rejected. A rejected range still shows in the
// next title, as the values were stored before the check.
bool take_range(Zek& z) {
  ShellState& s = z.shell;
  RomRange range{.data_start = s.data_start, .data_end = s.data_end, .split_mode = s.split_mode};
  RangeVerdict verdict =
      take_rom_range(range, s.arg_suffix, s.arg_mask, static_cast<uint32_t>(s.arg_values[0]),
                     static_cast<uint32_t>(s.arg_values[1]), z.rom.current().size, z.buf.buffer_size());
  s.data_start = range.data_start;
  s.data_end = range.data_end;
  s.split_mode = range.split_mode;
  return verdict == RangeVerdict::accepted;
}

RomJob job(Zek& z) {
  return RomJob{.board = z.board,
                .buf = z.buf,
                .con = z.con,
                .type = z.rom.current(),
                .range = {.data_start = z.shell.data_start, .data_end = z.shell.data_end, .split_mode = z.shell.split_mode}};
}

}  // namespace

CommandResult copy_rom(Zek& z, int16_t) {
  if (!take_range(z)) return result_bad;
  return command_result(rom_copy(job(z)));
}

CommandResult verify_rom(Zek& z, int16_t) {
  if (!take_range(z)) return result_bad;
  return command_result(rom_verify(job(z)));
}

CommandResult check_rom(Zek& z, int16_t) {
  // A line of any text confirms; ESC cancels.
  if (input_line(z.con) < 0) return result_none;
  return command_result(rom_check(job(z)));
}

CommandResult write_rom(Zek& z, int16_t) {
  if (!take_range(z)) return result_bad;
  return command_result(rom_write(job(z), z.rom_state));
}

}  // namespace zek
