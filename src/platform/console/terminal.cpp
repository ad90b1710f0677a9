#include "platform/console/terminal.h"

#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console/end_signal.h"
#include "platform/console/text.h"

namespace zek {

namespace {

// Process-wide terminal state, reachable from signal handlers.
struct termios g_saved;
struct termios g_raw;
int g_tty_fd = -1;
volatile sig_atomic_t g_raw_active = 0;
// Raw mode belongs on the terminal: from start-up to the end, except while a
// child program has the terminal or after an ending signal.
volatile sig_atomic_t g_raw_wanted = 0;
// The signals that end the program through its exit path.
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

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

// INT, TERM, HUP, QUIT: the terminal comes back at once; the program
// notices the signal at its next key poll and leaves through its exit path,
// which also switches the socket off. A second signal ends the process
// immediately, unless the board has something switched on: then the exit
// path already under way switches it off first.
void on_end_signal(int sig) {
  g_raw_wanted = 0;
  restore_terminal();
  if (!record_end_signal(sig) && !second_end_signal_held()) _exit(128 + sig);
}

void on_stop_signal(int) {
  int saved_errno = errno;
  bool was_raw = g_raw_active;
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
  if (g_tty_fd >= 0 && g_raw_wanted) take_raw_mode();
  errno = saved_errno;
}

void on_fatal_signal(int sig) {
  restore_terminal();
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

// The ending signals held back while the console waits for input and reads
// it. Their handler puts the terminal back into line mode, throwing away
// what was typed: one that came between a poll that saw a key and the read
// of it would leave the read waiting for a whole line, and one that came
// between the last look at the flag and the wait would leave the wait until
// the next key. Held back, a signal is let in only inside the wait (ppoll
// with `waiting`), or once the read is done.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int sig : ending_signals) sigaddset(&ending, sig);
    sigprocmask(SIG_BLOCK, &ending, &before_);
    waiting_ = before_;
    for (int sig : ending_signals) sigdelset(&waiting_, sig);
  }
  ~EndingSignalsHeld() {
    int saved_errno = errno;
    sigprocmask(SIG_SETMASK, &before_, nullptr);
    errno = saved_errno;
  }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

  // poll() of one descriptor that an ending signal cuts short (-1, EINTR),
  // also one that came before it began.
  int poll(struct pollfd& pfd, int timeout_ms) const {
    if (end_signal_pending()) {
      errno = EINTR;
      return -1;
    }
    struct timespec limit {timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
    return ::ppoll(&pfd, 1, timeout_ms < 0 ? nullptr : &limit, &waiting_);
  }

 private:
  sigset_t before_;
  sigset_t waiting_;
};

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

// Appends the UTF-8 form of CP932 bytes. A lead byte at the very end is left
// unconverted; the count of bytes consumed is returned.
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

bool console_encoding_from(const char* value, ConsoleEncoding& encoding) {
  if (value == nullptr || *value == '\0') {
    encoding = locale_is_cp932() ? ConsoleEncoding::cp932 : ConsoleEncoding::utf8;
    return true;
  }
  std::string v;
  for (const char* p = value; *p; ++p) v += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  if (v == "utf-8" || v == "utf8") {
    encoding = ConsoleEncoding::utf8;
    return true;
  }
  if (v == "cp932" || v == "shift-jis" || v == "sjis") {
    encoding = ConsoleEncoding::cp932;
    return true;
  }
  return false;
}

TerminalDevice::TerminalDevice(int in_fd, int out_fd, ConsoleEncoding encoding)
    : in_fd_(in_fd), out_fd_(out_fd), encoding_(encoding), in_is_terminal_(isatty(in_fd) == 1) {
  signal(SIGPIPE, SIG_IGN);
  for (int sig : ending_signals) install(sig, on_end_signal, 0);
  if (in_is_terminal_ && tcgetattr(in_fd, &g_saved) == 0) {
    g_raw = g_saved;
    g_raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
    g_raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    g_raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
    g_raw.c_cflag |= CS8;
    g_raw.c_cc[VMIN] = 1;
    g_raw.c_cc[VTIME] = 0;
    g_tty_fd = in_fd;
    g_raw_wanted = 1;
    take_raw_mode();
    std::atexit(restore_terminal);
    install(SIGTSTP, on_stop_signal, SA_RESTART);
    install(SIGCONT, on_continue_signal, SA_RESTART);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) install(sig, on_fatal_signal, 0);
  }
}

TerminalDevice::~TerminalDevice() {
  flush();
  g_raw_wanted = 0;
  restore_terminal();
  g_tty_fd = -1;
}

void TerminalDevice::suspend() {
  flush();
  g_raw_wanted = 0;
  restore_terminal();
}

void TerminalDevice::resume() {
  if (!in_is_terminal_) return;
  g_raw_wanted = 1;
  take_raw_mode();
}

void TerminalDevice::write(const char* bytes, size_t count) {
  out_.append(bytes, count);
  if (out_.size() >= 1 << 16) flush();
}

void TerminalDevice::emit_output(const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t n = ::write(out_fd_, bytes, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // output gone (a closed pipe): what remains is dropped
    }
    bytes += n;
    count -= static_cast<size_t>(n);
  }
}

