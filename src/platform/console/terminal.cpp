#include "platform/console/terminal.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console/end_signal.h"
#include "platform/console/raw_mode.h"
#include "platform/console/terminal_signals.h"

namespace zek {

TerminalDevice::TerminalDevice(int in_fd, int out_fd, ConsoleEncoding encoding, std::optional<OutputForm> form)
    : in_fd_(in_fd),
      out_fd_(out_fd),
      in_is_terminal_(isatty(in_fd) == 1),
      display_(out_fd, encoding, form.value_or(isatty(out_fd) == 1 ? OutputForm::raw : OutputForm::lines)),
      keys_(in_is_terminal_, encoding) {
  install_ending_signal_handlers();
  install_fatal_signal_handlers();
  // Keys from a terminal, output to a pipe (zek | tee log): the terminal
  // shows what the pipe's reader writes to it, lines ending in a line feed,
  // so its output processing stays on; the keys' echo reaches it through
  // the pipe, written out at every wait for a key.
  const bool output_elsewhere = isatty(out_fd) != 1;
  if (in_is_terminal_ && enter_raw_mode(in_fd, output_elsewhere)) install_terminal_mode_handlers();
}

TerminalDevice::~TerminalDevice() {
  display_.finish();
  release_raw_mode();
}

void TerminalDevice::suspend() {
  display_.flush_waiting();  // the child's output follows what was shown
  leave_raw_mode();
}

void TerminalDevice::resume() {
  if (!in_is_terminal_) return;
  resume_raw_mode();
}

bool TerminalDevice::fill(int timeout_ms) {
  if (eof_) return false;
  int r = 0;
  {
    EndingSignalsHeld held;
    struct pollfd pfd {in_fd_, POLLIN, 0};
    r = held.poll(pfd, timeout_ms);
    if (r > 0 && (pfd.revents & POLLNVAL)) {
      eof_ = true;
    } else if (r > 0) {
      char buf[4096];
      ssize_t n = ::read(in_fd_, buf, sizeof buf);
      if (n > 0) {
        keys_.add_bytes(buf, static_cast<size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        eof_ = true;
      }
    }
  }
  // A signal held back during the read has come in by now.
  leave_if_signalled();
  if (r <= 0) return true;
  decode_input(!eof_);
  return !eof_;
}

void TerminalDevice::decode_input(bool more_may_follow) {
  while (keys_.decode(more_may_follow) == DecodeEnd::cut_sequence) {
    struct pollfd pfd {in_fd_, POLLIN, 0};
    if (EndingSignalsHeld().poll(pfd, sequence_rest_ms) > 0) return;  // the rest comes with the next read
    keys_.take_cut_sequence();
  }
}

void TerminalDevice::poll_input() {
  if (keys_.has_key()) return;
  if (eof_) {
    if (keys_.has_bytes()) decode_input(false);
    return;
  }
  // An empty poll costs a system call; long operations poll once per unit of
  // work, so empty polls are spaced out to one a millisecond.
  auto now = std::chrono::steady_clock::now();
  if (now - last_empty_poll_ < std::chrono::milliseconds(1)) return;
  flush();
  fill(0);
  if (!keys_.has_key()) last_empty_poll_ = now;
}

int TerminalDevice::poll_key() {
  leave_if_signalled();
  poll_input();
  return keys_.next_key();
}

void TerminalDevice::poll_without_key() {
  leave_if_signalled();
  // The output is shown as often as a key poll would show it.
  auto now = std::chrono::steady_clock::now();
  if (now - last_empty_poll_ < std::chrono::milliseconds(1)) return;
  flush();
  last_empty_poll_ = now;
}

int TerminalDevice::wait_key() {
  display_.flush_waiting();
  for (;;) {
    leave_if_signalled();
    if (keys_.has_key()) return keys_.next_key();
    if (eof_) {
      if (keys_.has_bytes()) {
        decode_input(false);
        continue;
      }
      return -1;
    }
    fill(-1);
  }
}

bool TerminalDevice::input_ended() {
  poll_input();
  return !keys_.has_key() && eof_ && !keys_.has_bytes();
}

}  // namespace zek
