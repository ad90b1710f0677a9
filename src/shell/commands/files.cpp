#include "shell/commands/files.h"

#include "files/files.h"
#include "shell/args.h"
#include "shell/zek.h"

namespace zek {

LoadResult load_current_file(Zek& z) {
  LoadResult r = load_file(z.buf, z.con, z.shell.file_name, static_cast<uint32_t>(z.shell.load_offset));
  if (r.range_set) {
    z.shell.data_start = r.first;
    z.shell.data_end = r.last;
  }
  return r;
}

CommandResult read_file(Zek& z, int16_t) {
  if (parse_read_args(z, z.con.line_buffer) < 0) return result_bad;
  // The load's own lines tell its outcome, but for storage the buffer could
  // not reach: that is no load at all.
  return load_current_file(z).buffer_failed ? result_ng : result_none;
}

CommandResult put_file(Zek& z, int16_t) {
  if (parse_put_args(z, z.con.line_buffer, z.buf.buffer_size()) < 0) return result_bad;
  const uint32_t start = static_cast<uint32_t>(z.shell.arg_values[0]);
  const uint32_t end = static_cast<uint32_t>(z.shell.arg_values[1]);
  switch (save_file(z.buf, z.con, z.shell.file_name, start, end).outcome) {
    case SaveOutcome::not_created: return result_none;
    case SaveOutcome::saved: return result_ok;
    case SaveOutcome::failed: return result_ng;
  }
  return result_ng;
}

}  // namespace zek
