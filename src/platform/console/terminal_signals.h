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
// For a console on a terminal in raw mode: the stop, continue and fatal
// signals' handlers.
void install_terminal_mode_handlers();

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
