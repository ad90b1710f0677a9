// A buffer store brought up on its own, in a fresh current directory, the
// loads' and saves' reports on its console as the dialogue shows them, and
// the record makers the file tests share.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "buffer/store.h"
#include "buffer/store_rig.h"
#include "files/files.h"
#include "shell/dialogue_report.h"
#include "support/temp_dir.h"

namespace zek::test {

// conv_kb: the largest free conventional block (the buffer's main block is
// 64 KB less, in 64 KB units); ems_units: 64 KB units of EMS after it.
inline DosConfig files_dos(uint32_t conv_kb) {
  return DosConfig{.conv_paragraphs = static_cast<uint16_t>(std::min<uint32_t>(conv_kb * 64, conv_paragraphs_max))};
}

struct Files : StoreParts {
  explicit Files(uint32_t conv_kb = 960, uint16_t ems_units = 0) : StoreParts(files_dos(conv_kb)) {
    buf.bring_up(ems_units, exits);
    buf_fill_all(buf, 0xFF);
  }

  // Loads bytes from a file of that name at the offset; the screen it printed.
  std::string load(const std::string& name, const std::string& bytes, int32_t offset = 0) {
    write_file(name, bytes);
    loaded = load_file(buf, report, name, static_cast<uint32_t>(offset));
    outcome = loaded.outcome;
    return screen();
  }

  std::string bytes(uint32_t address, uint32_t count) {
    std::string out;
    for (uint32_t i = 0; i < count; ++i) out.push_back(static_cast<char>(buf_get(buf, address + i)));
    return out;
  }
  void put_bytes(uint32_t address, const std::string& data) {
    for (size_t i = 0; i < data.size(); ++i) buf_put(buf, address + static_cast<uint32_t>(i), static_cast<uint8_t>(data[i]));
  }

  DialogueFileReport report{con};
  TempCwd dir;
  LoadOutcome outcome = LoadOutcome::no_file;
  LoadResult loaded;  // of the last load
};

// The screen's text without its carriage returns.
inline std::string no_cr(std::string s) {
  std::erase(s, '\r');
  return s;
}

// Saves of a buffer whose bytes hold the low bytes of their addresses.
struct Saver {
  explicit Saver(uint32_t conv_kb = 960, uint16_t ems_units = 0) : f(conv_kb, ems_units) {
    for (uint32_t a = 0; a < 0x20000; ++a) buf_put(f.buf, a, static_cast<uint8_t>(a));
  }
  // Saves "NAME FIRST LAST" (the addresses in hex), with its screen in screen.
  SaveOutcome save(const std::string& line) {
    std::istringstream in(line);
    std::string name;
    uint32_t first = 0;
    uint32_t last = 0;
    in >> name >> std::hex >> first >> last;
    SaveOutcome outcome = save_file(f.buf, f.report, name, first, last).outcome;
    screen = no_cr(f.dev.take_output());
    return outcome;
  }
  // The screen's last line, with its line feed.
  std::string last_line() const { return screen.substr(screen.rfind('\n', screen.size() - 2) + 1); }

  Files f;
  std::string screen;
};

// A full disk for every file this process writes, root's included: a write
// past `room` more bytes fails (EFBIG) as it would with no space left.
class FullDisk {
 public:
  explicit FullDisk(rlim_t room = 0) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{.rlim_cur = room, .rlim_max = old_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FullDisk() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
};

// The names in a directory, the current one by default.
inline std::set<std::string> directory_names(const std::string& dir = ".") {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

inline std::string hex_bytes(const std::vector<uint8_t>& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// An Intel HEX record with the right count and checksum (adjusted by sum_error).
inline std::string ihex(uint16_t address, uint8_t type, const std::vector<uint8_t>& data, int sum_error = 0) {
  std::vector<uint8_t> b = {static_cast<uint8_t>(data.size()), static_cast<uint8_t>(address >> 8),
                            static_cast<uint8_t>(address), type};
  b.insert(b.end(), data.begin(), data.end());
  uint8_t sum = 0;
  for (uint8_t x : b) sum = static_cast<uint8_t>(sum + x);
  b.push_back(static_cast<uint8_t>(0x100 - sum + sum_error));
  return ":" + hex_bytes(b) + "\r\n";
}

// An S-record of type 0 to 9 with the right count and checksum.
inline std::string srec(int type, uint32_t address, const std::vector<uint8_t>& data, int sum_error = 0) {
  int address_bytes = type == 0 || type == 1 || type == 5 || type == 9 ? 2 : type == 2 || type == 8 ? 3 : 4;
  std::vector<uint8_t> b = {static_cast<uint8_t>(address_bytes + data.size() + 1)};
  for (int i = address_bytes - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(address >> (8 * i)));
  b.insert(b.end(), data.begin(), data.end());
  uint8_t sum = 0;
  for (uint8_t x : b) sum = static_cast<uint8_t>(sum + x);
  b.push_back(static_cast<uint8_t>(0xFF - sum + sum_error));
  return "S" + std::to_string(type) + hex_bytes(b) + "\r\n";
}

}  // namespace zek::test
