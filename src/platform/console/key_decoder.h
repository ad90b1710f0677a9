// The key reading's framing: the bytes read from the console's input become
// the key bytes (CP932) the program reads. On a terminal a special key
// (arrows, function keys, Home, Delete), which arrives as an escape
// sequence, is taken whole as one key_special, a lone ESC is the ESC key and the terminal's
// Backspace (0x7F) is 8. From UTF-8 input a character becomes its CP932
// bytes, or one refused key when it has none or is no character at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "platform/console/console_encoding.h"

namespace zek {

// Where a decode stopped.
enum class DecodeEnd {
  // It took every byte it could. What is left is a character cut short
  // whose rest may follow, which waits for the next read.
  all_taken,
  // At an escape sequence cut off by the end of what was read: its rest may
  // be on its way (see take_cut_sequence).
  cut_sequence,
};

class KeyDecoder {
 public:
  // from_terminal: the input is a terminal (a keyboard) rather than a script,
  // and so sends special keys as escape sequences.
  KeyDecoder(bool from_terminal, ConsoleEncoding encoding) : from_terminal_(from_terminal), encoding_(encoding) {}

  // Bytes as read from the input.
  void add_bytes(const char* bytes, size_t count) { raw_.append(bytes, count); }
  // Turns the bytes read into keys, from the first on. While more may follow,
  // it stops at an escape sequence or a character the bytes end inside of;
  // at the end of the input each is taken as it stands.
  DecodeEnd decode(bool more_may_follow);
  // The sequence a decode stopped at, taken as it stands: no more of it came.
  // A decode goes on after it.
  void take_cut_sequence();

  bool has_key() const { return !keys_.empty(); }
  // The next key byte (or key_special), or -1 when none is decoded.
  int next_key();
  // The bytes of the last key_refused that next_key gave: the character as
  // typed, or bytes that are no character.
  const std::string& last_refused() const { return last_refused_; }
  // True while bytes read are not yet keys.
  bool has_bytes() const { return !raw_.empty(); }

 private:
  // The ESC at `at` begins a sequence that ends with the bytes: an ESC alone
  // or before another ESC is the ESC key, anything else a special key cut
  // short. Gives the index after what it took.
  size_t take_as_it_stands(size_t at);

  bool from_terminal_;
  ConsoleEncoding encoding_;
  std::string raw_;  // bytes read but not yet decoded into keys
  std::deque<uint16_t> keys_;  // key bytes, and key_special for a special key taken whole
  std::deque<std::string> refused_;  // the bytes of each key_refused in keys_, in order
  std::string last_refused_;
};

}  // namespace zek
