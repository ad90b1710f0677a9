// The terminal's raw mode: no echo, no line buffering, no signal keys, so
// that every key (Ctrl-C and Ctrl-S too) reaches the console as a byte. The
// terminal's own modes come back on every way out: the console's end, a
// child program, the program's exit, a stop and an ending or fatal signal.
// The state is process-wide, so that the signal handlers reach it.
#pragma once

namespace zek {

// Saves the modes of the terminal on tty_fd and takes raw mode, which the
// process's exit gives back as well. False, with nothing changed, when the
// modes cannot be read. keep_output_processing leaves the terminal's output
// processing on: when the console's output goes elsewhere (zek | tee log),
// what other programs write to the terminal, lines that end in a line feed
// alone, still begins each line at its left edge.
bool enter_raw_mode(int tty_fd, bool keep_output_processing = false);
// Gives the terminal its own modes back, until resume_raw_mode (a child
// program has the terminal) or for good (an ending signal).
void leave_raw_mode();
void resume_raw_mode();
// The console is done with the terminal: its modes back, and no later
// signal takes raw mode again.
void release_raw_mode();

// For the signal handlers; each is safe inside one.
// True while the terminal is in raw mode.
bool raw_mode_active();
// True while raw mode belongs on the terminal: from enter_raw_mode to the
// end, except while a child program has it or after an ending signal.
bool raw_mode_wanted();
// The saved modes back, if raw mode is on; whether it is wanted stays.
void restore_terminal();
// Raw mode set (again) on the terminal; whether it is wanted stays.
void take_raw_mode();

}  // namespace zek
