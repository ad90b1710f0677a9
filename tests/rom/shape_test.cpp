// The image's shape on a 27256 read: a table of images and the findings
// they give, the pins of the lines named, the doctor's own findings where
// it has one, and the lanes of a split read.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "rom/shape.h"

namespace zek {
namespace {

using Bytes = std::vector<uint8_t>;

const RomType& type_27256 = builtin_rom_types[8];
// A reference, not a copy: the expected finding holds this entry's address in its fits pointer,
// and a copy would have another address.
const RomType& type_2764_shape = builtin_rom_types[4];  // 2764

// The same seed gives the same bytes on every platform, as the standard fixes the sequence of
// mt19937, so a failure repeats. Both half-blank cases use seed 3 and start from one image.
Bytes random_bytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  for (uint8_t& x : b) x = static_cast<uint8_t>(gen());
  return b;
}

// Appends whole pieces until n is reached, so n must be a multiple of the piece's size or the
// result runs past it: 8192 goes into 32768 four times. An empty piece would loop forever.
Bytes repeated(const Bytes& piece, size_t n) {
  Bytes b;
  while (b.size() < n) b.insert(b.end(), piece.begin(), piece.end());
  return b;
}

Bytes with_half_ff(Bytes b, bool upper) {
  std::fill(upper ? b.begin() + b.size() / 2 : b.begin(), upper ? b.end() : b.begin() + b.size() / 2, 0xFF);
  return b;
}

// The AND comes first, so a bit set in or_mask ends up high whatever and_mask says. F7 with 01
// holds bit 3 low and bit 0 high and leaves the other six random.
Bytes masked(Bytes b, uint8_t and_mask, uint8_t or_mask) {
  for (uint8_t& x : b) x = static_cast<uint8_t>((x & and_mask) | or_mask);
  return b;
}

NamedLine pin_line(ChipLine which, unsigned bit, LineLevel level, uint8_t socket_pin, uint8_t chip_pin) {
  return {.line = which, .bit = static_cast<uint8_t>(bit), .level = level, .socket_pin = socket_pin,
          .chip_pin = chip_pin};
}

// The count is the size of a whole 32768-byte image, so this fits only an image in which no byte
// departs from the level.
DoctorFinding held(unsigned bit, LineLevel level, uint8_t socket_pin, uint8_t chip_pin) {
  return {.what = FindingClass::data_line_held, .certainty = Certainty::guess,
          .lines = {pin_line(ChipLine::data, bit, level, socket_pin, chip_pin)}, .count = 32768};
}

// Every byte at one level: the doctor's finding. FF: Vcc, the control pins
// and Vpp open (the 27256's CE is also its PGM); 00: Vcc and Vpp open.
ShapeFinding one_level(uint8_t level) {
  std::vector<NamedLine> lines = {pin_line(ChipLine::vcc, 0, LineLevel::open, 30, 28)};
  if (level == 0xFF) {
    lines.push_back(pin_line(ChipLine::oe, 0, LineLevel::open, 24, 22));
    lines.push_back(pin_line(ChipLine::ce, 0, LineLevel::open, 22, 20));
  }
  // Vpp goes last at both levels, because vectors compare equal only with their elements in the
  // same order.
  lines.push_back(pin_line(ChipLine::vpp, 0, LineLevel::open, 3, 1));
  return {.what = ShapeClass::one_level,
          .doctor = DoctorFinding{.what = FindingClass::one_level, .certainty = Certainty::guess,
                                  .lines = lines, .level_read = level}};
}

struct ShapeCase {
  const char* what;
  Bytes image;
  std::vector<ShapeFinding> found;
};

TEST(ImageShape, ATableOfImages) {
  // Shared by the 2764 case and the almost repeated one, which differ in a single bit. Offset
  // 30000 lies in the fourth copy, from 24576 on, so the first three copies still agree.
  const Bytes chip_2764 = random_bytes(8192, 1);
  // The address line named is the lowest one that makes no difference to the data: a period of
  // 8192 is 2 to the 13th, so bit 13; 1024 gives bit 10.
  const ShapeCase cases[] = {
      {"blank", Bytes(32768, 0xFF), {one_level(0xFF)}},
      {"all 00", Bytes(32768, 0x00), {one_level(0x00)}},
      {"a 2764's image", repeated(chip_2764, 32768),
       {{.what = ShapeClass::repeats, .period = 8192, .fits = &type_2764_shape,
         .lines = {pin_line(ChipLine::address, 13, LineLevel::unknown, 28, 26)}}}},
      {"1 KB repeated", repeated(random_bytes(1024, 2), 32768),
       {{.what = ShapeClass::repeats, .period = 1024,
         .lines = {pin_line(ChipLine::address, 10, LineLevel::unknown, 23, 21)}}}},
      {"upper half FF", with_half_ff(random_bytes(32768, 3), true), {{.what = ShapeClass::half_blank, .half = 1}}},
      {"lower half FF", with_half_ff(random_bytes(32768, 3), false), {{.what = ShapeClass::half_blank, .half = 0}}},
      {"7-bit text", masked(random_bytes(32768, 4), 0x7F, 0x00),
       {{.what = ShapeClass::data_bit_same, .doctor = held(7, LineLevel::low, 21, 19)}}},
      {"D0 high, D3 low", masked(random_bytes(32768, 5), 0xF7, 0x01),
       {{.what = ShapeClass::data_bit_same, .doctor = held(0, LineLevel::high, 13, 11)},
        {.what = ShapeClass::data_bit_same, .doctor = held(3, LineLevel::low, 17, 15)}}},
      {"no shape", random_bytes(32768, 6), {}},
      // One byte off breaks the period.
      {"almost repeated", [&] { Bytes b = repeated(chip_2764, 32768); b[30000] ^= 1; return b; }(), {}},
  };
  for (const ShapeCase& c : cases) EXPECT_EQ(image_shape(c.image, type_27256), c.found) << c.what;
}

TEST(ImageShape, TheSmallerChipIsTheOneToLookUp) {
  EXPECT_EQ(smaller_chip_size(image_shape(repeated(random_bytes(8192, 1), 32768), type_27256)), 8192u);
  // No chip is of 1 KB, and a blank image shows no chip at all.
  EXPECT_EQ(smaller_chip_size(image_shape(repeated(random_bytes(1024, 1), 32768), type_27256)), std::nullopt);
  EXPECT_EQ(smaller_chip_size(image_shape(Bytes(32768, 0xFF), type_27256)), std::nullopt);
}

TEST(ImageShape, LanesOfASplitRead) {
  const Bytes a = random_bytes(32768, 7);
  const Bytes b = random_bytes(32768, 8);
  const Bytes blank(32768, 0xFF);
  const std::vector<std::span<const uint8_t>> lanes = {a, b, a, blank};
  const std::vector<SplitMode> modes = {SplitMode::quad_0, SplitMode::quad_1, SplitMode::quad_2, SplitMode::quad_3};
  const auto shapes = split_shapes(lanes, modes, type_27256);
  ASSERT_EQ(shapes.size(), 4u);
  EXPECT_TRUE(shapes[0].empty());
  EXPECT_TRUE(shapes[1].empty());
  // The repeated lane is reported at its later place alone: shapes[2] points back to quad_0, while
  // shapes[0] stays empty.
  const ShapeFinding same{.what = ShapeClass::same_as_lane, .certainty = Certainty::firm,
                          .other_lane = SplitMode::quad_0};
  EXPECT_EQ(shapes[2], std::vector<ShapeFinding>{same});
  // The assertions stop the test before it indexes an empty vector or dereferences an empty
  // optional.
  ASSERT_EQ(shapes[3].size(), 1u);
  ASSERT_TRUE(shapes[3][0].doctor);
  EXPECT_EQ(shapes[3][0].doctor->split_mode, SplitMode::quad_3) << "the doctor's finding names its ROM of the set";
}

}  // namespace
}  // namespace zek
