#include "platform/console/terminal_signals.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <initializer_list>

#include "platform/console/end_signal.h"
#include "platform/console/raw_mode.h"

namespace zek {

namespace {

// The signals that end the program through its exit path.
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// INT, TERM, HUP, QUIT: the terminal comes back at once; the program
// notices the signal at its next key poll and leaves through its exit path,
// which also switches the socket off. A second signal ends the process
// immediately, unless the board has something switched on: then the exit
// path already under way switches it off first.
void on_end_signal(int sig) {
  leave_raw_mode();
  if (!record_end_signal(sig) && !second_end_signal_held()) _exit(128 + sig);
}

void on_stop_signal(int) {
  int saved_errno = errno;
  bool was_raw = raw_mode_active();
  restore_terminal();
  kill(getpid(), SIGSTOP);
  if (was_raw) take_raw_mode();
  errno = saved_errno;
}

// Also after a stop the program could not catch (SIGSTOP, SIGTTIN), during
// which the shell set the terminal back to line mode: raw mode is set again
// whether or not the program left it.
void on_continue_signal(int) {
  int saved_errno = errno;
  if (raw_mode_wanted()) take_raw_mode();
  errno = saved_errno;
}

void (*volatile fatal_fault_action)() = nullptr;

void on_fatal_signal(int sig) {
  restore_terminal();
  // Once only: a fault inside the action itself ends the process as it is.
  if (void (*action)() = fatal_fault_action) {
    fatal_fault_action = nullptr;
    action();
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

void install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

}  // namespace

void install_ending_signal_handlers() {
  signal(SIGPIPE, SIG_IGN);
  for (int sig : ending_signals) install(sig, on_end_signal, 0);
}

void install_fatal_signal_handlers() {
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) install(sig, on_fatal_signal, 0);
}

void set_fatal_fault_action(void (*action)()) { fatal_fault_action = action; }

void install_terminal_mode_handlers() {
  install(SIGTSTP, on_stop_signal, SA_RESTART);
  install(SIGCONT, on_continue_signal, SA_RESTART);
}

EndingSignalsHeld::EndingSignalsHeld() {
  sigset_t ending;
  sigemptyset(&ending);
  for (int sig : ending_signals) sigaddset(&ending, sig);
  sigprocmask(SIG_BLOCK, &ending, &before_);
  waiting_ = before_;
  for (int sig : ending_signals) sigdelset(&waiting_, sig);
}

EndingSignalsHeld::~EndingSignalsHeld() {
  int saved_errno = errno;
  sigprocmask(SIG_SETMASK, &before_, nullptr);
  errno = saved_errno;
}

int EndingSignalsHeld::poll(struct pollfd& pfd, int timeout_ms) const {
  if (end_signal_pending()) {
    errno = EINTR;
    return -1;
  }
  struct timespec limit {timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
  return ::ppoll(&pfd, 1, timeout_ms < 0 ? nullptr : &limit, &waiting_);
}

}  // namespace zek
