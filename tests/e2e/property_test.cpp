// The whole program on the simulated bench, fed random keystrokes: seeded
// sessions of the built zek under a pseudo-terminal, each on a random chip
// with the matching ROM type, typing what a careless user types at every
// prompt (weighted toward the command keys, their parameters, Return and
// ESC), loading random small files, and now and then breaking off a command
// with a key or ending the program with a signal, on a board that may stop
// answering or a chip with cells that program slowly or never.
//
// After every step, and at the end of each session:
//   - no crash, no sanitizer report, no "sim:" line of the simulation (the
//     socket left powered at the prompt is one), except on a board that has
//     stopped answering, which holds whatever it had on;
//   - after each W that reported "# OK.", V of the same line reports it too,
//     and the chip's image file holds the buffer's bytes of the range, lane by
//     lane, as P saves them;
//   - the program ends as it was told (Q: 0, a signal: 128 + the signal), the
//     terminal is restored, and the command trace ends with the reset, nothing
//     switched on after it.
//
// ZEK_PROPERTY_SESSIONS, ZEK_PROPERTY_SECONDS and ZEK_PROPERTY_SEED bound and
// seed the run. The sessions are dealt out in turn to four cases, which run
// side by side, each with a quarter of the time; each prints its figures at
// the end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/pty_session.h"
#include "support/env_number.h"
#include "support/rng.h"
#include "support/temp_dir.h"

namespace zek::test {
namespace {

using namespace std::chrono_literals;
using clock = std::chrono::steady_clock;

#ifdef ZEK_PROPERTY_SANITIZED
constexpr int default_sessions = 40;
constexpr int default_seconds = 40;
#else
constexpr int default_sessions = 200;
constexpr int default_seconds = 45;
#endif

// ---------------------------------------------------------------------------
// The chips, and the ROM types that program each.

struct Chip {
  const char* sim;  // ZEK_SIM chip=
  std::vector<const char*> types;
  uint32_t size;
  unsigned weight;
};
const Chip chips[] = {
    {"2732", {"N32", "32"}, 0x1000, 12},   {"2732A", {"N32A", "32A"}, 0x1000, 8}, {"2764", {"64"}, 0x2000, 12},
    {"2764A", {"64A"}, 0x2000, 8},         {"27128", {"128"}, 0x4000, 8},        {"27128A", {"128A"}, 0x4000, 8},
    {"27256", {"256"}, 0x8000, 14},        {"27512", {"512"}, 0x10000, 8},       {"27101", {"101"}, 0x20000, 6},
    {"27201", {"201"}, 0x40000, 4},        {"27401", {"401"}, 0x80000, 3},       {"27801", {"801"}, 0x100000, 3},
    {"none", {"256"}, 0x8000, 2},
};

std::string hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", v);
  return text;
}

// ---------------------------------------------------------------------------
// The program under a pseudo-terminal, with standard error apart, and a look
// at the process to tell when it waits for a key.

class Zek {
 public:
  Zek(const std::string& cwd, const std::vector<std::string>& args, const std::vector<std::string>& env)
      : pty_(cwd, args, env, {.errors_apart = true, .hold_terminal = true}) {}

  void send(const std::string& keys) {
    // Taken once the program has read this many more bytes.
    if (uint64_t read_so_far = bytes_read(); read_so_far > read_wanted_) read_wanted_ = read_so_far;
    read_wanted_ += keys.size();
    keystrokes += keys.size();
    pty_.write_keys(keys);
  }
  void signal(int sig) { pty_.signal(sig); }

  // Reads output until the program waits for a key with every typed key
  // taken, or has ended. False when it did neither within the timeout.
  bool settle(std::chrono::milliseconds timeout) {
    auto deadline = clock::now() + timeout;
    for (;;) {
      pty_.read_output(0);
      if (ended()) {
        pty_.read_output(0);
        return true;
      }
      if (waiting_for_key()) {
        pty_.read_output(0);
        return true;
      }
      if (clock::now() > deadline) return false;
      pty_.read_output(1);
    }
  }

