// A read in passes on the simulated chip, with a flaky cell from ZEK_SIM:
// the unstable byte found at its ROM address, the bits that changed, the
// values seen, each bit's majority in the buffer (a tie taking the first
// pass), a lane of a split read, and a run that repeats with its seed.
#include "rom/passes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/rig.h"
#include "support/temp_dir.h"

namespace zek {
namespace {

constexpr uint16_t type_2764 = 4;
constexpr uint32_t rom_size = 8192;

struct PassBench {
  explicit PassBench(const std::string& settings, uint32_t buffer_size = rom_size)
      : rig(("chip=2764," + settings).c_str()), memory(buffer_size, 0xEE), buf(buffer_report, memory) {
    std::span<uint8_t> cells = rig.pc.eprom()->cells();
    for (uint32_t a = 0; a < cells.size(); ++a) cells[a] = static_cast<uint8_t>(a * 7 + (a >> 8));
  }
  PassesResult read(unsigned passes, uint32_t start = 0, uint32_t end = rom_size - 1,
                    SplitMode mode = SplitMode::every_byte) {
    RomJob job{.board = rig.b,
               .buf = buf,
               .report = lines,
               .type = builtin_rom_types[type_2764],
               .range = {.data_start = start, .data_end = end, .split_mode = mode}};
    return rom_copy_passes(job, passes);
  }
  uint8_t cell(uint32_t a) { return rig.pc.eprom()->cells()[a]; }

  test::Rig rig;
  std::vector<uint8_t> memory;
  DialogueBufferReport buffer_report{rig.con};
  BufferStore buf;
  DialogueRomReport lines{rig.con, false};
};

// Each bit's majority of the values seen, a tie taking the first value's bit.
uint8_t majority_of(const UnstableByte& u) {
  uint32_t passes = 0;
  for (const auto& s : u.seen) passes += s.second;
  uint8_t byte = 0;
  for (unsigned k = 0; k < 8; ++k) {
    uint32_t ones = 0;
    for (const auto& s : u.seen) ones += (s.first >> k & 1) * s.second;
    const bool one = 2 * ones == passes ? (u.seen.front().first >> k & 1) != 0 : 2 * ones > passes;
    if (one) byte = static_cast<uint8_t>(byte | 1u << k);
  }
  return byte;
}

TEST(ReadPasses, AStableChipReadsAsOnePass) {
  PassBench bench("");
  const PassesResult r = bench.read(3);
  EXPECT_EQ(r.outcome, RomOutcome::ok);
  EXPECT_EQ(r.passes_done, 3u);
  EXPECT_TRUE(r.unstable.empty());
  for (uint32_t a = 0; a < rom_size; ++a) ASSERT_EQ(bench.memory[a], bench.cell(a)) << a;
}

TEST(ReadPasses, AFlakyCellIsFoundWithItsBitsAndTheMajorityKept) {
  PassBench bench("flaky=123:0C,seed=5");
  const PassesResult r = bench.read(7);
  ASSERT_EQ(r.outcome, RomOutcome::ok);
  ASSERT_EQ(r.unstable.size(), 1u);
  const UnstableByte& u = r.unstable[0];
  EXPECT_EQ(u.rom_address, 0x123u);
  EXPECT_EQ(u.address, 0x123u);
  EXPECT_NE(u.changed, 0);
  EXPECT_EQ(u.changed & ~0x0C, 0) << "only the flaky bits change";
  uint32_t passes = 0;
  uint32_t differing = 0;
  for (const auto& [value, count] : u.seen) {
    EXPECT_EQ((value ^ bench.cell(0x123)) & ~0x0C, 0);
    passes += count;
    if (value != u.result) differing += count;
  }
  EXPECT_EQ(passes, 7u);
  EXPECT_GE(u.seen.size(), 2u);
  EXPECT_EQ(u.differing, differing);
  EXPECT_EQ(u.result, majority_of(u));
  EXPECT_EQ(bench.memory[0x123], u.result);
  for (uint32_t a = 0; a < rom_size; ++a) {
    if (a == 0x123) continue;
    ASSERT_EQ(bench.memory[a], bench.cell(a)) << a;
  }

  // The same seed, the same reads.
  PassBench again("flaky=123:0C,seed=5");
  EXPECT_EQ(again.read(7).unstable, r.unstable);
}

TEST(ReadPasses, ATieTakesTheFirstPass) {
  bool tied = false;
  for (unsigned seed = 1; seed < 40 && !tied; ++seed) {
    PassBench bench("flaky=40:FF,seed=" + std::to_string(seed));
    const PassesResult r = bench.read(2);
    if (r.unstable.empty()) continue;
    tied = true;
    ASSERT_EQ(r.unstable[0].seen.size(), 2u);
    EXPECT_EQ(r.unstable[0].result, r.unstable[0].seen[0].first);
    EXPECT_EQ(r.unstable[0].differing, 1u);
    EXPECT_EQ(r.unstable[0].changed, r.unstable[0].seen[0].first ^ r.unstable[0].seen[1].first);
  }
  EXPECT_TRUE(tied) << "no seed gave two passes that differ";
}

TEST(ReadPasses, ALaneOfASplitReadNamesItsRomAddress) {
  PassBench bench("flaky=10:01:100,flaky=11:80", 2 * rom_size);
  const PassesResult r = bench.read(5, 0, 2 * rom_size - 1, SplitMode::odd);
  ASSERT_EQ(r.outcome, RomOutcome::ok);
  // Rate 100 inverts the bit on every read: the cell at 10 is stable.
  ASSERT_EQ(r.unstable.size(), 1u);
  EXPECT_EQ(r.unstable[0].rom_address, 0x11u);
  EXPECT_EQ(r.unstable[0].address, 0x23u);
  EXPECT_EQ(bench.memory[0x21], bench.cell(0x10) ^ 0x01);
  EXPECT_EQ(bench.memory[0x22], 0xEE) << "the other lane untouched";
}

}  // namespace
}  // namespace zek
