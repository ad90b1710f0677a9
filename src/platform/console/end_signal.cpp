/*
 * Keeps the first terminating signal in a flag that ordinary code polls, and turns it into the
 * exit code.
 */
#include "platform/console/end_signal.h"

#include <csignal>

#include "platform/dos/exit.h"

namespace zek {

namespace {

// The first terminating signal, 0 until one arrives.
volatile sig_atomic_t g_signal = 0;
volatile sig_atomic_t g_hold_second_signal = 0;

}  // namespace

bool end_signal_pending() { return g_signal != 0; }

int end_signal_number() { return g_signal; }

void leave_if_signalled() {
  if (g_signal != 0) program_exit(128 + g_signal);
}

void hold_second_end_signal(bool hold) { g_hold_second_signal = hold ? 1 : 0; }

bool record_end_signal(int sig) {
  // After INT (2), a later TERM (15) changes nothing, so leave_if_signalled still exits with 130.
  if (g_signal != 0) return false;
  g_signal = sig;
  return true;
}

bool second_end_signal_held() { return g_hold_second_signal != 0; }

}  // namespace zek