  // The exit code (128 + signal), or -1 when it does not end in time.
  int wait_exit(std::chrono::milliseconds timeout) { return pty_.wait_exit(timeout); }
  bool ended() { return pty_.ended(); }
  // Where a program that does not end is: its state and signal masks, the
  // system call it is in, and its kernel stack where this system shows it.
  std::string process_state() const {
    std::string state;
    for (const char* what : {"status", "syscall", "wchan", "stack"}) {
      std::string text = read_file("/proc/" + std::to_string(pty_.pid()) + "/" + what);
      if (std::string(what) == "status") {
        std::istringstream lines(text);
        text.clear();
        for (std::string l; std::getline(lines, l);)
          if (l.rfind("State", 0) == 0 || l.rfind("Sig", 0) == 0 || l.rfind("ShdPnd", 0) == 0) text += l + "\n";
      }
      state += std::string(what) + ": " + text + "\n";
    }
    return state;
  }
  unsigned long local_flags() const { return pty_.local_flags(); }

  const std::string& screen() const { return pty_.screen(); }  // everything shown, UTF-8
  const std::string& errors() const { return pty_.errors(); }  // standard error
  uint64_t keystrokes = 0;

 private:
  // The bytes the program has read so far, keys and files.
  uint64_t bytes_read() const {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/io", static_cast<int>(pty_.pid()));
    int fd = open(path, O_RDONLY);
    if (fd < 0) return 0;
    char text[512] = {};
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return 0;
    const char* at = std::strstr(text, "rchar: ");
    return at == nullptr ? 0 : std::strtoull(at + 7, nullptr, 10);
  }

  // Every key sent has been read, and the program is blocked in a poll
  // without a time limit with nothing typed left unread: the console waits
  // for a key.
  bool waiting_for_key() const {
    if (bytes_read() < read_wanted_) return false;
    if (pty_.unread_keys() != 0) return false;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/syscall", static_cast<int>(pty_.pid()));
    int fd = open(path, O_RDONLY);
    if (fd < 0) return false;
    char text[256] = {};
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return false;
    std::istringstream in(text);
    long number = -1;
    std::string a0, a1, a2;
    in >> number >> a0 >> a1 >> a2;
    unsigned long timeout = std::strtoul(a2.c_str(), nullptr, 16);
#ifdef SYS_poll
    if (number == SYS_poll) return static_cast<uint32_t>(timeout) == 0xFFFFFFFFu;
#endif
    if (number == SYS_ppoll) return timeout == 0;
    return false;
  }

