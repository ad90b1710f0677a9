// The ZEK_SIM reader on arbitrary text: a text it refuses gives an error
// that names ZEK_SIM; a text it takes describes a PC that can be built, with
// every named cell inside its chip and an image only for a chip.
#include <string>

#include "sim/chips.h"
#include "sim/pc.h"
#include "sim/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto settings = zek::sim::parse_sim_settings(text, error);
  if (!settings) {
    if (error.rfind("ZEK_SIM: ", 0) != 0) __builtin_trap();
    return 0;
  }
  zek::sim::SimSettings& s = *settings;
  if (s.lags.empty()) __builtin_trap();
  if (s.chip) {
    const uint32_t chip_size = zek::sim::chip_spec(*s.chip).size;
    for (const zek::sim::WeakCell& w : s.cells.weak)
      if (w.address >= chip_size || w.pulses == 0) __builtin_trap();
    for (uint32_t d : s.cells.dead)
      if (d >= chip_size) __builtin_trap();
  } else if (!s.image.empty() || !s.cells.weak.empty() || !s.cells.dead.empty()) {
    __builtin_trap();
  }
  // The PC itself, without the chip (whose cells would cost a megabyte a
  // run): its memory holds the words the settings name.
  s.chip.reset();
  s.image.clear();
  s.cells = {};
  zek::sim::Pc pc(s);
  if (!pc.setup_error().empty()) __builtin_trap();
  const auto lpt = s.lpt_words();
  if (s.host != zek::sim::HostModel::pc98) {
    for (uint16_t n = 0; n < 3; ++n) {
      uint16_t word = static_cast<uint16_t>(pc.peek(0x40, static_cast<uint16_t>(8 + 2 * n)) |
                                            pc.peek(0x40, static_cast<uint16_t>(9 + 2 * n)) << 8);
      if (word != lpt[n]) __builtin_trap();
    }
  }
  // A command on the data lines of the board's port, whatever it is.
  pc.out(static_cast<uint16_t>(lpt[0]), 0xE0);
  pc.in(static_cast<uint16_t>(lpt[0] + 1));
  return 0;
}
