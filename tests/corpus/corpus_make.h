// What the generator of the corpus builds its sessions with: the session
// list, the environment every session has, and the input files (binary,
// Intel HEX, S-record and chip images).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "corpus/corpus.h"

namespace zek::test::corpus {

// The generator's random numbers: SplitMix64 from a fixed seed, so that the
// sessions are the same on every machine and every standard library.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
  bool chance(uint32_t percent) { return below(100) < percent; }
  template <typename T>
  const T& pick(const std::vector<T>& from) {
    return from[below(static_cast<uint32_t>(from.size()))];
  }

 private:
  uint64_t state_;
};

// The entries of every session: the locale (C.UTF-8, whatever the machine's),
// the console's own bytes, and, unless a session says otherwise, the trace.
inline const std::vector<std::string> common_env = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "ZEK_OUTPUT=raw"};
inline const std::string traced_env = "ZEK_TRACE=trace.txt";

inline std::string sim(const std::string& settings) { return "ZEK_SIM=" + settings; }
inline std::string dos(const std::string& settings) { return "ZEK_DOS=" + settings; }
inline const std::string esc = "\x1b";

struct Maker {
  std::vector<Session> sessions;

  Session& script(const char* family, const std::string& name, std::string keys, std::vector<std::string> args = {},
                  std::vector<std::string> env = {}, std::vector<File> files = {}) {
    return add(family, name, std::move(args), std::move(env), std::move(files), true, std::move(keys));
  }
  // The same without ZEK_TRACE.
  Session& untraced(const char* family, const std::string& name, std::string keys, std::vector<std::string> args = {},
                    std::vector<std::string> env = {}, std::vector<File> files = {}) {
    return add(family, name, std::move(args), std::move(env), std::move(files), false, std::move(keys));
  }
  Session& terminal(const char* family, const std::string& name, std::vector<Step> steps,
                    std::vector<std::string> args = {}, std::vector<std::string> env = {},
                    std::vector<File> files = {}) {
    Session& s = add(family, name, std::move(args), std::move(env), std::move(files), true, {});
    s.at_terminal = true;
    s.steps = std::move(steps);
    return s;
  }

 private:
  Session& add(const char* family, const std::string& name, std::vector<std::string> args, std::vector<std::string> env,
               std::vector<File> files, bool traced, std::string keys) {
    Session s;
    s.family = family;
    s.name = name;
    s.args = std::move(args);
    s.env = common_env;
    if (traced) s.env.push_back(traced_env);
    s.env.insert(s.env.end(), env.begin(), env.end());
    s.files = std::move(files);
    s.keys = std::move(keys);
    sessions.push_back(std::move(s));
    return sessions.back();
  }
};

// The sessions at a terminal.
void add_terminal_sessions(Maker& m);

// ---------------------------------------------------------------------------
// Input files.

std::string counting(size_t n, unsigned first = 0, unsigned step = 1);
std::string seeded_bytes(size_t n, uint64_t seed);
// An erased chip of `size` bytes with `bytes` programmed at `at`.
std::string chip_image(size_t size, size_t at = 0, std::string_view bytes = {});
// Intel HEX data records (with extended linear address records where the
// data passes 64 KB boundaries) and the end record.
std::string intel_hex(uint32_t address, std::string_view bytes, size_t per_record = 16);
std::string intel_record(uint16_t address, uint8_t type, std::string_view data);
// S-records of kind 1, 2 or 3 (16-, 24-, 32-bit addresses): a header, the
// data, the count record and the matching end record.
std::string motorola(int kind, uint32_t address, std::string_view bytes, size_t per_record = 16);
std::string motorola_record(char type, uint32_t address, int address_bytes, std::string_view data);
// The text with the character at `at` of line `line` (from 0) replaced.
std::string damaged(std::string text, size_t line, size_t at, char with);

}  // namespace zek::test::corpus