  PtySession pty_;
  uint64_t read_wanted_ = 0;
};

// ---------------------------------------------------------------------------
// What a session does, and what the run counts.

struct Figures {
  uint64_t sessions = 0;
  uint64_t keystrokes = 0;
  uint64_t prompts = 0;
  uint64_t prompts_powered = 0;
  uint64_t violations = 0;
  uint64_t crashes = 0;
  uint64_t sanitizer_reports = 0;
  uint64_t writes_ok = 0;
  uint64_t image_bytes_checked = 0;
  uint64_t image_mismatches = 0;
  uint64_t breaks_sent = 0;
  uint64_t drop_sessions = 0;
  uint64_t lost_commands = 0;
  uint64_t lost_prompts_powered = 0;
  uint64_t weak_or_dead_sessions = 0;
  uint64_t unknown_prompts = 0;
  uint64_t terminal_not_restored = 0;
  uint64_t bad_endings = 0;
  std::map<std::string, uint64_t> commands;
  std::map<int, uint64_t> signals;
  uint64_t failures = 0;
};

// The command prompt ends with the programming voltage: " (12.5v)=".
bool ends_with_command_prompt(const std::string& screen) {
  if (!screen.ends_with("v)=")) return false;
  size_t open = screen.rfind(" (");
  if (open == std::string::npos || open + 2 >= screen.size() - 3) return false;
  for (size_t i = open + 2; i < screen.size() - 3; ++i)
    if (!std::isdigit(static_cast<unsigned char>(screen[i])) && screen[i] != '.') return false;
  return true;
}

// The range of a "Verify ROM :AAAAAA,BBBBBB=" title.
bool verify_title_range(const std::string& text, uint32_t& start, uint32_t& end) {
  size_t at = text.find("Verify ROM :");
  if (at == std::string::npos || at + 12 + 14 > text.size()) return false;
  std::string digits = text.substr(at + 12, 14);
  if (digits[6] != ',' || digits[13] != '=') return false;
  for (size_t i : {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12})
    if (!std::isxdigit(static_cast<unsigned char>(digits[i]))) return false;
  start = static_cast<uint32_t>(std::stoul(digits.substr(0, 6), nullptr, 16));
  end = static_cast<uint32_t>(std::stoul(digits.substr(7, 6), nullptr, 16));
  return true;
}

// A value line: numbers, separators, suffixes, and the keys a careless user
// adds: Backspace, arrows, control keys, text outside ASCII, an overlong line.
std::string value_line(Rng& r, uint32_t limit) {
  std::string line;
  int tokens = static_cast<int>(r.below(4));
  for (int i = 0; i < tokens; ++i) {
    if (i > 0) line += r.chance(0.9) ? "," : " ";
    switch (r.weighted({10, 2, 2, 1, 1})) {
      case 0: line += hex(r.chance(0.8) ? r.below(limit) : static_cast<uint32_t>(r.g())); break;
      case 1: line += "#" + std::to_string(r.below(70000)); break;
      case 2: line += "-" + hex(r.below(0x100)); break;
      case 3: line += ""; break;
      default: line += std::string(1, "0123456789ABCDEFabcdef#-,/ xZ"[r.below(29)]); break;
    }
  }
  if (r.chance(0.15)) line += std::string("/") + "01ABCDabcdXz"[r.below(12)];
  if (r.chance(0.1)) {
    // Noise somewhere in the line.
    static const std::vector<std::string> noise = {"\x08", "\x7f", "\x1b[A", "\x1b[D", "\x1bOP", "\x01", "\x03",
                                                   "\x13", "\t",   "ｱ",    "漢",     "\xc3\xa9", "  "};
    line.insert(r.below(static_cast<uint32_t>(line.size() + 1)), r.pick(noise));
  }
  if (r.chance(0.01)) line += std::string(200, '1');
  return line;
}

// A W, Y or V line whose meaning the session can work out: nothing, a start,
// or a range, with or without a split suffix.
struct RangeLine {
  std::string text;
  char suffix = 0;  // as typed, 0 for none
};
RangeLine range_line(Rng& r, uint32_t rom_size, uint32_t buffer_size) {
  RangeLine line;
  uint32_t span = rom_size;
  if (r.chance(0.25)) {
    const char suffixes[] = "01ABCDabcdQ";
    line.suffix = suffixes[r.below(11)];
    span = rom_size * (line.suffix == '0' || line.suffix == '1' ? 2 : 4);
  }
  uint32_t block = r.chance(0.8) ? 0 : r.below(std::max(1u, buffer_size / span + 1)) * span;
  // Mostly short ranges, so that a session stays quick on the large chips.
  uint32_t length = r.chance(0.7) ? r.below(std::min(span, 0x800u)) : r.below(span);
  uint32_t start = block + r.below(std::max(1u, span - length));
  switch (r.weighted({3, 2, 6})) {
    case 0: break;
    case 1: line.text = hex(start); break;
    default: line.text = hex(start) + "," + hex(start + length); break;
  }
  if (r.chance(0.03)) line.text = hex(start + length + 1) + "," + hex(start);  // out of order
  if (line.suffix) line.text += std::string("/") + line.suffix;
  return line;
}

uint32_t lane_step(char suffix) {
  if (suffix == 0) return 1;
  return suffix == '0' || suffix == '1' ? 2 : 4;
}
uint32_t lane_value(char suffix) {
  switch (suffix) {
    case '1': return 1;
    case 'B': case 'b': return 1;
    case 'C': case 'c': return 2;
    case 'D': case 'd': return 3;
    default: return 0;
  }
}

std::string ihex_record(uint32_t address, const std::string& data) {
  uint8_t sum = static_cast<uint8_t>(data.size() + (address >> 8) + (address & 0xFF));
  char text[16];
  std::snprintf(text, sizeof text, ":%02X%04X00", static_cast<unsigned>(data.size()), address & 0xFFFF);
  std::string record = text;
  for (char c : data) {
    std::snprintf(text, sizeof text, "%02X", static_cast<uint8_t>(c));
    record += text;
    sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
  }
  std::snprintf(text, sizeof text, "%02X\r\n", static_cast<uint8_t>(0x100 - sum));
  return record + text;
}

std::string srec_record(uint32_t address, const std::string& data) {
  uint8_t count = static_cast<uint8_t>(data.size() + 3);
  uint8_t sum = static_cast<uint8_t>(count + (address >> 8) + (address & 0xFF));
  char text[16];
  std::snprintf(text, sizeof text, "S1%02X%04X", count, address & 0xFFFF);
  std::string record = text;
  for (char c : data) {
    std::snprintf(text, sizeof text, "%02X", static_cast<uint8_t>(c));
    record += text;
    sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
  }
  std::snprintf(text, sizeof text, "%02X\n", static_cast<uint8_t>(~sum));
  return record + text;
}

// Random small files to load: binary, Intel HEX and S-records, some damaged.
std::vector<std::string> write_files(Rng& r) {
  auto bytes = [&r](size_t n) {
    std::string b(n, '\0');
    for (char& c : b) c = static_cast<char>(r.chance(0.2) ? 0xFF : r.below(256));
    return b;
  };
  write_file("a.bin", bytes(r.below(0x2000)));
  std::string hexfile;
  std::string srec;
  for (int i = static_cast<int>(r.below(6)); i > 0; --i) {
    uint32_t at = r.below(0x8000);
    std::string data = bytes(1 + r.below(32));
    hexfile += ihex_record(at, data);
    srec += srec_record(at, data);
  }
  hexfile += ":00000001FF\r\n";
  srec += "S9030000FC\n";
  auto damage = [&r](std::string& text) {
    if (!text.empty() && r.chance(0.2)) text[r.below(static_cast<uint32_t>(text.size()))] = "G:S\n0"[r.below(5)];
  };
  damage(hexfile);
  damage(srec);
  write_file("b.hex", hexfile);
  write_file("c.s", srec);
  write_file("d.mot", bytes(r.below(64)));  // not S-records at all
  return {"a.bin", "b.hex", "c.s", "d.mot", "missing.bin", "a.bin 100", "b.hex -10", "c.s 7FF0"};
}

class Session {
 public:
  Session(Figures& f, uint64_t seed, int index) : f_(f), r_(seed * 1000003 + static_cast<uint64_t>(index)) {}

