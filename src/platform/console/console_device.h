// The console device: a sink for display bytes and a source of key bytes,
// both CP932. The terminal is one; a script of keys is another (tests).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "platform/console/wrap.h"

namespace zek {

// What a device gives for a key it cannot pass on as it was typed: a
// character with no CP932 form, or bytes that are no character at all. The
// line editor refuses it with a bell, so a line never holds other text than
// was typed.
inline constexpr uint8_t key_refused = 0x07;

// What a device gives for a special key of a terminal (an arrow, a function
// or an editing key), whose escape sequence it has taken whole: a key that
// no prompt and no line takes, but that stops a loop which any key stops.
inline constexpr int key_special = 0x100;

class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;
  // Display bytes, buffered; they appear at the next flush at the latest.
  virtual void write(const char* bytes, size_t count) = 0;
  virtual void flush() = 0;
  // The next key byte without waiting, or -1 when none is ready.
  virtual int poll_key() = 0;
  // The next key byte, waiting as long as needed; -1 at the end of input.
  virtual int wait_key() = 0;
  // True once the input has ended and every key before the end was taken.
  virtual bool input_ended() = 0;
  // True when the keys come from a script (standard input that is not a
  // terminal) rather than from a keyboard: every key then belongs to a
  // prompt, a line or a confirmation, and none to a poll by which a key
  // interrupts a running command.
  virtual bool scripted() const { return false; }
  // Such a poll on a script, which takes no key: the output so far is shown
  // and a signal that ends the program is noticed, as at any key poll.
  virtual void poll_without_key() {}
  // A child program takes over the console (and the terminal its normal
  // mode) until resume.
  virtual void suspend() {}
  virtual void resume() {}
  // How many columns the output's lines hold, read when asked: the lines
  // zek adds wrap to it.
  virtual size_t columns() const { return default_wrap_width; }
  // The bytes as typed of the last key_refused read, when the device knows
  // them (a character with no CP932 form); empty otherwise.
  virtual const std::string& last_refused() const {
    static const std::string none;
    return none;
  }
};

// What the keys of a ScriptDevice stand for: keys typed ahead on a keyboard
// (polls see them), or a script on standard input (polls see none).
enum class KeySource { keyboard, script };

// Keys from a string, display bytes into a string: the console of the tests
// and of anything that drives the system from a script.
class ScriptDevice final : public ConsoleDevice {
 public:
  explicit ScriptDevice(std::string keys = {}) : keys_(std::move(keys)) {}

  void write(const char* bytes, size_t count) override { output_.append(bytes, count); }
  void flush() override {}
  int poll_key() override { return next(); }
  int wait_key() override { return next(); }
  bool input_ended() override { return pos_ >= keys_.size(); }
  bool scripted() const override { return source_ == KeySource::script; }

  void set_key_source(KeySource source) { source_ = source; }
  size_t columns() const override { return columns_; }
  void set_columns(size_t columns) { columns_ = columns; }
  void add_keys(std::string_view keys) { keys_.append(keys); }
  const std::string& output() const { return output_; }
  // The output so far, and empties it.
  std::string take_output() { return std::exchange(output_, {}); }

 private:
  int next() { return pos_ < keys_.size() ? static_cast<unsigned char>(keys_[pos_++]) : -1; }

  std::string keys_;
  size_t pos_ = 0;
  KeySource source_ = KeySource::keyboard;
  std::string output_;
  size_t columns_ = default_wrap_width;
};

}  // namespace zek
