/*
 * Ends the program on an empty line, or on S once the settings are saved.
 */
#include "shell/commands/quit.h"

#include "platform/console/console.h"
#include "platform/dos/exit.h"
#include "shell/exit_status.h"

namespace zek {

void show_quit_choices(ConfigContext& c) { put_text(c.con, " [S:save CFG] "); }

CommandResult quit_program(ConfigContext& c, const CommandInput& input) {
  if (input.text.empty()) program_exit(exit_done);
  if (input.text == "S" || input.text == "s") {
    bool saved = save_config(c);
    report_ok_error(c.con, saved);
    if (saved) program_exit(exit_done);
    // A failed save keeps the program running, and a script counts this result as a failure.
    return CommandResult::stopped;
  }
  return CommandResult::bad;
}

}  // namespace zek