  // Runs one session; returns what failed, empty when nothing did.
  std::string run() {
    chip_ = &chips[r_.weighted([] {
      std::vector<unsigned> w;
      for (const Chip& c : chips) w.push_back(c.weight);
      return w;
    }())];
    type_ = r_.pick(chip_->types);
    std::string sim = std::string("ZEK_SIM=chip=") + chip_->sim + ",seed=" + std::to_string(r_.below(1000));
    if (!empty_socket()) {
      sim += ",image=chip.bin";
      if (r_.chance(0.1)) {
        ++f_.weak_or_dead_sessions;
        sim += ",weak=" + hex(r_.below(0x800)) + ":" + std::to_string(1 + r_.below(20));
        if (r_.chance(0.5)) sim += ",dead=" + hex(r_.below(0x800));
      }
    }
    if (r_.chance(0.006)) {
      dropped_ = true;
      ++f_.drop_sessions;
      sim += ",board=drop:" + std::to_string(101 + r_.below(20000));
    }
    buffer_size_ = 0xE0000 + 0x20000;  // /E2
    files_ = write_files(r_);
    Zek z(dir_.path(), {"/E2"}, {sim, "ZEK_TRACE=trace.txt", "COMSPEC=/bin/true"});
    z_ = &z;
    if (!settle(20s)) return "no prompt after start-up";
    if (!at_main()) return "start-up did not reach the prompt";
    command("X", type_ + "\r");
    if (!at_main()) return "X did not return to the prompt: " + z.screen().substr(tail_from());

    // A lost board takes a second or more over every ROM command: fewer.
    int actions = dropped_ ? 3 + static_cast<int>(r_.below(5)) : 4 + static_cast<int>(r_.below(20));
    int signal_at = r_.chance(0.05) ? static_cast<int>(r_.below(static_cast<uint32_t>(actions))) : -1;
    std::string failure;
    int sig = 0;
    for (int i = 0; i < actions && failure.empty() && !z.ended(); ++i) {
      if (i == signal_at) sig = pick_signal();
      failure = act(sig);
      if (failure.empty()) failure = stalled_;
      if (sig != 0) break;
    }
    // A command that took no signal: it comes at the prompt.
    if (failure.empty() && sig != 0 && !signalled_) send_signal(sig);
    int expected = 0;
    if (failure.empty() && sig == 0 && !z.ended()) {
      if (!at_main() && !recover()) failure = "could not get back to the prompt";
      z.send("Q");
      settle(5s);
      z.send("\r");
    }
    if (sig != 0) expected = 128 + sig;
    int code = z.wait_exit(failure.empty() ? 20s : 1s);
    f_.keystrokes += z.keystrokes;
    for (size_t at = z.screen().find("v)="); at != std::string::npos; at = z.screen().find("v)=", at + 1)) ++f_.prompts;
    if (failure.empty()) failure = check_end(z, code, expected);
    if (code == -1) failure += "\n" + z.process_state();
    z_ = nullptr;
    return failure;
  }

