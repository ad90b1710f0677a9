#include "platform/console/key_decoder.h"

#include <optional>
#include <string_view>

#include "platform/console/console_device.h"
#include "platform/console/text.h"

namespace zek {

namespace {

// How a terminal's special key is framed after its ESC (ECMA-48): a control
// sequence ESC [ with parameter bytes 0x30..0x3F, intermediate bytes
// 0x20..0x2F and one final byte 0x40..0x7E; ESC O (single shift three) with
// the same parts, as xterm sends its modified F1..F4; and the Linux text
// console's F1..F5, ESC [ [ and one letter. rxvt ends its shifted editing
// keys with "$", an intermediate byte, so there "$" ends the key. An ESC
// before a whole sequence is the Meta prefix of the key.
enum class Framing { key, sequence, partial };

constexpr bool in_range(unsigned b, unsigned low, unsigned high) { return b >= low && b <= high; }

// The bytes from `at` on begin with an ESC. Gives how the ESC is taken and,
// for a sequence, the index just after it in `end`. A sequence that the bytes
// read so far end inside is partial; a byte that no sequence can hold ends
// the sequence before it.
Framing frame_escape(std::string_view in, size_t at, size_t& end) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(in[i]); };
  size_t k = at + 1;
  if (k == in.size()) return Framing::partial;
  const unsigned introducer = byte(k);
  if (introducer == 0x1B) {
    // Meta and a special key: ESC ESC [ ... or ESC ESC O ...
    if (k + 1 == in.size()) return Framing::partial;
    if (byte(k + 1) != '[' && byte(k + 1) != 'O') return Framing::key;
    return frame_escape(in, k, end);
  }
  if (introducer != '[' && introducer != 'O') return Framing::key;
  ++k;
  if (introducer == '[' && k < in.size() && byte(k) == '[') {
    ++k;
    if (k == in.size()) return Framing::partial;
    end = in_range(byte(k), 0x40, 0x7E) ? k + 1 : k;
    return Framing::sequence;
  }
  const size_t parameters = k;
  while (k < in.size() && in_range(byte(k), 0x30, 0x3F)) ++k;
  if (introducer == '[' && k > parameters && k < in.size() && byte(k) == '$') {
    end = k + 1;
    return Framing::sequence;
  }
  while (k < in.size() && in_range(byte(k), 0x20, 0x2F)) ++k;
  if (k == in.size()) return Framing::partial;
  end = in_range(byte(k), 0x40, 0x7E) ? k + 1 : k;
  return Framing::sequence;
}

}  // namespace

DecodeEnd KeyDecoder::decode(bool more_may_follow) {
  size_t i = 0;
  const size_t n = raw_.size();
  auto byte = [&](size_t k) { return static_cast<unsigned char>(raw_[k]); };
  while (i < n) {
    unsigned b = byte(i);
    if (from_terminal_ && b == 0x1B) {
      // A special key is taken whole, as one key_special; an ESC that
      // begins none is the ESC key. A sequence cut off by the end of what was read waits for the
      // rest while more may follow.
      size_t end = n;
      Framing framing = frame_escape(raw_, i, end);
      if (framing == Framing::partial) {
        if (more_may_follow) {
          raw_.erase(0, i);
          return DecodeEnd::cut_sequence;
        }
        i = take_as_it_stands(i);
      } else if (framing == Framing::key) {
        keys_.push_back(0x1B);
        ++i;
      } else {
        keys_.push_back(key_special);
        i = end;
      }
      continue;
    }
    if (from_terminal_ && b == 0x7F) {  // the terminal's Backspace
      keys_.push_back(8);
      ++i;
      continue;
    }
    if (encoding_ == ConsoleEncoding::utf8 && b >= 0x80) {
      // A character becomes its CP932 bytes. One without a CP932 form, and
      // bytes that are not UTF-8 (a stray continuation byte, a character cut
      // short, a byte no character begins with), are each one refused key:
      // nothing in the program may stand for them under another name.
      size_t len = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
      size_t k = 1;
      while (k < len && i + k < n && (byte(i + k) & 0xC0) == 0x80) ++k;
      if (len != 0 && k < len && i + k == n && more_may_follow) break;  // the rest is on its way
      std::optional<std::string> cp;
      if (len != 0 && k == len) cp = utf8_to_cp932(std::string_view(raw_).substr(i, len));
      if (cp) {
        for (char c : *cp) keys_.push_back(static_cast<uint8_t>(c));
      } else {
        keys_.push_back(key_refused);
        refused_.emplace_back(raw_, i, len != 0 && k == len ? len : k);
      }
      i += len != 0 && k == len ? len : k;
      continue;
    }
    keys_.push_back(static_cast<uint8_t>(b));
    ++i;
  }
  raw_.erase(0, i);
  return DecodeEnd::all_taken;
}

size_t KeyDecoder::take_as_it_stands(size_t at) {
  if (at + 1 == raw_.size() || static_cast<unsigned char>(raw_[at + 1]) == 0x1B) {
    keys_.push_back(0x1B);
    return at + 1;
  }
  keys_.push_back(key_special);
  return raw_.size();
}

void KeyDecoder::take_cut_sequence() { raw_.erase(0, take_as_it_stands(0)); }

int KeyDecoder::next_key() {
  if (keys_.empty()) return -1;
  int k = keys_.front();
  keys_.pop_front();
  if (k == key_refused && !refused_.empty()) {
    last_refused_ = std::move(refused_.front());
    refused_.pop_front();
  }
  return k;
}

}  // namespace zek
