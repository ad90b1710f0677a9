#include "shell/commands/quit.h"

#include "shell/config.h"
#include "shell/exit_status.h"
#include "shell/zek.h"

namespace zek {

CommandResult quit_program(Zek& z, const CommandInput&) {
  put_text(z.con, " [S:save CFG] ");
  EditedLine typed = input_line(z.con);
  if (typed.end == LineEnd::refused) return CommandResult::bad;
  if (typed.end == LineEnd::cancelled) return CommandResult::none;
  if (typed.length == 0) program_exit(exit_done);
  const char* line = z.con.line_buffer;
  if ((line[0] == 'S' || line[0] == 's') && line[1] == '\0') {
    bool saved = save_config(z);
    report_ok_error(z.con, saved);
    if (saved) program_exit(exit_done);
    return CommandResult::stopped;
  }
  return CommandResult::bad;
}

}  // namespace zek