 private:
  bool settle(std::chrono::milliseconds timeout) { return z_->settle(timeout); }
  bool at_main() const { return ends_with_command_prompt(z_->screen().substr(tail_from())); }
  bool at_test_prompt() const { return z_->screen().ends_with("* test mode="); }
  size_t tail_from() const { return z_->screen().size() > 64 ? z_->screen().size() - 64 : 0; }

  std::string send_signal(int sig) {
    z_->signal(sig);
    ++f_.signals[sig];
    signalled_ = true;
    return {};
  }

  bool empty_socket() const { return std::string(chip_->sim) == "none"; }

  int pick_signal() {
    static const int sigs[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    return sigs[r_.below(4)];
  }

  // Sends the keys, then waits until the program wants more (generously:
  // a whole 27801 takes a while, and a lost board a second or two more).
  bool keys(const std::string& k) {
    z_->send(k);
    if (settle(90s)) return true;
    if (stalled_.empty()) stalled_ = "keys not taken within 90 s: " + z_->screen().substr(tail_from()) + "\n" + z_->process_state();
    return false;
  }

  // A command key, then its lines one by one while the command still reads.
  void command(const std::string& key, const std::string& line = "") {
    ++f_.commands[key];
    keys(key);
    if (!line.empty() && !at_main()) keys(line);
  }

  // Gets back to the command prompt from wherever the keys left the program.
  bool recover() {
    static const char* ways[] = {"\x1b", "\r", ".\r", "\x1b", "x", "\r"};
    for (const char* way : ways) {
      if (at_main()) return true;
      ++f_.unknown_prompts;
      if (!keys(way)) return false;
    }
    return at_main();
  }

  std::string act(int sig) {
    if (!at_main() && !recover()) return "lost at a prompt: " + z_->screen().substr(tail_from());
    const uint32_t size = chip_->size;
    switch (r_.weighted({9, 7, 7, 4, 3, 3, 3, 3, 2, 3, 2, 2, 3, 2, 1, 2, 1, 1, 3, 4})) {
      case 0: return rom_command("W", sig);
      case 1: return rom_command("Y", sig);
      case 2: return rom_command("V", sig);
      case 3: {
        ++f_.commands["Z"];
        keys("Z");
        if (at_main()) return {};
        return send_line_maybe_interrupted(r_.chance(0.8) ? "\r" : (r_.chance(0.5) ? "\x1b" : "go\r"), sig);
      }
      case 4: command("D", value_line(r_, std::min(size, 0x1000u)) + "\r"); return {};
      case 5: command("F", value_line(r_, size) + "\r"); return {};
      case 6: command("M", value_line(r_, size) + "\r"); return {};
      case 7: command("C", value_line(r_, size) + "\r"); return {};
      case 8: command("B", value_line(r_, size) + "\r"); return {};
      case 9: return set_memory();
      case 10: {
        // Relative names only, so that no session writes outside its own
        // directory ("." is a directory, which the save refuses); a noise key
        // may still join the name with what follows, inside the directory.
        static const std::vector<std::string> names = {"o.bin", "o.hex", "o.s", "o.mot", "o.s19", "o.s28", "o.s37",
                                                       "O.HEX", "."};
        command("P", r_.pick(names) + " " + value_line(r_, size) + "\r");
        return {};
      }
      case 11: command("R", r_.pick(files_) + "\r"); return {};
      case 12: {
        // The chip's own type, or a name that is none.
        static const std::vector<std::string> none = {"", "2716", "N", "27C256", "#32", "256/0"};
        command("X", (r_.chance(0.9) ? type_ : r_.pick(none)) + "\r");
        return {};
      }
      case 13: {
        std::string width = r_.chance(0.7) ? std::to_string(50 + r_.below(3000)) : value_line(r_, 100000);
        command(r_.chance(0.5) ? "T" : "t", width + "\r");
        return {};
      }
      case 14: command("A", std::to_string(r_.below(6)) + "\r"); return {};
      case 15: command("!", r_.chance(0.5) ? "\r" : "echo zek\r"); return {};
      case 16: command("?"); return {};
      case 17: {
        // Quit asked, then stayed: ESC.
        command("Q", "\x1b");
        return {};
      }
      case 18: return test_mode(sig);
      default: {
        // A key that is no command, Return, ESC, or text outside ASCII. (At
        // the prompt Ctrl-C and Ctrl-D end the program: the end tests have them.)
        static const std::vector<std::string> stray = {"k", "G", "1", "\r", "\x1b", "漢", "ｱ", "\x02", "\x7f", "_"};
        ++f_.commands["stray"];
        keys(r_.pick(stray));
        return {};
      }
    }
  }

  // The line of a running command, then maybe a key that breaks it off or
  // the session's signal while it runs.
  std::string send_line_maybe_interrupted(const std::string& line, int sig) {
    z_->send(line);
    if (sig != 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(r_.below(3000)));
      return send_signal(sig);
    }
    if (r_.chance(0.08)) {
      std::this_thread::sleep_for(std::chrono::microseconds(r_.below(2000)));
      ++f_.breaks_sent;
      z_->send("k");
    }
    if (!settle(90s)) return "a command did not end: " + z_->screen().substr(tail_from());
    return {};
  }

