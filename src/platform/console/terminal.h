// The console on Linux: standard input and standard output. On a terminal,
// raw mode (no echo, no line buffering, no signal keys) from construction to
// destruction, and on every other way out; output transcoded from CP932 to
// UTF-8 unless the console speaks CP932; typed UTF-8 keys turned into CP932.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>

#include "platform/console/console_device.h"

namespace zek {

enum class ConsoleEncoding { utf8, cp932 };

// The setting (utf-8 or cp932, null when not set) chooses; without one a
// CP932 or Shift-JIS locale gives cp932 and anything else utf8. Returns false
// for a value it does not know.
bool console_encoding_from(const char* setting, ConsoleEncoding& encoding);

class TerminalDevice final : public ConsoleDevice {
 public:
  TerminalDevice(int in_fd, int out_fd, ConsoleEncoding encoding);
  ~TerminalDevice() override;
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;

  void write(const char* bytes, size_t count) override;
  void flush() override;
  int poll_key() override;
  int wait_key() override;
  bool input_ended() override;
  bool scripted() const override { return !in_is_terminal_; }
  void poll_without_key() override;

  // Leaves raw mode for a child program, and takes it again after.
  void suspend() override;
  void resume() override;

 private:
  // Reads what is there (waiting up to timeout_ms, -1 for ever) into keys_.
  // Returns false once the input has ended.
  bool fill(int timeout_ms);
  // Takes in what has arrived, without waiting, while no key is decoded; at
  // most once a millisecond while nothing comes.
  void poll_input();
  void decode_input(bool more_may_follow);
  void emit_output(const char* bytes, size_t count);

  int in_fd_;
  int out_fd_;
  ConsoleEncoding encoding_;
  bool in_is_terminal_;
  bool eof_ = false;
  std::string raw_in_;      // bytes read but not yet decoded into keys
  std::deque<uint8_t> keys_;
  std::string out_;         // CP932 bytes not yet written
  std::string converted_;
  std::chrono::steady_clock::time_point last_empty_poll_{};
};

}  // namespace zek
