// The terminating signals (INT, TERM, HUP, QUIT) as long operations see
// them: one flag, which the console's signal handlers set when one arrives.
// The console acts on it at its next key poll; a loop that runs without
// polling a key (a load, a save, a buffer operation) asks here instead, at
// the cost of reading one flag.
#pragma once

namespace zek {

// True once a terminating signal has arrived.
bool end_signal_pending();
// The first terminating signal, 0 before one has arrived.
int end_signal_number();
// Once a terminating signal has arrived, ends the program through its exit
// path (the exit handlers run) with 128 + the signal; otherwise returns.
void leave_if_signalled();
// While held (the board has something switched on), a second terminating
// signal does not end the process at once as it otherwise does: the exit
// path the first one started switches the board off first.
void hold_second_end_signal(bool hold);

// For the signal handler; each only reads or writes a sig_atomic_t, so both
// are safe inside it. Records the signal unless one came before it (the
// first one stays recorded): true for the first, false for any later one.
bool record_end_signal(int sig);
// True while a second terminating signal is held.
bool second_end_signal_held();

}  // namespace zek
