/*
 * Swaps the terminal between its saved modes and raw ones. Two flags shared with the signal
 * handlers tell apart what is set now and what should be set. enter_raw_mode must come first, as
 * it fills both sets of modes; after release_raw_mode the descriptor is gone and resuming sets
 * nothing.
 */
#include "platform/console/raw_mode.h"

#include <termios.h>

#include <csignal>
#include <cstdlib>

namespace zek {

namespace {

struct termios g_saved;
struct termios g_raw;
int g_tty_fd = -1;
volatile sig_atomic_t g_raw_active = 0;
volatile sig_atomic_t g_raw_wanted = 0;

}  // namespace

bool raw_mode_active() { return g_raw_active != 0; }

bool raw_mode_wanted() { return g_raw_wanted != 0; }

void restore_terminal() {
  if (g_raw_active) {
    tcsetattr(g_tty_fd, TCSAFLUSH, &g_saved);
    g_raw_active = 0;
  }
}

void take_raw_mode() {
  // TCSANOW: keys typed before the program was ready stay typed ahead.
  if (g_tty_fd >= 0 && tcsetattr(g_tty_fd, TCSANOW, &g_raw) == 0) g_raw_active = 1;
}

bool enter_raw_mode(int tty_fd, bool keep_output_processing) {
  if (tcgetattr(tty_fd, &g_saved) != 0) return false;
  g_raw = g_saved;
  g_raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
  if (!keep_output_processing) g_raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  g_raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  g_raw.c_cflag |= CS8;
  g_raw.c_cc[VMIN] = 1;
  g_raw.c_cc[VTIME] = 0;
  // Set only after g_raw is filled, since take_raw_mode goes by this descriptor.
  g_tty_fd = tty_fd;
  g_raw_wanted = 1;
  take_raw_mode();
  std::atexit(restore_terminal);
  return true;
}

void leave_raw_mode() {
  // Cleared before the modes go back, so a continue signal arriving in between does not take raw
  // mode again.
  g_raw_wanted = 0;
  restore_terminal();
}

void resume_raw_mode() {
  g_raw_wanted = 1;
  take_raw_mode();
}

void release_raw_mode() {
  leave_raw_mode();
  g_tty_fd = -1;
}

}  // namespace zek
