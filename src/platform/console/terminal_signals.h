// The signals the console handles. The ending ones (INT, TERM, HUP, QUIT)
// give the terminal its line mode back at once and are recorded for the
// program to leave through its exit path; a stop, a continue and a fatal
// signal keep the terminal's mode right around them. While the console
// waits for input and reads it, the ending signals are held back outside
// the wait itself.
#pragma once

#include <poll.h>
#include <signal.h>

namespace zek {

// For every console: output to a closed pipe is dropped where it is written
// (SIGPIPE ignored), and the ending signals get their handler.
void install_ending_signal_handlers();
// For every console: the fatal signals' handler (SEGV, BUS, FPE, ILL, ABRT),
// which restores the terminal, runs the fault action and ends the process
// by the same signal.
void install_fatal_signal_handlers();
// For a console on a terminal in raw mode: the stop and continue signals'
// handlers.
void install_terminal_mode_handlers();
// What a fault of the program does before the process ends: the board's
// safe switch-off, set once the board is up (null for none). It runs once,
// from the signal's handler, on a program whose state may be damaged, so it
// does as little as it can.
void set_fatal_fault_action(void (*action)());

// The ending signals held back while the console waits for input and reads
// it. Their handler puts the terminal back into line mode, throwing away
// what was typed: one that came between a poll that saw a key and the read
// of it would leave the read waiting for a whole line, and one that came
// between the last look at the flag and the wait would leave the wait until
// the next key. Held back, a signal is let in only inside the wait (ppoll
// with `waiting`), or once the read is done.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

  // poll() of one descriptor that an ending signal cuts short (-1, EINTR),
  // also one that came before it began.
  int poll(struct pollfd& pfd, int timeout_ms) const;

 private:
  sigset_t before_;
  sigset_t waiting_;
};

}  // namespace zek
