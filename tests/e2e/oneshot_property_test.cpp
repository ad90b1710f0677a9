// The one-shot commands on the simulated bench, in seeded random runs: a
// random word (write, verify, read, blank) on a random chip, its options in
// every form the command line takes (short and long, joined or apart, before
// or after the file, "--"), an Intel HEX, S-record or binary file with gaps,
// an offset, a lane of a 16- or 32-bit image, a pipe for the file; a chip
// left partly programmed by an earlier run, weak and dead cells, a socket pin
// held or open, a board that stops answering, a signal at a random moment;
// now and then two reads of two chips into the same file's lanes at once.
//
// Each run is judged by the chip's image file and the files afterwards,
// against a small model of what was asked that shares nothing with zek's
// code: the bytes the file holds, moved by the offset, those in the lane
// going to ROM address (a mod the block) / the lane step, all of them inside
// one block of the chip.
//   - false OK: exit 0, and the chip (or the file read) is not what was asked;
//   - wrong verdict: on a sound bench the run did not come to what the model
//     says (OK, NG or refused);
//   - socket left powered: a "sim:" line, or the command trace switching
//     something on after its last reset or not ending with one;
//   - crash: an exit status other than 0, 1, 2 and 128 + the signal sent;
//   - file lost: an input file changed, an existing output file changed other
//     than as asked, or one reported written that is missing or short.
// A run that exits 1 must leave the chip as it was; a write that fails or is
// ended may only have programmed the bytes asked, toward what was asked.
//
// ZEK_ONESHOT_RUNS and ZEK_PROPERTY_SEED size and seed it (the soak target
// runs 10,000); ZEK_ONESHOT_FIRST=N starts at run N, to run a failed one again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/env_number.h"
#include "support/rng.h"
#include "support/temp_dir.h"

namespace zek::test {
namespace {

using Bytes = std::map<uint32_t, uint8_t>;  // address: byte, of a file or a chip

#ifdef ZEK_PROPERTY_SANITIZED
constexpr int default_runs = 60;
#else
constexpr int default_runs = 300;
#endif


std::string hex(uint32_t v, int digits = 0) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, v);
  return text;
}

struct Chip {
  const char* sim;
  std::vector<std::string> types;  // short names and titles, as -t takes them
  uint32_t size;
  unsigned weight;
};
const std::vector<Chip> chips = {
    {"2732A", {"N32A", "32a", "2732A(quick)"}, 0x1000, 4}, {"2764", {"64", "2764"}, 0x2000, 5},
    {"27128A", {"128A", "27128a"}, 0x4000, 3},             {"27256", {"256", "27256"}, 0x8000, 6},
    {"27512", {"512", "27512"}, 0x10000, 3},               {"27101", {"101", "27101"}, 0x20000, 1},
};

// ---------------------------------------------------------------------------
// The files: written from the bytes they are to hold, read back the same way.

enum class Format { binary, hex, srec };

std::string hex_file(const Bytes& held) {
  std::string text;
  uint32_t upper = 0;
  auto record = [&text](uint8_t type, uint16_t address, const std::vector<uint8_t>& data) {
    uint8_t sum = static_cast<uint8_t>(data.size() + (address >> 8) + (address & 0xFF) + type);
    text += ":" + hex(static_cast<uint32_t>(data.size()), 2) + hex(address, 4) + hex(type, 2);
    for (uint8_t b : data) {
      text += hex(b, 2);
      sum = static_cast<uint8_t>(sum + b);
    }
    text += hex(static_cast<uint8_t>(0x100 - sum), 2) + "\r\n";
  };
  for (auto it = held.begin(); it != held.end();) {
    const uint32_t start = it->first;
    if (start >> 16 != upper) {
      upper = start >> 16;
      record(4, 0, {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)});
    }
    std::vector<uint8_t> data;
    // A record of up to 16 bytes in a row, within one 64 KB segment.
    while (it != held.end() && it->first == start + data.size() && data.size() < 16 &&
           it->first >> 16 == upper) {
      data.push_back(it->second);
      ++it;
    }
    record(0, static_cast<uint16_t>(start), data);
  }
  record(1, 0, {});
  return text;
}

std::string srec_file(const Bytes& held) {
  const uint32_t last = held.empty() ? 0 : held.rbegin()->first;
  const int kind = last <= 0xFFFF ? 1 : last <= 0xFFFFFF ? 2 : 3;
  std::string text = "S00600004844521B\n";
  for (auto it = held.begin(); it != held.end();) {
    const uint32_t start = it->first;
    std::vector<uint8_t> data;
    while (it != held.end() && it->first == start + data.size() && data.size() < 16) {
      data.push_back(it->second);
      ++it;
    }
    const uint8_t count = static_cast<uint8_t>(data.size() + kind + 2);
    uint8_t sum = count;
    text += "S" + std::to_string(kind) + hex(count, 2) + hex(start, 2 * (kind + 1));
    for (int i = 0; i <= kind; ++i) sum = static_cast<uint8_t>(sum + (start >> (8 * i)));
    for (uint8_t b : data) {
      text += hex(b, 2);
      sum = static_cast<uint8_t>(sum + b);
    }
    text += hex(static_cast<uint8_t>(~sum), 2) + "\n";
  }
  text += kind == 1 ? "S9030000FC\n" : kind == 2 ? "S804000000FB\n" : "S70500000000FA\n";
  return text;
}

