// A read of the ROM in several passes: the bytes that did not read the same
// in every pass, and the image each bit's majority makes. A chip whose cells
// are losing their charge, a loose socket or a marginal supply shows here as
// bits that change from one read to the next.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "rom/operations.h"

namespace zek {

inline constexpr unsigned passes_min = 1;
inline constexpr unsigned passes_max = 99;

// A byte that read differently in some pass.
struct UnstableByte {
  uint32_t rom_address = 0;
  uint32_t address = 0;    // its buffer address (a lane address of the range)
  uint8_t result = 0;      // each bit's majority, a tie taking the first pass's bit
  uint8_t changed = 0;     // the bits that read both ways
  uint32_t differing = 0;  // the passes whose byte was not the result
  // The values read, in the order first seen, each with the passes that read it.
  std::vector<std::pair<uint8_t, uint32_t>> seen{};

  bool operator==(const UnstableByte&) const = default;
};

struct PassesResult {
  RomOutcome outcome = RomOutcome::ok;
  unsigned passes_done = 0;            // the passes that read the whole range
  std::vector<UnstableByte> unstable;  // by ROM address
};

// Y in passes (passes_min..passes_max; 1 is Y itself): the range read that
// many times, each pass through the job's report as a loop of its own. The
// lane addresses of the range get the first pass's bytes, and once every
// pass is done, the unstable bytes their majority. A pass that stops or
// loses the board ends the read with that outcome; the buffer then holds
// the first pass's bytes, and nothing is said about stability.
PassesResult rom_copy_passes(const RomJob& job, unsigned passes);

}  // namespace zek
