#include "platform/console/display.h"

#include <iconv.h>
#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "platform/console/end_signal.h"
#include "platform/console/text.h"

namespace zek {

namespace {

// UTF-8 text of every CP932 code, built once with iconv.
class Cp932Display {
 public:
  Cp932Display() {
    iconv_t cd = iconv_open("UTF-8", "CP932");
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
      if (!is_lead_byte(lead)) continue;
      for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
        char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        char out[8];
        char* src = in;
        size_t src_left = 2;
        char* dst = out;
        size_t dst_left = sizeof out;
        if (cd != reinterpret_cast<iconv_t>(-1) &&
            iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<size_t>(-1) && src_left == 0)
          double_[index(lead, trail)] = std::string(out, sizeof out - dst_left);
      }
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
  const std::string* double_byte(unsigned lead, unsigned trail) const {
    if (trail < 0x40 || trail > 0xFC) return nullptr;
    const std::string& s = double_[index(lead, trail)];
    return s.empty() ? nullptr : &s;
  }

 private:
  static size_t index(unsigned lead, unsigned trail) { return (lead - 0x80) * 0xC0 + (trail - 0x40); }
  std::array<std::string, 0x80 * 0xC0> double_;
};

const Cp932Display& display_table() {
  static const Cp932Display table;
  return table;
}

}  // namespace

size_t cp932_to_display(const char* bytes, size_t count, std::string& out) {
  size_t i = 0;
  while (i < count) {
    unsigned b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      size_t run = i;
      while (run < count && static_cast<unsigned char>(bytes[run]) < 0x80) ++run;
      out.append(bytes + i, run - i);
      i = run;
      continue;
    }
    if (b >= 0xA1 && b <= 0xDF) {  // half-width katakana: U+FF61..U+FF9F
      unsigned cp = 0xFF61 + (b - 0xA1);
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
      ++i;
      continue;
    }
    if (is_lead_byte(b)) {
      if (i + 1 == count) break;  // wait for the trail byte
      unsigned trail = static_cast<unsigned char>(bytes[i + 1]);
      if (const std::string* s = display_table().double_byte(b, trail)) {
        out += *s;
        i += 2;
        continue;
      }
    }
    out += '?';  // a byte the console cannot show
    ++i;
  }
  return i;
}

void Display::write(const char* bytes, size_t count) {
  if (form_ == OutputForm::lines)
    take_lines(bytes, count);
  else
    out_.append(bytes, count);
  if (out_.size() >= 1 << 16) flush();
}

// CP932 trail bytes lie at 0x40 and above, so a carriage return, a line feed
// or a bell is always one.
void Display::take_lines(const char* bytes, size_t count) {
  size_t i = 0;
  while (i < count) {
    const char c = bytes[i];
    if (pending_cr_) {
      pending_cr_ = false;
      if (c == '\n') {
        end_line();
        ++i;
        continue;
      }
      rewrite_line();
    }
    switch (c) {
      case '\r': pending_cr_ = true; ++i; continue;
      case '\n': end_line(); ++i; continue;
      case '\a': ++i; continue;
      default: break;
    }
    size_t run = i;
    while (run < count && bytes[run] != '\r' && bytes[run] != '\n' && bytes[run] != '\a') ++run;
    line_.append(bytes + i, run - i);
    i = run;
  }
}

void Display::end_line() {
  out_ += line_;
  out_ += '\n';
  line_.clear();
  line_shown_ = false;
}

void Display::rewrite_line() {
  // What a prompt already showed of the line stays: the new text goes on a
  // line of its own.
  if (line_shown_) out_ += '\n';
  line_shown_ = false;
  line_.clear();
}

void Display::flush_waiting() {
  if (form_ == OutputForm::lines && !line_.empty()) {
    out_ += line_;
    line_.clear();
    line_shown_ = true;
  }
  flush();
}

void Display::finish() {
  flush_waiting();
  if (form_ == OutputForm::lines && line_shown_) {
    out_ += '\n';
    line_shown_ = false;
  }
  flush();
}

OutputEnd write_output(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    size_t piece = count;
    if (end_signal_pending()) {
      // The signal has cut a waiting write short, or came before this one:
      // only what the output takes now. A pipe that polls writable takes
      // PIPE_BUF bytes without waiting.
      struct pollfd pfd {fd, POLLOUT, 0};
      if (::poll(&pfd, 1, 0) != 1 || (pfd.revents & POLLOUT) == 0) return OutputEnd::stopped;
      piece = std::min(count, size_t{PIPE_BUF});
    }
    ssize_t n = ::write(fd, bytes, piece);
    if (n < 0) {
      if (errno == EINTR) continue;
      return OutputEnd::gone;
    }
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return OutputEnd::written;
}

void Display::flush() {
  if (out_.empty()) return;
  if (encoding_ == ConsoleEncoding::cp932) {
    write_output(out_fd_, out_.data(), out_.size());
    out_.clear();
    return;
  }
  converted_.clear();
  size_t used = cp932_to_display(out_.data(), out_.size(), converted_);
  write_output(out_fd_, converted_.data(), converted_.size());
  out_.erase(0, used);
}

}  // namespace zek
