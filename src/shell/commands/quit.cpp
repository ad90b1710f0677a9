#include "shell/commands/quit.h"

#include "platform/console/console.h"
#include "platform/dos/exit.h"

namespace zek {

CommandResult quit_program(ConfigContext& c, const CommandInput&) {
  put_text(c.con, " [S:save CFG] ");
  EditedLine typed = input_line(c.con);
  if (typed.end == LineEnd::refused) return CommandResult::bad;
  if (typed.end == LineEnd::cancelled) return CommandResult::none;
  if (typed.length == 0) program_exit(0);
  const char* line = c.con.line_buffer;
  if ((line[0] == 'S' || line[0] == 's') && line[1] == '\0') {
    bool saved = save_config(c);
    report_ok_error(c.con, saved);
    if (saved) program_exit(0);
    return CommandResult::stopped;
  }
  return CommandResult::bad;
}

}  // namespace zek
