#include "shell/commands/file_commands.h"

#include "files/files.h"
#include "shell/args.h"
#include "shell/dialogue_report.h"
#include "shell/zek.h"

namespace zek {

LoadResult load_current_file(Zek& z, FileReport& report) {
  LoadResult r = load_file(z.buf, report, z.shell.file_name, static_cast<uint32_t>(z.shell.load_offset));
  if (r.range_set) {
    z.shell.data_start = r.first;
    z.shell.data_end = r.last;
  }
  return r;
}

LoadResult load_current_file(Zek& z) {
  DialogueFileReport screen(z.con);
  return load_current_file(z, screen);
}

CommandResult read_file(Zek& z, const CommandInput& input) {
  if (!parse_read_args(z, input.text)) return CommandResult::bad;
  // The load's own lines tell its outcome; one that failed (its error line
  // shown) is a failed command, so that a script does not go on to program
  // a chip from a buffer the file never filled.
  return load_current_file(z).outcome == LoadOutcome::loaded ? CommandResult::none : CommandResult::ng;
}

CommandResult put_file(Zek& z, const CommandInput& input) {
  std::optional<PutRange> range = parse_put_args(z, input.text, z.buf.buffer_size());
  if (!range) return CommandResult::bad;
  DialogueFileReport screen(z.con);
  switch (save_file(z.buf, screen, z.shell.file_name, range->start, range->end).outcome) {
    case SaveOutcome::not_created: return CommandResult::ng;  // the name cannot be saved to: no file at all
    case SaveOutcome::saved: return CommandResult::ok;
    case SaveOutcome::failed: return CommandResult::ng;
  }
  return CommandResult::ng;
}

}  // namespace zek
