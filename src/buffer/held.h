// The buffer addresses a load stored a byte at: a HEX or S-record file's
// records, all of a binary file. A write or compare given them touches only
// those bytes, so that a file with a few patches programs only the patches.
#pragma once

#include <cstdint>
#include <vector>

namespace zek {

struct HeldBytes {
  std::vector<bool> held;  // by buffer address
  uint32_t count = 0;      // the addresses held, each once

  void hold(uint32_t address) {
    if (address >= held.size()) held.resize(static_cast<size_t>(address) + 1 + held.size() / 2);
    if (held[address]) return;
    held[address] = true;
    ++count;
  }
  bool holds(uint32_t address) const { return address < held.size() && held[address]; }
};

}  // namespace zek
