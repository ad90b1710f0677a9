/*
 * Checks in tables how the range of a ROM command is formed: a suffix picks the split mode, the
 * values given and the previous range supply start and end, and a buffer address is turned into
 * the ROM address to begin at. The functions under test work on their arguments alone, so no board
 * or buffer is set up. Sizes are in bytes and range ends are inclusive.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "rom/range.h"

namespace zek {
namespace {

constexpr uint32_t size_27256 = 0x8000;
constexpr uint32_t size_27512 = 0x10000;
constexpr uint32_t size_27801 = 0x100000;
constexpr uint32_t buffer_448k = 0x70000;

bool same(const RomRange& a, const RomRange& b) {
  return a.data_start == b.data_start && a.data_end == b.data_end && a.split_mode == b.split_mode;
}

TEST(RomRange, SuffixNamesTheSplitMode) {
  struct Case {
    uint16_t suffix;
    bool result;  // a mode named
    SplitMode mode;
  };
  // The whole 16-bit code has to match: 0x8341 has 'A' in its low byte and '0' + 0x100 has '0',
  // yet neither names a mode.
  const Case cases[] = {
      {0, true, SplitMode::every_byte}, {'0', true, SplitMode::even},   {'1', true, SplitMode::odd},
      {'A', true, SplitMode::quad_0},   {'a', true, SplitMode::quad_0}, {'B', true, SplitMode::quad_1},
      {'c', true, SplitMode::quad_2},   {'D', true, SplitMode::quad_3}, {'d', true, SplitMode::quad_3},
      // Not in the table: the mode stays.
      {'E', false, SplitMode::quad_1},  {'2', false, SplitMode::quad_1}, {0x8341, false, SplitMode::quad_1},
      {'0' + 0x100, false, SplitMode::quad_1},
  };
  for (const Case& c : cases) {
    // Preset to the mode that the rejected rows expect to find unchanged.
    SplitMode mode = SplitMode::quad_1;
    EXPECT_EQ(parse_split_suffix(c.suffix, mode), c.result) << c.suffix;
    EXPECT_EQ(mode, c.mode) << c.suffix;
  }
}

TEST(RomRange, TakesChecksAndKeepsTheRange) {
  struct Case {
    const char* what;
    RomRange before;
    uint16_t suffix;
    // Bit 0 says that first was given, bit 1 that second was; a value whose bit is clear is
    // ignored. Mask 1 sets the end to the end of the block, 2 moves only the end, 0 keeps both
    // bounds.
    uint16_t mask;
    uint32_t first;
    uint32_t second;
    uint32_t rom_size;
    uint32_t buffer_size;
    RangeVerdict verdict;
    // A range refused as past_block, past_buffer or out_of_order is stored all the same; an
    // unknown suffix leaves the old range in place, mode included.
    RomRange after;
  };
  const RomRange shown{.data_start = 0x100, .data_end = 0x200, .split_mode = SplitMode::odd};
  const RangeVerdict ok = RangeVerdict::accepted;
  const RangeVerdict block = RangeVerdict::past_block;
  const RangeVerdict buffer = RangeVerdict::past_buffer;
  // A block is rom_size times the split's step, counted from buffer address 0. A 27256 started at
  // 0x1234 runs to 0x7FFF; started at 0 it runs to 0xFFFF with /0 and to 0x1FFFF with /A. A 27512
  // with /B takes 4 * 0x10000 = 0x40000 bytes, which fits in 0x70000 but not in 0x30000.
  const Case cases[] = {
      {"a start alone runs to the end of its block", shown, 0, 1, 0x8000, 0, size_27256, buffer_448k, ok,
       {0x8000, 0xFFFF, SplitMode::every_byte}},
      {"a start inside a block", shown, 0, 1, 0x1234, 0, size_27256, buffer_448k, ok,
       {0x1234, 0x7FFF, SplitMode::every_byte}},
      {"a range past its block's end, kept", shown, 0, 3, 0, 0x8000, size_27256, buffer_448k, block,
       {0, 0x8000, SplitMode::every_byte}},
      {"a range across two blocks, kept", shown, 0, 3, 0x4000, 0xBFFF, size_27256, buffer_448k, block,
       {0x4000, 0xBFFF, SplitMode::every_byte}},
      {"a block with /0 spans twice the ROM", shown, '0', 1, 0, 0, size_27256, buffer_448k, ok,
       {0, 0xFFFF, SplitMode::even}},
      {"/E changes nothing", shown, 'E', 3, 0x5000, 0x6000, size_27256, buffer_448k, RangeVerdict::unknown_suffix, shown},
      {"/a is /A", shown, 'a', 1, 0, 0, size_27256, buffer_448k, ok, {0, 0x1FFFF, SplitMode::quad_0}},
      {"an empty line reuses the range with no split", shown, 0, 0, 0, 0, size_27256, buffer_448k, ok,
       {0x100, 0x200, SplitMode::every_byte}},
      {"a suffix alone reuses the range", {0x100, 0x200, SplitMode::every_byte}, '1', 0, 0, 0, size_27256,
       buffer_448k, ok, shown},
      {"the second value alone moves the end", shown, 0, 2, 0, 0x300, size_27256, buffer_448k, ok,
       {0x100, 0x300, SplitMode::every_byte}},
      {"an end before the start, kept", shown, 0, 3, 0x200, 0x1FF, size_27256, buffer_448k, RangeVerdict::out_of_order,
       {0x200, 0x1FF, SplitMode::every_byte}},
      {"the buffer's last byte", shown, 0, 3, 0x68000, 0x6FFFF, size_27256, buffer_448k, ok,
       {0x68000, 0x6FFFF, SplitMode::every_byte}},
      {"a block past the buffer's end", shown, 0, 1, 0, 0, size_27801, buffer_448k, buffer,
       {0, 0xFFFFF, SplitMode::every_byte}},
      {"27512 /B in 448 KB", shown, 'B', 1, 0, 0, size_27512, buffer_448k, ok, {0, 0x3FFFF, SplitMode::quad_1}},
      {"27512 /B needs 256 KB", shown, 'B', 1, 0, 0, size_27512, 0x30000, buffer, {0, 0x3FFFF, SplitMode::quad_1}},
  };
  for (const Case& c : cases) {
    // A copy, because the call changes its argument even when it refuses the range.
    RomRange range = c.before;
    EXPECT_EQ(take_rom_range(range, c.suffix, c.mask, c.first, c.second, c.rom_size, c.buffer_size), c.verdict)
        << c.what;
    EXPECT_TRUE(same(range, c.after)) << c.what << ": " << std::hex << range.data_start << ".." << range.data_end
                                      << " mode " << static_cast<int>(range.split_mode);
  }
}

// The result is the number of lane addresses below the given one in its block, so an address
// between two lane bytes counts as the next one. For /C at 0x13 these are 2, 6, 0xA, 0xE and 0x12,
// which gives 5. For /1 at 0x10003 the block of 0x10000 drops out first, leaving 3 with one lane
// address below it.
TEST(RomRange, StartAddressCountsTheLaneBelowInTheBlock) {
  struct Case {
    uint32_t rom_size;
    SplitMode mode;
    uint32_t address;
    uint32_t rom_address;
  };
  const Case cases[] = {
      {size_27256, SplitMode::every_byte, 0x9234, 0x1234}, {size_27256, SplitMode::every_byte, 0x8000, 0},
      {size_27256, SplitMode::odd, 0x0000, 0},             {size_27256, SplitMode::odd, 0x0001, 0},
      {size_27256, SplitMode::odd, 0x0002, 1},             {size_27256, SplitMode::odd, 0x0003, 1},
      {size_27256, SplitMode::odd, 0xFFFF, 0x7FFF},        {size_27256, SplitMode::odd, 0x10003, 1},
      {size_27256, SplitMode::even, 0x0001, 1},            {size_27256, SplitMode::even, 0xFFFE, 0x7FFF},
      {size_27256, SplitMode::quad_2, 0x0012, 4},          {size_27256, SplitMode::quad_2, 0x0013, 5},
      {size_27256, SplitMode::quad_3, 0x1FFFF, 0x7FFF},    {size_27512, SplitMode::quad_1, 0x40001, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rom_start_address(c.address, c.rom_size, c.mode), c.rom_address)
        << std::hex << c.address << " mode " << static_cast<int>(c.mode);
}

}  // namespace
}  // namespace zek