  std::string rom_command(const std::string& key, int sig) {
    ++f_.commands[key];
    size_t from = z_->screen().size();
    keys(key);
    if (at_main()) return {};
    RangeLine line = range_line(r_, chip_->size, buffer_size_);
    std::string failure = send_line_maybe_interrupted(line.text + "\r", sig);
    if (!failure.empty() || sig != 0) return failure;
    std::string shown = z_->screen().substr(from);
    if (shown.find("Err:ﾎﾞｰﾄﾞが応答しません｡") != std::string::npos) ++f_.lost_commands;
    if (key != "W" || !at_main() || shown.find(" # OK.") == std::string::npos) return {};
    ++f_.writes_ok;
    return check_written(line);
  }

  // After a W that reported OK: V of the same line reports it too, its title
  // gives the range, and the chip's image holds the buffer's bytes, lane by
  // lane, as P saves them.
  std::string check_written(const RangeLine& line) {
    size_t from = z_->screen().size();
    keys("V");
    uint32_t start = 0;
    uint32_t end = 0;
    std::string title = z_->screen().substr(from);
    if (!verify_title_range(title, start, end)) return "no V title after W: " + title;
    keys(line.text + "\r");
    std::string verified = z_->screen().substr(from);
    // A board that stops answering in the middle of V says so; the image
    // still holds what W wrote.
    bool lost = dropped_ && verified.find("Err:ﾎﾞｰﾄﾞが応答しません｡") != std::string::npos;
    if (lost) ++f_.lost_commands;
    if (!lost && verified.find(" # OK.") == std::string::npos)
      return "V after a good W did not pass: " + verified.substr(0, 400);
    keys("P chk.bin " + hex(start) + "," + hex(end) + "\r");
    std::string saved = read_file("chk.bin");
    // An empty socket has no image: W can only have passed over erased bytes.
    std::string image = empty_socket() ? std::string(chip_->size, '\xFF') : read_file("chip.bin");
    if (saved.size() != end - start + 1 || image.size() != chip_->size)
      return "P saved " + std::to_string(saved.size()) + " bytes of " + hex(start) + "," + hex(end) + ", the image has " +
             std::to_string(image.size()) + ": " + z_->screen().substr(from);
    const uint32_t step = lane_step(line.suffix);
    const uint32_t span = chip_->size * step;
    for (uint32_t a = start; a <= end; ++a) {
      if (a % step != lane_value(line.suffix)) continue;
      uint32_t rom = (a % span) / step;
      ++f_.image_bytes_checked;
      if (saved[a - start] != image[rom]) {
        ++f_.image_mismatches;
        return "image byte " + hex(rom) + " differs from buffer " + hex(a);
      }
    }
    return {};
  }

  std::string set_memory() {
    ++f_.commands["S"];
    keys("S");
    if (at_main()) return {};
    keys(value_line(r_, chip_->size) + "\r");
    for (int i = static_cast<int>(r_.below(6)); i > 0 && !at_main(); --i) {
      static const std::vector<std::string> values = {"12", "", "^", "FF", "100", "-1", "zz", "#255"};
      keys(r_.pick(values) + "\r");
    }
    if (!at_main()) keys(".\r");
    return {};
  }