std::string file_text(Format f, const Bytes& held) {
  if (f == Format::hex) return hex_file(held);
  if (f == Format::srec) return srec_file(held);
  std::string b;
  for (const auto& [a, v] : held) {
    if (a >= b.size()) b.resize(a + 1, '\xFF');
    b[a] = static_cast<char>(v);
  }
  return b;
}

uint32_t digits(const std::string& line, size_t at, size_t n) {
  return static_cast<uint32_t>(std::stoul(line.substr(at, n), nullptr, 16));
}

// The bytes a file holds; nullopt when it is no file of its format.
std::optional<Bytes> parse_file(Format f, const std::string& text) {
  Bytes held;
  if (f == Format::binary) {
    for (size_t i = 0; i < text.size(); ++i) held[static_cast<uint32_t>(i)] = static_cast<uint8_t>(text[i]);
    return held;
  }
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string l = text.substr(at, end - at);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (!l.empty()) lines.push_back(l);
    at = end + 1;
  }
  try {
    uint32_t base = 0;
    for (const std::string& l : lines) {
      if (f == Format::hex) {
        if (l[0] != ':') return std::nullopt;
        const uint32_t n = digits(l, 1, 2), address = digits(l, 3, 4), type = digits(l, 7, 2);
        if (type == 1) break;
        if (type == 4) base = digits(l, 9, 4) << 16;
        if (type == 2) base = digits(l, 9, 4) << 4;
        if (type == 0)
          for (uint32_t i = 0; i < n; ++i) held[base + address + i] = static_cast<uint8_t>(digits(l, 9 + 2 * i, 2));
      } else {
        if (l[0] != 'S') return std::nullopt;
        const int kind = l[1] - '0';
        if (kind < 1 || kind > 3) continue;
        const uint32_t count = digits(l, 2, 2);
        const uint32_t address = digits(l, 4, static_cast<size_t>(2 * (kind + 1)));
        const size_t data_at = 4 + static_cast<size_t>(2 * (kind + 1));
        for (uint32_t i = 0; i + static_cast<uint32_t>(kind) + 2 < count; ++i)
          held[address + i] = static_cast<uint8_t>(digits(l, data_at + 2 * i, 2));
      }
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return held;
}

// ---------------------------------------------------------------------------
// The model of what a command asks: lanes, blocks and the bytes held.

struct Lane {
  char suffix = 0;  // as given, 0 for none
  uint32_t step() const { return suffix == 0 ? 1 : (suffix == '0' || suffix == '1') ? 2 : 4; }
  uint32_t value() const {
    switch (suffix) {
      case '1': case 'B': case 'b': return 1;
      case 'C': case 'c': return 2;
      case 'D': case 'd': return 3;
      default: return 0;
    }
  }
  bool holds(uint64_t a) const { return a % step() == value(); }
};

// The ROM bytes a file asks for; nullopt when its bytes do not lie in one
// block of the chip (or no byte of the lane is there).
std::optional<std::map<uint32_t, uint8_t>> rom_targets(const Bytes& held, Lane lane, uint32_t size) {
  if (held.empty()) return std::nullopt;
  const uint64_t first = held.begin()->first, last = held.rbegin()->first, step = lane.step();
  uint64_t lane_first = first;
  while (!lane.holds(lane_first)) ++lane_first;
  uint64_t lane_last = last;
  while (lane_last > 0 && !lane.holds(lane_last)) --lane_last;
  const uint64_t span = uint64_t{size} * step;
  if (!lane.holds(lane_last) || lane_first > lane_last || lane_first / span != lane_last / span) return std::nullopt;
  std::map<uint32_t, uint8_t> rom;
  for (const auto& [a, v] : held)
    if (lane.holds(a)) rom[static_cast<uint32_t>((a % span) / step)] = v;
  if (rom.empty()) return std::nullopt;
  return rom;
}

// ---------------------------------------------------------------------------
// One run of the built program.

struct Ended {
  int code = -1;  // the exit status, 128 + a signal, -1 when it did not end
  std::string out;
  std::string err;
};

class Process {
 public:
  Process(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& in,
          const std::string& tag)
      : out_(".out" + tag), err_(".err" + tag) {
    const char* binary = std::getenv("ZEK_BINARY");
    if (binary == nullptr) throw std::runtime_error("ZEK_BINARY is not set");
    pid_ = fork();
    if (pid_ == 0) {
      int i = open(in.empty() ? "/dev/null" : in.c_str(), O_RDONLY);
      int o = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int e = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (i < 0 || o < 0 || e < 0) _exit(120);
      dup2(i, 0);
      dup2(o, 1);
      dup2(e, 2);
      std::vector<std::string> all = {"ZEK_LANG=en", "ZEK_OUTPUT=raw", "PATH=/usr/bin:/bin"};
      all.insert(all.end(), env.begin(), env.end());
      std::vector<char*> argv, envp;
      argv.push_back(const_cast<char*>(binary));
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      for (const std::string& v : all) envp.push_back(const_cast<char*>(v.c_str()));
      envp.push_back(nullptr);
      execve(binary, argv.data(), envp.data());
      _exit(127);
    }
  }
  void signal(int sig) const { kill(pid_, sig); }
  Ended wait(std::chrono::seconds limit) {
    Ended e;
    auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
      pid_t w = waitpid(pid_, &status, WNOHANG);
      if (w == pid_) break;
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        e.err = read_file(err_);
        return e;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    e.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    e.out = read_file(out_);
    e.err = read_file(err_);
    return e;
  }

 private:
  std::string out_, err_;
  pid_t pid_ = -1;
};

// ---------------------------------------------------------------------------
// What the runs count.

struct Figures {
  uint64_t runs = 0;
  uint64_t processes = 0;  // of zek: a pair of reads is two
  std::map<std::string, uint64_t> words;
  std::map<int, uint64_t> exits;
  uint64_t ok = 0;
  uint64_t false_ok = 0;
  uint64_t wrong_verdict = 0;
  uint64_t powered = 0;
  uint64_t violations = 0;
  uint64_t fault_breaches = 0;
  uint64_t crashes = 0;
  uint64_t hung = 0;
  uint64_t files_lost = 0;
  uint64_t chip_bytes_checked = 0;
  uint64_t ok_on_faulty_pin = 0;
  uint64_t file_bytes_checked = 0;
  uint64_t split = 0, offset = 0, piped = 0, pairs = 0;
  uint64_t faults = 0, drops = 0, pins = 0, signals = 0, worn = 0;
};

struct Asked {
  std::string word;
  const Chip* chip = nullptr;
  Lane lane;
  bool piped = false;
  bool sound = true;        // no fault, no signal, no option whose outcome the model leaves open
  bool pin_fault = false;
  // A socket pin held or open: the board reads and programs a data bit as
  // its pin has it, and a chip without its supply or enables reads erased,
  // which nothing on the board can tell from the chip's own bytes; so what an
  // OK read, verified or programmed through it is not judged, only what lies
  // outside it, and a breach the fault itself causes is no failure.
  bool faulty_pin = false;
  bool refused = false;  // an option this bench refuses (a parport device)
  int sig = 0;
  std::vector<std::string> args;
  std::vector<std::string> env;
};

class OneShotRun {
 public:
  OneShotRun(Figures& f, uint64_t seed, int index) : f_(f), r_(seed * 7919 + static_cast<uint64_t>(index) + 17) {}

  std::string go() {
    std::vector<unsigned> weights;
    for (const Chip& c : chips) weights.push_back(c.weight);
    unsigned total = 0, pick = 0;
    for (unsigned w : weights) total += w;
    pick = r_.below(total);
    size_t ci = 0;
    while (pick >= weights[ci]) pick -= weights[ci++];
    a_.chip = &chips[ci];
    const uint32_t size = a_.chip->size;

    // The chip as an earlier run left it: erased, or partly programmed.
    std::string image(size, '\xFF');
    if (r_.chance(0.3)) {
      ++f_.worn;
      for (int i = static_cast<int>(r_.below(200)); i > 0; --i)
        image[r_.below(size)] &= static_cast<char>(r_.below(256));
    }
    write_file("chip.bin", image);
    std::string sim = std::string("ZEK_SIM=chip=") + a_.chip->sim + ",image=chip.bin,seed=" + std::to_string(r_.below(100));
    bench_faults(sim, size);
    a_.env = {sim, "ZEK_TRACE=trace.txt"};

    const unsigned w = r_.below(20);
    a_.word = w < 9 ? "write" : w < 13 ? "verify" : w < 18 ? "read" : "blank";
    ++f_.words[a_.word];
    if (a_.word == "read" && r_.chance(0.1)) return pair_of_reads();
    return a_.word == "read" ? read_run(image) : a_.word == "blank" ? blank_run(image) : file_run(image);
  }

 private:
  void bench_faults(std::string& sim, uint32_t size) {
    if (r_.chance(0.12)) {
      ++f_.faults;
      a_.sound = false;
      sim += ",weak=" + hex(r_.below(size)) + ":" + std::to_string(1 + r_.below(40));
      if (r_.chance(0.5)) sim += ",dead=" + hex(r_.below(size));
    }
    if (r_.chance(0.05)) {
      ++f_.pins;
      a_.sound = false;
      a_.pin_fault = true;
      // A data pin, or a supply or control pin of the 28-pin position.
      static const std::vector<int> pins = {13, 14, 15, 17, 18, 19, 20, 21, 30, 3, 22, 24};
      static const std::vector<std::string> how = {"low", "high", "open"};
      const int pin = r_.pick(pins);
      a_.faulty_pin = true;
      sim += ",pin=" + std::to_string(pin) + ":" + r_.pick(how);
    }
    if (r_.chance(0.05)) {
      ++f_.drops;
      a_.sound = false;
      sim += ",board=drop:" + std::to_string(101 + r_.below(4000));
    }
    if (r_.chance(0.06)) {
      static const std::vector<int> sigs = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
      a_.sig = r_.pick(sigs);
      a_.sound = false;
    }
  }

  // An option in one of its forms.
  void option(std::vector<std::string>& opts, const std::string& name, const std::string& value, char letter = 0) {
    if (letter != 0 && r_.chance(0.5)) {
      if (value.empty()) {
        opts.push_back(std::string("-") + letter);
      } else if (r_.chance(0.5)) {
        opts.push_back(std::string("-") + letter + value);
      } else {
        opts.push_back(std::string("-") + letter);
        opts.push_back(value);
      }
      return;
    }
    if (value.empty()) {
      opts.push_back("--" + name);
    } else if (r_.chance(0.5)) {
      opts.push_back("--" + name + "=" + value);
    } else {
      opts.push_back("--" + name);
      opts.push_back(value);
    }
  }

  // The options every board word may take, the lane, and the arguments in
  // a random order around the file.
  void common_options(std::vector<std::vector<std::string>>& groups, bool with_lane) {
    std::vector<std::string> o;
    option(o, "type", r_.pick(a_.chip->types), 't');
    groups.push_back(o);
    if (with_lane && r_.chance(0.3)) {
      a_.lane.suffix = "01ABCDabcd"[r_.below(10)];
      ++f_.split;
      o.clear();
      option(o, "split", std::string(1, a_.lane.suffix));
      groups.push_back(o);
    }
    if (r_.chance(0.15)) {
      o.clear();
      option(o, "quiet", "", 'q');
      groups.push_back(o);
    }
    if (r_.chance(0.15)) {
      o.clear();
      option(o, "json", "");
      groups.push_back(o);
    }
    if (r_.chance(0.1)) {
      o.clear();
      a_.refused = r_.chance(0.2);  // the device of a port is for the parport machine
      option(o, "port", a_.refused ? "/dev/parport0" : "1");
      groups.push_back(o);
    }
    if (r_.chance(0.08)) {
      o.clear();
      // A count of EMS units the chip may or may not fit in.
      option(o, "ems", std::to_string(r_.below(5)));
      groups.push_back(o);
      a_.sound = false;
    }
  }

  void arrange(std::vector<std::vector<std::string>> groups, const std::string& file) {
    std::shuffle(groups.begin(), groups.end(), r_.g);
    a_.args = {a_.word};
    const bool dashes = !file.empty() && r_.chance(0.15);
    const size_t file_at = file.empty() || dashes ? groups.size() : r_.below(static_cast<uint32_t>(groups.size() + 1));
    for (size_t i = 0; i <= groups.size(); ++i) {
      if (i == file_at && !file.empty()) {
        if (dashes) a_.args.emplace_back("--");
        a_.args.push_back(file);
      }
      if (i < groups.size()) a_.args.insert(a_.args.end(), groups[i].begin(), groups[i].end());
    }
  }

  // The file's name for its format, the --format that goes with it, or the
  // pipe.
  struct Naming {
    std::string name;
    std::optional<std::string> format_option;
  };
  Naming name_for(Format f, const std::string& stem) {
    static const std::vector<std::string> hex_names = {".hex", ".HEX"};
    static const std::vector<std::string> srec_names = {".s", ".mot", ".S28", ".s37", ".sr"};
    static const std::vector<std::string> bin_names = {".bin", ".rom", ""};
    Naming n;
    const std::vector<std::string>& ext = f == Format::hex ? hex_names : f == Format::srec ? srec_names : bin_names;
    n.name = stem + r_.pick(ext);
    if (r_.chance(0.15)) {
      n.name = stem + ".dat";
      n.format_option = f == Format::hex ? "hex" : f == Format::srec ? (r_.chance(0.5) ? "srec" : "S37") : "bin";
      if (f == Format::binary) n.name = stem + ".hex";  // the option, not the extension
    }
    return n;
  }

  // The bytes of a file to write or verify: a few runs with gaps, in one
  // block or, now and then, across two.
  Bytes random_bytes(uint32_t size, Lane lane, const std::string& image) {
    Bytes held;
    const uint32_t span = size * lane.step();
    const uint32_t block = r_.chance(0.7) ? 0 : r_.below(4) * span;
    const bool matching = r_.chance(0.35);  // the chip's bytes, for a verify that may pass
    for (int runs = 1 + static_cast<int>(r_.below(5)); runs > 0; --runs) {
      uint32_t at = block + r_.below(span);
      for (uint32_t n = 1 + r_.below(r_.chance(0.2) ? 600 : 40); n > 0; --n, ++at) {
        uint8_t v = static_cast<uint8_t>(r_.chance(0.3) ? 0xFF : r_.below(256));
        if (matching) v = static_cast<uint8_t>(image[((at % span) / lane.step()) % size]);
        held[at] = v;
      }
    }
    return held;
  }

  std::string file_run(const std::string& image) {
    std::vector<std::vector<std::string>> groups;
    common_options(groups, true);
    const uint32_t size = a_.chip->size;
    const Format f = static_cast<Format>(r_.below(3));
    Bytes held = random_bytes(size, a_.lane, image);
    std::string text = file_text(f, held);
    if (f == Format::binary) held = *parse_file(Format::binary, text);  // a binary file holds its gaps too
    // The offset moves the file's bytes: by a block, a little, below zero.
    uint32_t offset = 0;
    if (r_.chance(0.25)) {
      ++f_.offset;
      const uint32_t span = size * a_.lane.step();
      const unsigned kind = r_.below(4);
      offset = kind == 0 ? r_.below(4) * span : kind == 1 ? r_.below(0x100) : kind == 2 ? 0u - r_.below(0x40) : r_.below(span);
      const bool negative = offset > 0x80000000u;
      std::string value = negative ? "-" + hex(0u - offset) : hex(offset);
      if (r_.chance(0.3)) value = (negative ? "-0x" : "0x") + value.substr(negative ? 1 : 0);
      if (r_.chance(0.3)) std::transform(value.begin(), value.end(), value.begin(), ::tolower);
      std::vector<std::string> o;
      option(o, "offset", value);
      groups.push_back(o);
      Bytes moved;
      for (const auto& [addr, v] : held) moved[addr + offset] = v;
      held = moved;
    }
    Naming naming = name_for(f, "in");
    write_file(naming.name, text);
    std::string file = naming.name;
    if (r_.chance(0.12)) {
      ++f_.piped;
      a_.piped = true;
      file = "-";
      if (f != Format::binary) naming.format_option = f == Format::hex ? "HEX" : "srec";
    }
    if (naming.format_option) {
      std::vector<std::string> o;
      option(o, "format", *naming.format_option);
      groups.push_back(o);
    }
    if (a_.word == "write") {
      std::vector<std::string> o;
      if (r_.chance(0.15)) option(o, "pulse", std::to_string(r_.chance(0.5) ? 100 + r_.below(2000) : 1000));
      if (r_.chance(0.15)) option(o, "add", std::to_string(r_.below(5)));
      if (r_.chance(0.1)) option(o, "no-verify", "");
      if (!o.empty()) groups.push_back(o);
      if (!o.empty()) a_.sound = false;  // a pulse that may not program a weak cell
    }
    arrange(groups, file);

    const std::optional<std::map<uint32_t, uint8_t>> targets = rom_targets(held, a_.lane, size);
    // Past the conventional block the buffer is as large as --ems or the
    // file makes it: the model leaves that verdict open.
    const bool in_buffer = held.rbegin()->first < 0xE0000;
    Ended e = start(a_.piped ? naming.name : "");
    std::string failure = common_checks(e);
    if (read_file(naming.name) != text) {
      ++f_.files_lost;
      failure += "the input file changed; ";
    }
    const std::string after = read_file("chip.bin");
    if (after.size() != size) return failure + "the chip's image is " + std::to_string(after.size()) + " bytes";
    if (!in_buffer) a_.sound = false;

    // What the model says of it on a sound bench.
    int expected = 1;
    std::string wanted = image;
    if (targets) {
      bool erase = false, differ = false;
      for (const auto& [rom, v] : *targets) {
        const auto now = static_cast<uint8_t>(image[rom]);
        erase = erase || (v & ~now) != 0;
        differ = differ || v != now;
        if (a_.word == "write") wanted[rom] = static_cast<char>(v);
      }
      expected = (a_.word == "write" ? erase : differ) ? 2 : 0;
      if (a_.word == "write" && erase) wanted = image;
    }
    if (a_.refused) expected = 1;
    if (a_.sound && e.code != expected) {
      ++f_.wrong_verdict;
      failure += "exit " + std::to_string(e.code) + ", the model says " + std::to_string(expected) + "; ";
    }
    if (e.code == 0 && a_.faulty_pin) {
      ++f_.ok;
      ++f_.ok_on_faulty_pin;
      if (after.size() == size && a_.word == "verify" && after != image) failure += "verify changed the chip; ";
    } else if (e.code == 0) {
      ++f_.ok;
      if (!targets || expected != 0) {
        ++f_.false_ok;
        failure += "OK, though the model says " + std::to_string(expected) + "; ";
      }
      f_.chip_bytes_checked += size;
      if (after != wanted) {
        ++f_.false_ok;
        failure += "OK, and the chip differs from what was asked at " + first_difference(after, wanted) + "; ";
      }
    } else if (a_.word == "verify" || e.code == 1) {
      if (after != image) failure += "the chip changed, exit " + std::to_string(e.code) + "; ";
    }
    if (e.code != 0 && a_.word == "write" && targets && !a_.pin_fault) {
      // A write that failed or was ended: only the bytes asked, toward them.
      for (uint32_t rom = 0; rom < size; ++rom) {
        const auto was = static_cast<uint8_t>(image[rom]), now = static_cast<uint8_t>(after[rom]);
        auto t = targets->find(rom);
        const uint8_t want = t == targets->end() ? was : t->second;
        if ((now & ~was) != 0 || ((want & was) & ~now) != 0) {
          failure += "a failed write left ROM " + hex(rom) + " at " + hex(now) + " (was " + hex(was) + ", asked " +
                     hex(want) + "); ";
          break;
        }
      }
    }
    return failure;
  }

  std::string blank_run(const std::string& image) {
    std::vector<std::vector<std::string>> groups;
    common_options(groups, false);
    arrange(groups, "");
    Ended e = start("");
    std::string failure = common_checks(e);
    const std::string after = read_file("chip.bin");
    const bool blank = image.find_first_not_of('\xFF') == std::string::npos;
    if (a_.sound && e.code != (a_.refused ? 1 : blank ? 0 : 2)) {
      ++f_.wrong_verdict;
      failure += "blank ended " + std::to_string(e.code) + "; ";
    }
    if (e.code == 0 && a_.faulty_pin) {
      ++f_.ok;
      ++f_.ok_on_faulty_pin;
    } else if (e.code == 0) {
      ++f_.ok;
      f_.chip_bytes_checked += image.size();
      if (!blank) {
        ++f_.false_ok;
        failure += "blank said OK of a programmed chip; ";
      }
    }
    if (after != image) failure += "blank changed the chip; ";
    return failure;
  }

  // What a read's file must hold: the chip in its lanes of the first block,
  // everything else as the file had it (erased bytes where it had none).
  static Bytes read_result(const std::string& chip, Lane lane, const std::optional<Bytes>& old, bool unjudged_lanes,
                           uint32_t& last) {
    const uint32_t step = lane.step();
    const uint32_t span = static_cast<uint32_t>(chip.size()) * step;
    last = span - 1;
    if (lane.suffix != 0 && old && !old->empty()) last = std::max(last, old->rbegin()->first);
    Bytes want;
    for (uint32_t a = 0; a <= last; ++a) {
      if (a < span && lane.holds(a)) {
        if (!unjudged_lanes) want[a] = static_cast<uint8_t>(chip[(a % span) / step]);
      } else if (old) {
        auto it = old->find(a);
        want[a] = it == old->end() ? 0xFF : it->second;
      } else {
        want[a] = 0xFF;
      }
    }
    return want;
  }

  // Where a file read holds other than what it must; empty when it holds that.
  std::string read_differs(const std::optional<Bytes>& got, const Bytes& want, uint32_t last, Format f) {
    if (!got) return "does not read as its format";
    for (const auto& [a, v] : want) {
      auto it = got->find(a);
      // A text file may leave erased bytes out; the lanes read and what the
      // file held before are there.
      if (it == got->end()) {
        if (f == Format::binary || v != 0xFF) return "has no byte at " + hex(a);
        continue;
      }
      ++f_.file_bytes_checked;
      if (it->second != v) return "holds " + hex(it->second) + " at " + hex(a) + ", not " + hex(v);
    }
    if (!got->empty() && got->rbegin()->first > last) return "runs past its end";
    return {};
  }

  std::string read_run(const std::string& image) {
    std::vector<std::vector<std::string>> groups;
    common_options(groups, true);
    const Format f = static_cast<Format>(r_.below(3));
    Naming naming = name_for(f, "out");
    if (naming.format_option) {
      std::vector<std::string> o;
      option(o, "format", *naming.format_option);
      groups.push_back(o);
    }
    // The output as it is before: none, or a file of its own bytes.
    std::string old_text;
    bool existed = r_.chance(0.5) && !naming.name.empty();
    if (existed) {
      Bytes old;
      uint32_t from = r_.below(0x100), length = 1 + r_.below(a_.chip->size * 3);
      if (f != Format::binary) length = std::min(length, 0x800u);
      for (uint32_t a = from; a < from + length; ++a) old[a] = static_cast<uint8_t>(r_.below(256));
      old_text = file_text(f, old);
      write_file(naming.name, old_text);
    }
    std::string file = naming.name;
    if (r_.chance(0.12) && !existed) {
      ++f_.piped;
      a_.piped = true;
      file = "-";
    }
    arrange(groups, file);
    Ended e = start("");
    std::string failure = common_checks(e);
    const std::string after = read_file("chip.bin");
    if (after != image) failure += "read changed the chip; ";
    if (a_.sound && e.code != (a_.refused ? 1 : 0)) {
      ++f_.wrong_verdict;
      failure += "read ended " + std::to_string(e.code) + "; ";
    }
    const Format out_format = a_.piped && !naming.format_option ? Format::binary : f;
    const std::optional<Bytes> old = existed ? parse_file(f, old_text) : std::nullopt;
    uint32_t last = 0;
    const Bytes want = read_result(image, a_.lane, old, a_.faulty_pin, last);
    const std::string now = a_.piped ? e.out : read_file(naming.name);
    if (e.code == 0) {
      ++f_.ok;
      f_.chip_bytes_checked += image.size();
      std::string differs = read_differs(parse_file(out_format, now), want, last, out_format);
      if (!differs.empty()) {
        ++f_.files_lost;
        failure += "read said OK and its file " + differs + "; ";
      }
    } else if (!a_.piped) {
      // Failed or ended: the file as it was, or, after a signal, whole.
      const bool as_before = existed ? now == old_text : access(naming.name.c_str(), F_OK) != 0;
      const bool whole = e.code == 128 + a_.sig && read_differs(parse_file(out_format, now), want, last, out_format).empty();
      if (!as_before && !whole) {
        ++f_.files_lost;
        failure += "a read that ended " + std::to_string(e.code) + " left its file neither as it was nor whole; ";
      }
    }
    return failure;
  }

  // Two reads of two chips at once into the lanes 0 and 1 of one binary
  // file: each either reads its lane in, or is refused by the other's lock;
  // no lane read in is lost.
  std::string pair_of_reads() {
    ++f_.pairs;
    const uint32_t size = a_.chip->size;
    std::string images[2];
    for (int i = 0; i < 2; ++i) {
      images[i].resize(size);
      for (char& c : images[i]) c = static_cast<char>(r_.below(256));
      write_file("chip" + std::to_string(i) + ".bin", images[i]);
    }
    std::string old_text;
    if (r_.chance(0.5)) {
      old_text.resize(r_.below(size * 3));
      for (char& c : old_text) c = static_cast<char>(r_.below(256));
      write_file("pair.bin", old_text);
    }
    const bool existed = !old_text.empty();
    std::vector<Process> runs;
    for (int i = 0; i < 2; ++i) {
      std::vector<std::string> type, split;
      option(type, "type", r_.pick(a_.chip->types), 't');
      option(split, "split", std::to_string(i));
      if (r_.chance(0.5)) std::swap(type, split);
      std::vector<std::string> opts = {"read"};
      opts.insert(opts.end(), type.begin(), type.end());
      opts.insert(opts.end(), split.begin(), split.end());
      opts.emplace_back("pair.bin");
      runs.emplace_back(opts,
                        std::vector<std::string>{std::string("ZEK_SIM=chip=") + a_.chip->sim + ",image=chip" +
                                                     std::to_string(i) + ".bin",
                                                 "ZEK_TRACE=trace" + std::to_string(i) + ".txt"},
                        "", std::to_string(i));
      if (i == 0 && r_.chance(0.5)) std::this_thread::sleep_for(std::chrono::microseconds(r_.below(20000)));
    }
    std::string failure;
    bool read_in[2] = {false, false};
    for (int i = 0; i < 2; ++i) {
      Ended e = runs[static_cast<size_t>(i)].wait(std::chrono::seconds(60));
      ++f_.processes;
      ++f_.exits[e.code];
      failure += crash_checks(e, 0, "trace" + std::to_string(i) + ".txt");
      if (e.code != 0 && e.code != 1) failure += "a read of the pair ended " + std::to_string(e.code) + "; ";
      if (e.code == 1 && e.err.find(".lock") == std::string::npos) failure += "a read of the pair refused: " + e.err;
      read_in[i] = e.code == 0;
      if (e.code == 0) ++f_.ok;
    }
    const std::string now = read_file("pair.bin");
    std::optional<Bytes> got = parse_file(Format::binary, now);
    Bytes old = *parse_file(Format::binary, old_text);
    for (uint32_t a = 0; a < std::max<uint32_t>(2 * size, static_cast<uint32_t>(old_text.size())); ++a) {
      const Lane lane{static_cast<char>('0' + a % 2)};
      std::optional<uint8_t> v;
      if (a < 2 * size && read_in[a % 2]) v = static_cast<uint8_t>(images[a % 2][a / 2]);
      else if (old.count(a)) v = old[a];
      else if (read_in[0] || read_in[1]) v = 0xFF;
      (void)lane;
      if (!v) continue;
      auto it = got->find(a);
      ++f_.file_bytes_checked;
      if (it == got->end() || it->second != *v) {
        ++f_.files_lost;
        failure += "the pair's file lost byte " + hex(a) + (existed ? " (it existed)" : "") + "; ";
        break;
      }
    }
    return failure;
  }

  Ended start(const std::string& in) {
    Process p(a_.args, a_.env, in, "");
    if (a_.sig != 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(r_.below(r_.chance(0.5) ? 3000 : 60000)));
      p.signal(a_.sig);
      ++f_.signals;
    }
    Ended e = p.wait(std::chrono::seconds(60));
    ++f_.exits[e.code];
    return e;
  }

  // No crash, no hang, no sim: line, the socket off at the end of the trace.
  std::string crash_checks(const Ended& e, int sig, const std::string& trace_name) {
    std::string failure;
    if (e.code == -1) {
      ++f_.hung;
      failure += "did not end within 60 s; ";
    } else if (e.code > 2 && !(sig != 0 && e.code == 128 + sig)) {
      ++f_.crashes;
      failure += "ended with " + std::to_string(e.code) + "; ";
    }
    if (e.err.find("Sanitizer") != std::string::npos || e.err.find("runtime error:") != std::string::npos) {
      ++f_.crashes;
      failure += "sanitizer report; ";
    }
    // The simulation's lines: the socket left powered, or a breach of the
    // chip's ratings, other than the one a held data pin reports of itself.
    bool powered = e.err.find("socket still powered") != std::string::npos;
    for (size_t at = e.err.find("sim:"); at != std::string::npos; at = e.err.find("sim:", at + 1)) {
      const std::string line = e.err.substr(at, e.err.find('\n', at) - at);
      if (line.find("socket still powered") != std::string::npos) continue;
      if (a_.pin_fault) {
        ++f_.fault_breaches;
        continue;
      }
      ++f_.violations;
      failure += line + "; ";
    }
    const std::string trace = read_file(trace_name);
    if (!trace.empty()) {
      if (trace.size() < 3 || trace.substr(trace.size() - 3) != "E0\n") powered = true;
      const size_t last_reset = trace.rfind("E0\n");
      for (size_t at = last_reset == std::string::npos ? 0 : last_reset; at + 2 < trace.size(); at += 3) {
        const unsigned byte = static_cast<unsigned>(std::stoul(trace.substr(at, 2), nullptr, 16));
        if (byte >= 0x81 && byte <= 0x9F && (byte & 1) != 0) powered = true;
      }
    }
    if (powered) {
      ++f_.powered;
      failure += "the socket was left powered; ";
    }
    return failure;
  }

  std::string common_checks(const Ended& e) {
    ++f_.processes;
    errors_ = e.err;
    return crash_checks(e, a_.sig, "trace.txt");
  }

  static std::string first_difference(const std::string& a, const std::string& b) {
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
      if (a[i] != b[i])
        return "ROM " + hex(static_cast<uint32_t>(i)) + " (" + hex(static_cast<uint8_t>(a[i])) + ", asked " +
               hex(static_cast<uint8_t>(b[i])) + ")";
    return "its length";
  }

 public:
  std::string command_line() const {
    std::string line;
    for (const std::string& v : a_.env) line += v + " ";
    line += "zek";
    for (const std::string& arg : a_.args) line += " '" + arg + "'";
    if (a_.piped) line += " (piped)";
    if (a_.sig != 0) line += " + signal " + std::to_string(a_.sig);
    return line;
  }
  const std::string& errors() const { return errors_; }

 private:
  Figures& f_;
  Rng r_;
  Asked a_;
  std::string errors_;  // the last run's standard error
};

