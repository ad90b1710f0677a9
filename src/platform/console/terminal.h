// The console on Linux: standard input and standard output. On a terminal,
// raw mode (no echo, no line buffering, no signal keys) from construction to
// destruction, and on every other way out; output transcoded from CP932 to
// UTF-8 unless the console speaks CP932; typed UTF-8 keys turned into CP932.
// The device reads the input and waits for it; the parts it is made of are
// the ending signals (terminal_signals.h, end_signal.h), raw mode
// (raw_mode.h), the display (display.h) and the framing of keys
// (key_decoder.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/console/console_device.h"
#include "platform/console/console_encoding.h"
#include "platform/console/display.h"
#include "platform/console/key_decoder.h"

namespace zek {

class TerminalDevice final : public ConsoleDevice {
 public:
  // The output's form: as asked (ZEK_OUTPUT), or by default lines when the
  // output is not a terminal, else raw.
  TerminalDevice(int in_fd, int out_fd, ConsoleEncoding encoding, std::optional<OutputForm> form = std::nullopt);
  ~TerminalDevice() override;
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;

  void write(const char* bytes, size_t count) override { display_.write(bytes, count); }
  void flush() override { display_.flush(); }
  int poll_key() override;
  int wait_key() override;
  bool input_ended() override;
  bool scripted() const override { return !in_is_terminal_; }
  void poll_without_key() override;
  // The terminal's width when the output is one, else 80.
  size_t columns() const override { return output_columns(out_fd_); }
  const std::string& last_refused() const override { return keys_.last_refused(); }

  // Leaves raw mode for a child program, and takes it again after.
  void suspend() override;
  void resume() override;

  // How long the rest of a special key's sequence is waited for once its
  // start has come: an ESC with nothing after it for so long is the ESC key.
  int sequence_rest_ms = 30;

 private:
  // Reads what is there (waiting up to timeout_ms, -1 for ever) and decodes
  // it. Returns false once the input has ended.
  bool fill(int timeout_ms);
  // Takes in what has arrived, without waiting, while no key is decoded; at
  // most once a millisecond while nothing comes.
  void poll_input();
  // Decodes what was read; a special key cut off by the end of it waits
  // briefly for its rest while more may follow.
  void decode_input(bool more_may_follow);

  int in_fd_;
  int out_fd_;
  bool in_is_terminal_;
  bool eof_ = false;
  Display display_;
  KeyDecoder keys_;
  std::chrono::steady_clock::time_point last_empty_poll_{};
};

}  // namespace zek