  // The test mode's keys, but not the supply keys (0 to 9) nor raw command
  // bytes (P), which can break the chip's electrical rules on purpose.
  std::string test_mode(int sig) {
    ++f_.commands["*"];
    keys("*");
    for (int i = static_cast<int>(r_.below(6)); i > 0 && at_test_prompt(); --i) {
      switch (r_.weighted({2, 2, 2, 2, 2, 1, 1, 1})) {
        case 0: keys("A"); keys(value_line(r_, 0x100000) + "\r"); break;
        case 1: keys("d"); keys(value_line(r_, 0x100) + "\r"); break;
        case 2:
        case 3:
        case 4: {
          const char* loop = i % 3 == 0 ? "I" : i % 3 == 1 ? "U" : "T";
          ++f_.commands[std::string("*") + loop];
          // The loop runs until a key: it never waits for one.
          if (*loop == 'T') {
            keys("T");
            z_->send(std::to_string(r_.below(5000)) + "\r");
          } else {
            z_->send(loop);
          }
          std::this_thread::sleep_for(std::chrono::microseconds(r_.below(2000)));
          if (sig != 0) return send_signal(sig);
          keys("x");
          break;
        }
        case 5: keys("R"); keys(r_.chance(0.7) ? "\r" : "\x1b"); break;
        case 6: keys("?"); break;
        default: keys(std::string(1, "QZ#x\r"[r_.below(5)])); break;
      }
    }
    if (sig != 0) return send_signal(sig);
    if (at_test_prompt()) keys("\x1b");
    return {};
  }

  std::string check_end(Zek& z, int code, int expected) {
    std::string failure;
    auto fail = [&failure](const std::string& what) {
      if (failure.empty()) failure = what;
    };
    if (code != expected) {
      ++f_.bad_endings;
      if (code >= 128 && code != 128 + SIGINT && code != 128 + SIGTERM && code != 128 + SIGHUP &&
          code != 128 + SIGQUIT)
        ++f_.crashes;
      fail("ended with " + std::to_string(code) + ", not " + std::to_string(expected));
    }
    if (z.errors().find("Sanitizer") != std::string::npos || z.errors().find("runtime error:") != std::string::npos) {
      ++f_.sanitizer_reports;
      fail("sanitizer report: " + z.errors().substr(0, 2000));
    }
    // Every line of the simulation: none, except the socket a lost board
    // holds powered at the prompt.
    std::istringstream lines(z.errors());
    for (std::string l; std::getline(lines, l);) {
      if (l.rfind("sim:", 0) != 0) continue;
      bool at_prompt = l.find("socket still powered at the command prompt") != std::string::npos;
      if (at_prompt && dropped_) {
        ++f_.lost_prompts_powered;
        continue;
      }
      if (at_prompt) ++f_.prompts_powered;
      ++f_.violations;
      fail(l);
    }
    unsigned long flags = z.local_flags();
    if (!((flags & ECHO) && (flags & ICANON) && (flags & ISIG))) {
      ++f_.terminal_not_restored;
      fail("terminal not restored");
    }
    std::string trace = read_file("trace.txt");
    if (trace.size() < 3 || trace.substr(trace.size() - 3) != "E0\n") fail("the trace does not end with the reset");
    size_t last_reset = trace.rfind("E0\n");
    for (size_t at = last_reset == std::string::npos ? 0 : last_reset; at + 2 < trace.size(); at += 3) {
      unsigned byte = static_cast<unsigned>(std::stoul(trace.substr(at, 2), nullptr, 16));
      if (byte >= 0x81 && byte <= 0x9F && (byte & 1) != 0) fail("switched on after the last reset");
    }
    if (!failure.empty())
      failure += "\n--- screen (end) ---\n" + z.screen().substr(z.screen().size() > 3000 ? z.screen().size() - 3000 : 0) +
                 "\n--- errors ---\n" + z.errors().substr(0, 2000);
    return failure;
  }