void TerminalDevice::flush() {
  if (out_.empty()) return;
  if (encoding_ == ConsoleEncoding::cp932) {
    emit_output(out_.data(), out_.size());
    out_.clear();
    return;
  }
  converted_.clear();
  size_t used = cp932_to_display(out_.data(), out_.size(), converted_);
  emit_output(converted_.data(), converted_.size());
  out_.erase(0, used);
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
        raw_in_.append(buf, static_cast<size_t>(n));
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
  size_t i = 0;
  const size_t n = raw_in_.size();
  auto byte = [&](size_t k) { return static_cast<unsigned char>(raw_in_[k]); };
  while (i < n) {
    unsigned b = byte(i);
    if (in_is_terminal_ && b == 0x1B) {
      // A special key is dropped whole; an ESC that begins none is the ESC
      // key. A sequence cut off by the end of what was read waits briefly
      // for the rest, and is taken as it stands when no more comes.
      size_t end = n;
      Framing framing = frame_escape(raw_in_, i, end);
      if (framing == Framing::partial) {
        if (more_may_follow) {
          struct pollfd pfd {in_fd_, POLLIN, 0};
          if (EndingSignalsHeld().poll(pfd, 30) > 0) break;
        }
        // Nothing more came: an ESC alone or before another ESC is the key.
        framing = i + 1 == n || byte(i + 1) == 0x1B ? Framing::key : Framing::sequence;
      }
      if (framing == Framing::key) {
        keys_.push_back(0x1B);
        ++i;
      } else {
        i = end;
      }
      continue;
    }
    if (in_is_terminal_ && b == 0x7F) {  // the terminal's Backspace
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
      if (len != 0 && k == len) cp = utf8_to_cp932(std::string_view(raw_in_).substr(i, len));
      if (cp) {
        for (char c : *cp) keys_.push_back(static_cast<uint8_t>(c));
      } else {
        keys_.push_back(key_refused);
      }
      i += len != 0 && k == len ? len : k;
      continue;
    }
    keys_.push_back(static_cast<uint8_t>(b));
    ++i;
  }
  raw_in_.erase(0, i);
}

void TerminalDevice::poll_input() {
  if (!keys_.empty()) return;
  if (eof_) {
    if (!raw_in_.empty()) decode_input(false);
    return;
  }
  // An empty poll costs a system call; long operations poll once per unit of
  // work, so empty polls are spaced out to one a millisecond.
  auto now = std::chrono::steady_clock::now();
  if (now - last_empty_poll_ < std::chrono::milliseconds(1)) return;
  flush();
  fill(0);
  if (keys_.empty()) last_empty_poll_ = now;
}

int TerminalDevice::poll_key() {
  leave_if_signalled();
  poll_input();
  if (keys_.empty()) return -1;
  int k = keys_.front();
  keys_.pop_front();
  return k;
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
  flush();
  for (;;) {
    leave_if_signalled();
    if (!keys_.empty()) {
      int k = keys_.front();
      keys_.pop_front();
      return k;
    }
    if (eof_) {
      if (!raw_in_.empty()) {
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
  return keys_.empty() && eof_ && raw_in_.empty();
}

}  // namespace zek
