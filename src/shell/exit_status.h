// The program's exit statuses, the dialogue's and the one-shot commands'
// alike; a terminating signal ends it with 128 + the signal instead.
#pragma once

namespace zek {

// Done: no command failed (also --help, --version and a one-shot usage).
inline constexpr int exit_done = 0;
// Start-up failed: a setting, option or argument refused, no memory, no
// port; a one-shot command refused before the board heard from it.
inline constexpr int exit_start_up_failed = 1;
// A command of a script, or a one-shot operation, failed.
inline constexpr int exit_commands_failed = 2;

}  // namespace zek