  Figures& f_;
  Rng r_;
  TempCwd dir_;
  Zek* z_ = nullptr;
  const Chip* chip_ = nullptr;
  std::string type_;
  uint32_t buffer_size_ = 0;
  bool dropped_ = false;
  bool signalled_ = false;
  std::string stalled_;  // the first time the program did not take its keys
  std::vector<std::string> files_;
};

void print_figures(const Figures& f, double seconds, uint64_t seed) {
  std::printf("property run: seed %llu, %llu sessions in %.0f s\n", static_cast<unsigned long long>(seed),
              static_cast<unsigned long long>(f.sessions), seconds);
  std::printf("  keystrokes %llu, command prompts shown %llu, of them with the socket powered %llu\n",
              static_cast<unsigned long long>(f.keystrokes), static_cast<unsigned long long>(f.prompts),
              static_cast<unsigned long long>(f.prompts_powered));
  std::printf("  crashes %llu, sanitizer reports %llu, violations %llu, bad endings %llu, terminal left raw %llu\n",
              static_cast<unsigned long long>(f.crashes), static_cast<unsigned long long>(f.sanitizer_reports),
              static_cast<unsigned long long>(f.violations), static_cast<unsigned long long>(f.bad_endings),
              static_cast<unsigned long long>(f.terminal_not_restored));
  std::printf("  W reported OK %llu: %llu bytes checked against the chip's image file, %llu differing\n",
              static_cast<unsigned long long>(f.writes_ok), static_cast<unsigned long long>(f.image_bytes_checked),
              static_cast<unsigned long long>(f.image_mismatches));
  std::printf("  faults: %llu sessions on a board that stops answering (%llu commands ended by it, %llu prompts "
              "after it with the lost board's lines on), %llu with weak or dead cells\n",
              static_cast<unsigned long long>(f.drop_sessions), static_cast<unsigned long long>(f.lost_commands),
              static_cast<unsigned long long>(f.lost_prompts_powered),
              static_cast<unsigned long long>(f.weak_or_dead_sessions));
  std::printf("  keys sent into running commands %llu, prompts not recognised (recovered) %llu\n",
              static_cast<unsigned long long>(f.breaks_sent), static_cast<unsigned long long>(f.unknown_prompts));
  std::printf("  signals:");
  for (const auto& [sig, n] : f.signals) {
    const char* name = sig == SIGINT ? "INT" : sig == SIGTERM ? "TERM" : sig == SIGHUP ? "HUP" : "QUIT";
    std::printf(" %s %llu", name, static_cast<unsigned long long>(n));
  }
  std::printf("\n  commands:");
  for (const auto& [key, n] : f.commands) std::printf(" %s %llu", key.c_str(), static_cast<unsigned long long>(n));
  std::printf("\n");
  std::fflush(stdout);
}

// Whether this system shows what a child process is blocked in and how much
// it has read (/proc/PID/syscall and /proc/PID/io), which tells the sessions
// when the program waits for a key.
bool child_state_readable() {
  pid_t child = fork();
  if (child == 0) {
    pause();
    _exit(0);
  }
  bool readable = true;
  for (const char* what : {"syscall", "io"}) {
    std::string path = "/proc/" + std::to_string(child) + "/" + what;
    int fd = open(path.c_str(), O_RDONLY);
    char text[64];
    readable = readable && fd >= 0 && read(fd, text, sizeof text) > 0;
    if (fd >= 0) close(fd);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return readable;
}

constexpr int slices = 4;

class Property : public testing::TestWithParam<int> {};

TEST_P(Property, RandomSessionsKeepTheBenchSafeAndTheImageTrue) {
  if (!child_state_readable()) GTEST_SKIP() << "/proc does not show a child's system call and reads here";
  const int sessions = env_number("ZEK_PROPERTY_SESSIONS", default_sessions);
  const int seconds = env_number("ZEK_PROPERTY_SECONDS", default_seconds);
  const uint64_t seed = static_cast<uint64_t>(env_number("ZEK_PROPERTY_SEED", 1));
  const int first = env_number("ZEK_PROPERTY_FIRST", 0);  // to run a failed session again
  // This case's sessions, every fourth from its own, and its time.
  const int slice = GetParam();
  if (slice >= sessions) GTEST_SKIP() << "no session falls to this case";
  const std::chrono::duration<double> time_share{static_cast<double>(seconds) / slices};
  Figures f;
  auto start = clock::now();
  for (int i = first + slice; i < first + sessions && clock::now() - start < time_share; i += slices) {
    Session s(f, seed, i);
    auto session_start = clock::now();
    std::string failure = s.run();
    if (std::getenv("ZEK_PROPERTY_VERBOSE"))
      std::printf("session %d: %.2f s\n", i, std::chrono::duration<double>(clock::now() - session_start).count());
    ++f.sessions;
    if (!failure.empty()) {
      ++f.failures;
      ADD_FAILURE() << "session " << i << " of seed " << seed << ": " << failure;
      if (f.failures >= 3) break;
    }
  }
  double took = std::chrono::duration<double>(clock::now() - start).count();
  print_figures(f, took, seed);
  EXPECT_GT(f.sessions, 0u);
  EXPECT_EQ(f.crashes + f.sanitizer_reports + f.violations + f.prompts_powered + f.image_mismatches, 0u);
}

INSTANTIATE_TEST_SUITE_P(Slices, Property, testing::Range(0, slices));

}  // namespace
}  // namespace zek::test
