/*
 * Looks for patterns in a ROM image that hint at a wrong chip, a held line or a blank part. An
 * image of a single FF or 00 level ends the examination at once; otherwise the period, the halves
 * and the data bits are tested independently, so one image can yield several findings. For a split
 * read the same examination runs on each lane, followed by a comparison with the lanes before it.
 */
#include "rom/shape.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace zek {

namespace {

bool all_of_value(std::span<const uint8_t> bytes, uint8_t value) {
  return std::all_of(bytes.begin(), bytes.end(), [value](uint8_t b) { return b == value; });
}

// The smallest power-of-two period the image repeats with, below its size;
// 0 when it has none.
uint32_t period_of(std::span<const uint8_t> rom) {
  uint32_t period = 0;
  // Halving from the whole: an image that repeats every p bytes repeats
  // every 2p too, so the first size it does not repeat at ends the search.
  for (size_t p = rom.size() / 2; p >= 1; p /= 2) {
    bool repeats = true;
    // Each block is compared with the first one. An image of 0x8000 bytes that repeats at 0x4000
    // and 0x2000 but not at 0x1000 gets the period 0x2000.
    for (size_t at = p; at < rom.size() && repeats; at += p) repeats = std::memcmp(rom.data(), rom.data() + at, p) == 0;
    if (!repeats) break;
    period = static_cast<uint32_t>(p);
  }
  return period;
}

const RomType* type_of_size(uint32_t size) {
  for (const RomType& t : builtin_rom_types)
    if (t.size == size) return &t;
  return nullptr;
}

}  // namespace

std::vector<ShapeFinding> image_shape(std::span<const uint8_t> rom, const RomType& type) {
  std::vector<ShapeFinding> found;
  if (rom.empty()) return found;
  for (uint8_t level : {uint8_t{0xFF}, uint8_t{0x00}}) {
    if (!all_of_value(rom, level)) continue;
    found.push_back({.what = ShapeClass::one_level, .doctor = one_level_finding(type, level)});
    return found;
  }
  // A single value throughout is its data bits, not a period.
  const uint32_t period = period_of(rom);
  if (period > 1 && std::has_single_bit(rom.size())) {
    const auto line = static_cast<unsigned>(std::countr_zero(period));
    found.push_back({.what = ShapeClass::repeats,
                     .period = period,
                     .fits = type_of_size(period),
                     .lines = {named_line(type, ChipLine::address, line, LineLevel::unknown)}});
  }
  if (rom.size() >= 2) {
    const size_t half = rom.size() / 2;
    const bool lower = all_of_value(rom.first(half), 0xFF);
    const bool upper = all_of_value(rom.subspan(half), 0xFF);
    // Both halves cannot be FF here, as that image has already returned, so a difference means
    // exactly one blank half.
    if (lower != upper) found.push_back({.what = ShapeClass::half_blank, .half = static_cast<uint8_t>(upper ? 1 : 0)});
  }
  // The AND keeps bits that are 1 in every byte, the OR those that are 1 in some byte. Bytes 0x41
  // and 0x43 give 0x41 and 0x43: bits 0 and 6 are held high, bit 1 varies and the rest are held
  // low.
  uint8_t ones = 0xFF;
  uint8_t any = 0x00;
  for (uint8_t b : rom) {
    ones &= b;
    any |= b;
  }
  for (unsigned k = 0; k < 8; ++k) {
    const bool high = (ones >> k & 1) != 0;
    const bool low = (any >> k & 1) == 0;
    if (high || low)
      found.push_back({.what = ShapeClass::data_bit_same,
                       .doctor = held_bit_finding(type, k, high, static_cast<uint32_t>(rom.size()))});
  }
  return found;
}

std::vector<std::vector<ShapeFinding>> split_shapes(std::span<const std::span<const uint8_t>> lanes,
                                                    std::span<const SplitMode> modes, const RomType& type) {
  std::vector<std::vector<ShapeFinding>> shapes;
  for (size_t i = 0; i < lanes.size(); ++i) {
    std::vector<ShapeFinding> shape = image_shape(lanes[i], type);
    // image_shape knows nothing of lanes, so the doctor's findings get their split mode here;
    // modes must hold an entry for each lane.
    for (ShapeFinding& f : shape)
      if (f.doctor) f.doctor->split_mode = modes[i];
    for (size_t j = 0; j < i; ++j) {
      // The sizes are compared first because std::equal is given no end for the second lane.
      if (lanes[j].size() != lanes[i].size() || !std::equal(lanes[j].begin(), lanes[j].end(), lanes[i].begin()))
        continue;
      shape.push_back({.what = ShapeClass::same_as_lane, .certainty = Certainty::firm, .other_lane = modes[j]});
      break;
    }
    shapes.push_back(std::move(shape));
  }
  return shapes;
}

// A period that matches no catalogue size yields nothing, even though the image does repeat.
std::optional<uint32_t> smaller_chip_size(const std::vector<ShapeFinding>& shape) {
  for (const ShapeFinding& f : shape)
    if (f.what == ShapeClass::repeats && f.fits != nullptr) return f.period;
  return std::nullopt;
}

}  // namespace zek
