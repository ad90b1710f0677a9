// The terminating signals (INT, TERM, HUP, QUIT) as long operations see
// them. The console records one when it arrives and acts on it at its next
// key poll; a loop that runs without polling a key (a load, a save, a buffer
// operation) asks here instead, at the cost of reading one flag.
#pragma once

namespace zek {

// True once a terminating signal has arrived.
bool end_signal_pending();
// Once a terminating signal has arrived, ends the program through its exit
// path (the exit handlers run) with 128 + the signal; otherwise returns.
void leave_if_signalled();
// While held (the board has something switched on), a second terminating
// signal does not end the process at once as it otherwise does: the exit
// path the first one started switches the board off first.
void hold_second_end_signal(bool hold);

}  // namespace zek
