// What the DAT harnesses share: the fuzzer's bytes after a head that sends
// them to one reader, read from memory into a sink that looks at every ROM
// it is given; and what a read promises: a ROM's views are whole, and a
// read that fails names the DAT and says why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "files/dat/dat_reader.h"

namespace zek::fuzz {

class LookingSink final : public DatSink {
 public:
  void dat_format(DatFormat) override {}
  void dat_name(std::string_view name) override { touch(name); }
  void rom(const DatRom& rom) override {
    touch(rom.set);
    touch(rom.rom);
    if (rom.sha1) sum += (*rom.sha1)[19];
  }
  unsigned sum = 0;

 private:
  void touch(std::string_view text) {
    for (char c : text) sum += static_cast<unsigned char>(c);
  }
};

inline void run_dat_reader(const char* head, const uint8_t* data, size_t size) {
  const std::string text = std::string(head) + std::string(reinterpret_cast<const char*>(data), size);
  LookingSink sink;
  DatError error;
  const std::string name = "fuzz.dat";
  if (!read_dat_text(text, name, sink, error) && (error.file != name || error.what.empty())) __builtin_trap();
}

}  // namespace zek::fuzz