void print_figures(const Figures& f, double seconds, uint64_t seed) {
  auto n = [](uint64_t v) { return static_cast<unsigned long long>(v); };
  std::printf("one-shot runs: seed %llu, %llu runs (%llu zek processes) in %.0f s\n", n(seed), n(f.runs),
              n(f.processes), seconds);
  std::printf("  false OK %llu, wrong verdicts %llu, socket left powered %llu, other sim: lines %llu, crashes %llu, "
              "hung %llu, files lost %llu\n",
              n(f.false_ok), n(f.wrong_verdict), n(f.powered), n(f.violations), n(f.crashes), n(f.hung),
              n(f.files_lost));
  std::printf("  OK %llu (%llu through a faulty socket pin, not judged): chip bytes checked %llu, file bytes checked "
              "%llu; breaches a pin fault caused %llu\n",
              n(f.ok), n(f.ok_on_faulty_pin), n(f.chip_bytes_checked), n(f.file_bytes_checked), n(f.fault_breaches));
  std::printf("  words:");
  for (const auto& [w, c] : f.words) std::printf(" %s %llu", w.c_str(), n(c));
  std::printf("; exits:");
  for (const auto& [code, c] : f.exits) std::printf(" %d: %llu", code, n(c));
  std::printf("\n  lanes %llu, offsets %llu, pipes %llu, pairs of reads %llu; chips worn %llu, weak or dead %llu, "
              "pin faults %llu, boards dropping %llu, signals %llu\n",
              n(f.split), n(f.offset), n(f.piped), n(f.pairs), n(f.worn), n(f.faults), n(f.pins), n(f.drops),
              n(f.signals));
  std::fflush(stdout);
}

TEST(OneShotProperty, RandomRunsDoWhatWasAskedOfTheChipAndTheFiles) {
  const int runs = env_number("ZEK_ONESHOT_RUNS", default_runs);
  const uint64_t seed = static_cast<uint64_t>(env_number("ZEK_PROPERTY_SEED", 1));
  const int first = env_number("ZEK_ONESHOT_FIRST", 0);
  Figures f;
  int failures = 0;
  auto start = std::chrono::steady_clock::now();
  for (int i = first; i < first + runs && failures < 3; ++i) {
    TempCwd dir;
    OneShotRun run(f, seed, i);
    std::string failure = run.go();
    ++f.runs;
    if (!failure.empty()) {
      ++failures;
      ADD_FAILURE() << "run " << i << " of seed " << seed << ": " << run.command_line() << "\n  " << failure
                    << "\n  standard error: " << run.errors().substr(0, 1500);
    }
  }
  print_figures(f, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), seed);
  EXPECT_GT(f.runs, 0u);
  EXPECT_EQ(f.false_ok + f.wrong_verdict + f.powered + f.violations + f.crashes + f.hung + f.files_lost, 0u);
}

}  // namespace
}  // namespace zek::test
