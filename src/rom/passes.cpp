/*
 * Reads one ROM range several times and settles the bytes that did not read alike. The first pass
 * fills the buffer and a reference copy; later passes only compare with that copy and open a tally
 * at a byte's first difference. After the last pass the tallies become bit majorities, written
 * over the first pass's bytes.
 */
#include "rom/passes.h"

#include <array>
#include <map>

namespace zek {

namespace {

// What the passes have read of a byte since it first differed.
struct Tracked {
  uint32_t address = 0;
  std::array<uint32_t, 8> ones{};  // the passes that read each bit as 1
  std::vector<std::pair<uint8_t, uint32_t>> seen{};

  void add(uint8_t byte, uint32_t times) {
    for (unsigned k = 0; k < 8; ++k)
      if ((byte >> k & 1) != 0) ones[k] += times;
    for (auto& [value, count] : seen)
      if (value == byte) {
        count += times;
        return;
      }
    seen.emplace_back(byte, times);
  }
};

// Counts are doubled so that an odd number of passes needs no halving: of 4 passes, a bit read as
// 1 twice gives 4 == 4, a tie that keeps the first pass's bit.
uint8_t majority(const Tracked& t, uint8_t first, unsigned passes) {
  uint8_t byte = 0;
  for (unsigned k = 0; k < 8; ++k) {
    const uint32_t ones = t.ones[k] * 2;
    const bool one = ones > passes || (ones == passes && (first >> k & 1) != 0);
    if (one) byte = static_cast<uint8_t>(byte | 1u << k);
  }
  return byte;
}

}  // namespace

PassesResult rom_copy_passes(const RomJob& job, unsigned passes) {
  PassesResult result;
  // The first pass's bytes in the order read; the bytes that differed since,
  // by their index in that order.
  std::vector<uint8_t> first;
  std::map<uint32_t, Tracked> tracked;
  for (unsigned pass = 1; pass <= passes; ++pass) {
    uint32_t index = 0;
    RomOutcome outcome = rom_read(job, [&](uint32_t a, uint8_t byte) {
      if (pass == 1) {
        first.push_back(byte);
        buf_put(job.buf, a, byte);
        return;
      }
      // Bytes are matched by read order alone, so every pass has to deliver the range in the same
      // order.
      const uint32_t i = index++;
      auto it = tracked.find(i);
      if (it == tracked.end()) {
        if (byte == first[i]) return;
        it = tracked.emplace(i, Tracked{.address = a}).first;
        // The passes before this one all agreed with the first: a first difference in pass 4
        // credits the old value with 3.
        it->second.add(first[i], pass - 1);
      }
      it->second.add(byte, 1);
    });
    if (outcome != RomOutcome::ok) {
      result.outcome = outcome;
      return result;
    }
    result.passes_done = pass;
  }
  for (const auto& [i, t] : tracked) {
    UnstableByte u{.rom_address = rom_start_address(t.address, job.type.size, job.range.split_mode),
                   .address = t.address,
                   .result = majority(t, first[i], passes),
                   .seen = t.seen};
    for (const auto& [value, count] : t.seen) {
      u.changed = static_cast<uint8_t>(u.changed | (value ^ first[i]));
      if (value != u.result) u.differing += count;
    }
    buf_put(job.buf, t.address, u.result);
    result.unstable.push_back(std::move(u));
  }
  return result;
}

}  // namespace zek
