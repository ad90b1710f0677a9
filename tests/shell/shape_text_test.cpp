// The image's shape in words: a line for each class, the doctor's own line
// where the shape carries its finding.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "rom/shape.h"
#include "shell/doctor_text.h"
#include "shell/shape_text.h"

namespace zek {
namespace {

const RomType& type_27256 = builtin_rom_types[8];

std::vector<uint8_t> with_bits(uint8_t and_mask, uint8_t or_mask) {
  std::vector<uint8_t> b(32768);
  std::mt19937 gen(9);
  for (uint8_t& x : b) x = static_cast<uint8_t>((gen() & and_mask) | or_mask);
  return b;
}

TEST(ShapeText, ALineForEachClass) {
  struct Case {
    ShapeFinding finding;
    std::string line;
  };
  const Case cases[] = {
      {{.what = ShapeClass::repeats, .period = 1024,
        .lines = {named_line(type_27256, ChipLine::address, 10, LineLevel::unknown)}},
       "the image repeats every 1 KB (400 bytes): A10 (socket pin 23, pin 21 of the 27256) may be held or open"},
      {{.what = ShapeClass::half_blank, .half = 1}, "the upper half (4000-7FFF) is all FF, the lower half is not"},
      {{.what = ShapeClass::half_blank, .half = 0}, "the lower half (0-3FFF) is all FF, the upper half is not"},
      {{.what = ShapeClass::same_as_lane, .other_lane = SplitMode::even}, "the same bytes as the /0 ROM (even bytes)"},
      {{.what = ShapeClass::one_level, .doctor = one_level_finding(type_27256, 0x00)},
       "every byte read 00: no chip, no Vcc (socket pin 30), not a 27256, or no Vpp at socket pin 3"},
  };
  for (const Case& c : cases) EXPECT_EQ(shape_line(c.finding, type_27256), c.line);
}

TEST(ShapeText, ADataBitTheSameIsTheDoctorsLine) {
  const std::vector<ShapeFinding> shape = image_shape(with_bits(0x7F, 0x00), type_27256);
  ASSERT_EQ(shape.size(), 1u);
  ASSERT_TRUE(shape[0].doctor);
  EXPECT_EQ(shape_lines(shape, type_27256), std::vector<std::string>{finding_line(*shape[0].doctor, type_27256)});
  EXPECT_EQ(shape_line(shape[0], type_27256),
            "D7 (socket pin 21, pin 19 of the 27256) read 0 in all 32768 bytes read: that data line may be stuck low, "
            "or the chip holds other data");
}

}  // namespace
}  // namespace zek
