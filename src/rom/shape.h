// The image's shape: what the bytes of a read say by themselves about the
// chip and its socket, given as findings for the shell to put in words.
// Where the doctor has a finding for the same thing (every byte at one
// level, a data bit the same throughout), the shape carries the doctor's
// own, so that the two never tell two stories about one image.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "rom/catalogue.h"
#include "rom/doctor.h"
#include "rom/range.h"

namespace zek {

enum class ShapeClass : uint8_t {
  // Every byte FF or every byte 00: the doctor's one_level finding (for FF
  // also a blank chip). Nothing else is said of such an image.
  one_level,
  // The image repeats every `period` bytes, a power of two below the chip's
  // size: a smaller chip in the socket (`fits`, when the catalogue has one
  // of that size), or the address line of that period (lines) held or
  // open. A guess.
  repeats,
  // One half (`half`: 0 the lower, 1 the upper) is all FF, the other is not.
  half_blank,
  // A data bit is the same in every byte: the doctor's data_line_held.
  data_bit_same,
  // The same bytes as another lane of the split read (`other_lane`).
  same_as_lane,
};

struct ShapeFinding {
  ShapeClass what;
  Certainty certainty = Certainty::guess;
  std::optional<DoctorFinding> doctor{};  // one_level and data_bit_same
  uint32_t period = 0;
  const RomType* fits = nullptr;
  std::vector<NamedLine> lines{};
  uint8_t half = 0;
  SplitMode other_lane = SplitMode::every_byte;

  bool operator==(const ShapeFinding&) const = default;
};

// The shape of the bytes of one ROM read whole, in ROM order, for the type
// read: the strongest first (one level; then the period, a blank half, and
// the data bits the same throughout, lowest first).
std::vector<ShapeFinding> image_shape(std::span<const uint8_t> rom, const RomType& type);

// The lanes of a split read, each in ROM order with its split mode: the
// shape of each, and for a lane the same as an earlier one, a same_as_lane
// finding naming the earliest.
std::vector<std::vector<ShapeFinding>> split_shapes(std::span<const std::span<const uint8_t>> lanes,
                                                    std::span<const SplitMode> modes, const RomType& type);

// The size of the smaller chip an image's shape shows (its repeats
// finding's period), at which it is also worth looking up; none without.
std::optional<uint32_t> smaller_chip_size(const std::vector<ShapeFinding>& shape);

}  // namespace zek
