#include "shell/commands/file_commands.h"

#include "buffer/store.h"
#include "files/files.h"
#include "rom/catalogue.h"
#include "shell/dialogue_report.h"

namespace zek {

bool take_read_line(FileContext& c, std::string_view text) {
  ReadArgs args = parse_read_args(c.rom, text);
  if (args.file_name) c.file_name = *args.file_name;
  c.load_offset = args.load_offset;
  if (args.rom_type) c.rom.current_rom_type = *args.rom_type;
  return args.taken;
}

std::optional<PutRange> take_put_line(FileContext& c, std::string_view text) {
  PutArgs args = parse_put_args(text, c.buf.buffer_size());
  if (args.file_name) c.file_name = *args.file_name;
  return args.range;
}

LoadResult load_current_file(FileContext& c, FileReport& report) {
  LoadResult r = load_file(c.buf, report, c.file_name, static_cast<uint32_t>(c.load_offset));
  if (r.range_set) {
    c.data_start = r.first;
    c.data_end = r.last;
    c.range_loaded = true;
  }
  return r;
}

CommandResult read_file(FileContext& c, const CommandInput& input) {
  if (!take_read_line(c, input.text)) return CommandResult::bad;
  // The load's own lines tell its outcome; one that failed (its error line
  // shown) is a failed command, so that a script does not go on to program
  // a chip from a buffer the file never filled.
  DialogueFileReport screen(c.con);
  return load_current_file(c, screen).outcome == LoadOutcome::loaded ? CommandResult::none : CommandResult::ng;
}

CommandResult put_file(FileContext& c, const CommandInput& input) {
  std::optional<PutRange> range = take_put_line(c, input.text);
  if (!range) return CommandResult::bad;
  DialogueFileReport screen(c.con);
  switch (save_file(c.buf, screen, c.file_name, range->start, range->end).outcome) {
    case SaveOutcome::not_created: return CommandResult::ng;  // the name cannot be saved to: no file at all
    case SaveOutcome::saved: return CommandResult::ok;
    case SaveOutcome::failed: return CommandResult::ng;
  }
  return CommandResult::ng;
}

}  // namespace zek
