/*
 * Runs the copy, verify, check and write loops on a simulated board with a test chip and compares
 * what they leave behind. A RomBench holds chip and buffer, job() gives a loop its range and split
 * mode, and the outcome is then checked along with the console text, the buffer, the cells, the
 * pulses and the bytes latched. One table of split cases drives both copy and write, so both
 * directions are held to the same lane arithmetic. Where a test runs two loops on one bench, it
 * takes the first one's text before judging the second's.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "board/rig.h"
#include "rom/operations.h"
#include "rom/test_chip.h"
#include "shell/dialogue_report.h"

namespace zek {
namespace {

using test::Rig;
using test::TestChip;
using Bytes = std::vector<uint8_t>;

// These index builtin_rom_types, so they depend on that table's order. The two 2732 entries pulse
// differently: a byte that will not program gets one 50000 us pulse with the first and ten of 1000
// us with the second.
constexpr uint16_t type_2732_normal = 0;
constexpr uint16_t type_2732_quick = 2;
constexpr uint16_t type_2764 = 4;
constexpr uint16_t type_27801 = 13;
constexpr uint8_t untouched = 0xEE;  // what the buffer holds where nothing was copied

// The board's power-off: 20 30 8C 8A 8E, a 100 us run, E0, a 200000 us run.
const Bytes power_off = {0x20, 0x30, 0x8C, 0x8A, 0x8E, 0xA9, 0xAA, 0xAC, 0xAE, 0x60,
                         0xE0, 0xA8, 0xAB, 0xAD, 0xAF, 0x60};

// Compares backwards from the last byte, so what was latched earlier does not matter. The size
// test has to come first, or std::equal would run past the front of a short record.
bool ends_powered_off(const Bytes& latched) {
  return latched.size() >= power_off.size() && std::equal(power_off.rbegin(), power_off.rend(), latched.rbegin());
}

// The second term keeps 256-byte pages apart: k * 7 alone repeats after 256, while here k = 0
// gives 0x01 and k = 0x100 gives 0x0E. The sequence starts again after 0x10000.
uint8_t pattern(uint32_t k) { return static_cast<uint8_t>(k * 7 + (k >> 8) * 13 + 1); }

std::string hex6(uint32_t a) {
  char text[16];
  std::snprintf(text, sizeof text, "\r%06X", a);
  return text;
}

// A simulated board with the test chip of a catalogue type in its socket and
// a conventional buffer of buffer_size bytes filled with `untouched`.
struct RomBench {
  explicit RomBench(uint16_t type_index, uint32_t buffer_size = 0x70000)
      : type(builtin_rom_types[type_index]),
        chip(rig.pc.board(), type.size, test::board_wiring[static_cast<size_t>(type.pinout)]),
        memory(buffer_size, untouched),
        buf(buffer_report, memory) {}

  // Both bounds are buffer addresses and the end is inclusive: a whole unsplit 2732 is 0 to 0xFFF.
  RomJob job(uint32_t start, uint32_t end, SplitMode mode = SplitMode::every_byte) {
    return RomJob{.board = rig.b,
                  .buf = buf,
                  .report = lines,
                  .type = type,
                  .range = {.data_start = start, .data_end = end, .split_mode = mode}};
  }
  // Takes the text out, so a second call returns only what was printed since the first.
  std::string screen() { return rig.dev.take_output(); }
  size_t pulses_at(uint32_t address) const {
    return static_cast<size_t>(std::count_if(chip.pulses.begin(), chip.pulses.end(),
                                             [address](const TestChip::Pulse& p) { return p.address == address; }));
  }

  // Members are constructed in this order: chip needs rig and type, buf needs buffer_report and
  // memory, lines needs rig. Moving one above what it uses would hand it an object not yet built.
  Rig rig;
  RomType type;
  TestChip chip;
  Bytes memory;
  DialogueBufferReport buffer_report{rig.con};
  BufferStore buf;
  RomState state;
  DialogueRomReport lines{rig.con, false};  // the loops' lines, as the dialogue shows them
};

// Split modes on a 2732 (4 KB): the range, and the ROM address that the k-th
// lane address of a block holds.
struct SplitCase {
  const char* what;
  SplitMode mode;
  // The buffer distance between neighbouring ROM bytes; lane is the remainder that selects them.
  // With step 4 and lane 1, buffer addresses 1, 5 and 9 stand for ROM addresses 0, 1 and 2.
  uint32_t step;
  uint32_t lane;
  uint32_t start;
  uint32_t end;
  // The start, then the lane address at each 0x1000 boundary the range reaches, then the end. From
  // 0x234 to 0xFFF there is no boundary, so just the two bounds appear.
  const char* copy_progress;
};
const SplitCase split_cases[] = {
    {"whole", SplitMode::every_byte, 1, 0, 0, 0xFFF, "\r000000\r000000\r000FFF "},
    {"from inside the ROM", SplitMode::every_byte, 1, 0, 0x234, 0xFFF, "\r000234\r000FFF "},
    {"/0", SplitMode::even, 2, 0, 0, 0x1FFF, "\r000000\r000000\r001000\r001FFF "},
    {"/1", SplitMode::odd, 2, 1, 0, 0x1FFF, "\r000000\r000001\r001001\r001FFF "},
    {"/1 from inside a later block", SplitMode::odd, 2, 1, 0x3002, 0x3FFF, "\r003002\r003FFF "},
    {"/A", SplitMode::quad_0, 4, 0, 0, 0x3FFF, "\r000000\r000000\r001000\r002000\r003000\r003FFF "},
    {"/B", SplitMode::quad_1, 4, 1, 0, 0x3FFF, "\r000000\r000001\r001001\r002001\r003001\r003FFF "},
    {"/C", SplitMode::quad_2, 4, 2, 0, 0x3FFF, "\r000000\r000002\r001002\r002002\r003002\r003FFF "},
    {"/D in the second block", SplitMode::quad_3, 4, 3, 0x4000, 0x7FFF,
     "\r004000\r004003\r005003\r006003\r007003\r007FFF "},
};

TEST(RomCopy, FillsTheLaneAddressesWithTheRomBytesInOrder) {
  for (const SplitCase& c : split_cases) {
    SCOPED_TRACE(c.what);
    RomBench t(type_2732_quick);
    for (uint32_t k = 0; k < t.type.size; ++k) t.chip.cells[k] = pattern(k);
    EXPECT_EQ(rom_copy(t.job(c.start, c.end, c.mode)), RomOutcome::ok);
    EXPECT_EQ(t.screen(), c.copy_progress);
    // One ROM's worth of buffer. For /1 from 0x3002 the first address copied is 0x3003, and 0x3003
    // % 0x2000 / 2 gives ROM address 0x801.
    uint32_t span = t.type.size * c.step;
    size_t wrong = 0;
    // Covers the whole buffer, so a byte stored outside the range or in a neighbouring lane is
    // noticed too.
    for (uint32_t a = 0; a < t.memory.size(); ++a) {
      bool copied = a >= c.start && a <= c.end && a % c.step == c.lane;
      uint8_t wanted = copied ? pattern((a % span) / c.step) : untouched;
      if (t.memory[a] != wanted && ++wrong <= 3) ADD_FAILURE() << std::hex << "buffer " << a;
    }
    EXPECT_TRUE(ends_powered_off(t.rig.latched()));
  }
}

TEST(RomWrite, ProgramsTheRomFromTheLaneAddresses) {
  for (const SplitCase& c : split_cases) {
    SCOPED_TRACE(c.what);
    RomBench t(type_2732_quick);
    for (uint32_t a = 0; a < t.memory.size(); ++a) t.memory[a] = pattern(a);
    EXPECT_EQ(rom_write(t.job(c.start, c.end, c.mode), t.state), RomOutcome::ok);
    uint32_t span = t.type.size * c.step;
    // ROM bytes the range does not reach must stay erased, such as 0 to 0x233 when the job starts
    // at 0x234.
    Bytes cells(t.type.size, 0xFF);
    std::string progress = hex6(c.start);
    for (uint32_t a = c.start; a <= c.end; ++a) {
      if (a % c.step == c.lane) cells[(a % span) / c.step] = t.memory[a];
      // Counted from the block and not from the start: a job from 0x234 shows 0x240 next.
      if (a % (32 * c.step) == c.lane) progress += hex6(a);  // one in every 32 ROM bytes
    }
    progress += hex6(c.end) + " (max 1 pulse) ";
    EXPECT_EQ(t.chip.cells, cells);
    EXPECT_EQ(t.screen(), progress);
    EXPECT_EQ(t.state.max_pulses, 1);
    EXPECT_EQ(t.chip.latch_fights, 0u);
    EXPECT_TRUE(ends_powered_off(t.rig.latched()));
  }
}

// Literal addresses check the step without the formula used above: 32 ROM bytes are 64 buffer
// bytes here, so the lane shows 1, 0x41, 0x81 and, last, 0x1FC1.
TEST(RomWrite, OddLaneShowsEveryThirtySecondRomByte) {
  RomBench t(type_2732_quick);
  EXPECT_EQ(rom_write(t.job(0, 0x1FFF, SplitMode::odd), t.state), RomOutcome::ok);
  std::string screen = t.screen();
  EXPECT_EQ(screen.substr(0, 28), "\r000000\r000001\r000041\r000081");
  EXPECT_EQ(screen.substr(screen.size() - 29), "\r001FC1\r001FFF (max 1 pulse) ");
}

TEST(RomVerify, ReportsEveryDifferingByteByItsBufferAddress) {
  RomBench t(type_2732_quick);
  for (uint32_t k = 0; k < t.type.size; ++k) t.chip.cells[k] = pattern(k);
  // The even bytes differ from the ROM but belong to the other lane, so verify must not report
  // them.
  for (uint32_t a = 0; a < 0x2000; ++a) t.memory[a] = a % 2 ? pattern(a / 2) : untouched;
  // ROM address k sits at buffer address 2k + 1, so 0x10, 0x40 and 0xFFF pair with 0x21, 0x81 and
  // 0x1FFF. A report gives the buffer's value first, then the chip's.
  t.chip.cells[0x10] = 0x01;
  t.memory[0x21] = 0x00;
  t.chip.cells[0x40] = 0xA0;
  t.memory[0x81] = 0x0A;
  t.chip.cells[0xFFF] = 0x5A;
  t.memory[0x1FFF] = 0xA5;
  EXPECT_EQ(rom_verify(t.job(0, 0x1FFF, SplitMode::odd)), RomOutcome::failed);
  EXPECT_EQ(t.screen(),
            "\r000000\r000001\r000021:00 => 01\r\n\r000081:0A => A0\r\n\r001001\r001FFF:A5 => 5A\r\n\r001FFF ");
  EXPECT_EQ(rom_verify(t.job(0x100, 0x1FF, SplitMode::odd)), RomOutcome::ok);
  EXPECT_EQ(t.screen(), "\r000100\r0001FF ");
}

TEST(RomCheck, ReadsTheWholeRomWhateverTheRange) {
  struct Case {
    SplitMode mode;
    std::vector<std::pair<uint32_t, uint8_t>> programmed;
    RomOutcome outcome;
    const char* screen;
  };
  // The odd mode moves only the progress addresses to its lane, 000001 and 001001; the number of
  // reads stays 0x2000.
  const Case cases[] = {
      {SplitMode::every_byte, {}, RomOutcome::ok, "\r000000\r000000\r001000\r001FFF "},
      {SplitMode::odd, {}, RomOutcome::ok, "\r000000\r000001\r001001\r001FFF "},
      {SplitMode::every_byte,
       {{5, 0x12}, {0x1FFF, 0x00}},
       RomOutcome::failed,
       "\r000000\r000000\r000005 => 12\r\n\r001000\r001FFF => 00\r\n\r001FFF "},
  };
  for (const Case& c : cases) {
    RomBench t(type_2764);
    for (auto [address, byte] : c.programmed) t.chip.cells[address] = byte;
    EXPECT_EQ(rom_check(t.job(0x100, 0x200, c.mode)), c.outcome);
    EXPECT_EQ(t.screen(), c.screen);
    Bytes latched = t.rig.latched();
    EXPECT_EQ(std::count(latched.begin(), latched.end(), 0x40), 0x2000);  // every ROM address once
    EXPECT_TRUE(ends_powered_off(latched));
    EXPECT_EQ(std::count(t.memory.begin(), t.memory.end(), untouched), static_cast<long>(t.memory.size()));
  }
}

// Programming only clears bits, so a cell can take a byte when cell & byte == byte: 0xF0 & 0x30 is
// 0x30, but 0x7F & 0x80 is 0.
TEST(RomWrite, StopsAtAByteThatNeedsAnErase) {
  RomBench t(type_2732_quick);
  const Bytes wanted = {0x11, 0x30, 0x33, 0x80, 0x44};
  std::copy(wanted.begin(), wanted.end(), t.memory.begin());
  t.chip.cells[1] = 0xF0;  // 0x30 needs only bits cleared
  t.chip.cells[3] = 0x7F;  // 0x80 needs bit 7 back
  EXPECT_EQ(rom_write(t.job(0, 0xFFF), t.state), RomOutcome::failed);
  EXPECT_EQ(t.screen(), "\r000000\r000000\r000003 - no erase. ");
  EXPECT_EQ(Bytes(t.chip.cells.begin(), t.chip.cells.begin() + 5), (Bytes{0x11, 0x30, 0x33, 0x7F, 0xFF}));
  EXPECT_EQ(t.pulses_at(3), 0u);
  EXPECT_TRUE(ends_powered_off(t.rig.latched()));
}

TEST(RomWrite, StopsAtAByteThatDoesNotProgram) {
  struct Case {
    uint16_t type_index;
    size_t pulses;
    uint32_t width_us;
  };
  const Case cases[] = {{type_2732_quick, 10, 1000}, {type_2732_normal, 1, 50000}};
  for (const Case& c : cases) {
    RomBench t(c.type_index);
    // Byte 0 programs and byte 1 needs no pulse, which leaves byte 2 as the first to fail. Byte 3
    // holds the filler 0xEE and would be pulsed if the loop went on.
    t.memory[0] = 0x00;
    t.memory[1] = 0xFF;
    t.memory[2] = 0x12;
    t.chip.pulses_needed[2] = TestChip::never;
    EXPECT_EQ(rom_write(t.job(0, 0xFFF), t.state), RomOutcome::failed);
    EXPECT_EQ(t.screen(), "\r000000\r000000\r000002:12 => FF\r\n");
    EXPECT_EQ(t.pulses_at(2), c.pulses);
    EXPECT_EQ(t.chip.pulses.back().width_us, c.width_us);
    EXPECT_EQ(t.pulses_at(3), 0u);
    EXPECT_TRUE(ends_powered_off(t.rig.latched()));
  }
}

TEST(RomWrite, SameImageTwicePulsesNothingTheSecondTime) {
  RomBench t(type_2732_quick);
  for (uint32_t a = 0; a < 0x1000; ++a) t.memory[a] = a % 3 ? 0xFF : pattern(a);
  // The reported maximum leaves out the additional pulse: 3 here, against 4 in the chip's log.
  t.chip.pulses_needed[0x30] = 3;
  EXPECT_EQ(rom_write(t.job(0, 0xFFF), t.state), RomOutcome::ok);
  std::string first = t.screen();
  EXPECT_EQ(first.substr(first.size() - 22), "\r000FFF (max 3 pulse) ");
  EXPECT_EQ(t.pulses_at(1), 0u);  // already 0xFF: no pulse
  EXPECT_EQ(t.pulses_at(0x30), 4u);  // three, and the additional one
  EXPECT_EQ(Bytes(t.chip.cells.begin(), t.chip.cells.end()), Bytes(t.memory.begin(), t.memory.begin() + 0x1000));

  // With the log emptied, a pulse found later can only come from the second run. The same state
  // goes in again, so its count must fall from 3 to 0.
  t.chip.pulses.clear();
  EXPECT_EQ(rom_write(t.job(0, 0xFFF), t.state), RomOutcome::ok);
  std::string second = t.screen();
  EXPECT_EQ(second.substr(second.size() - 22), "\r000FFF (max 0 pulse) ");
  EXPECT_TRUE(t.chip.pulses.empty());
  EXPECT_EQ(t.state.max_pulses, 0);
}

TEST(RomLoops, AKeyStopsEachLoopWithTheSocketOff) {
  // The buffer wants 5A A5 ...; the ROM is erased. Only the first address is
  // done before the key is seen.
  struct Case {
    const char* what;
    RomOutcome (*run)(RomBench&);
    const char* screen;  // no end address
    // What the first byte of buffer and chip holds afterwards: copy brings the erased 0xFF into
    // the buffer, write puts 0x5A into the chip, verify and check change neither.
    uint8_t buffer_0;
    uint8_t rom_0;
  };
  const Case cases[] = {
      {"copy", [](RomBench& t) { return rom_copy(t.job(0, 0xFFF)); }, "\r000000\r000000", 0xFF, 0xFF},
      {"verify", [](RomBench& t) { return rom_verify(t.job(0, 0xFFF)); }, "\r000000\r000000\r000000:5A => FF\r\n",
       0x5A, 0xFF},
      {"check", [](RomBench& t) { return rom_check(t.job(0, 0xFFF)); }, "\r000000\r000000", 0x5A, 0xFF},
      {"write", [](RomBench& t) { return rom_write(t.job(0, 0xFFF), t.state); }, "\r000000\r000000", 0x5A, 0x5A},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RomBench t(type_2732_quick);
    t.memory[0] = 0x5A;
    t.memory[1] = 0xA5;
    t.rig.dev.add_keys("k");
    // The key outranks a difference: verify has already printed 5A => FF and still returns
    // stopped, not failed.
    EXPECT_EQ(c.run(t), RomOutcome::stopped);
    EXPECT_EQ(t.screen(), c.screen);
    EXPECT_TRUE(ends_powered_off(t.rig.latched()));
    EXPECT_EQ(t.rig.pc.board().state().lines, 0);
    EXPECT_FALSE(key_ready(t.rig.con));  // the key was taken
    EXPECT_EQ(t.memory[0], c.buffer_0);
    EXPECT_EQ(t.memory[1], 0xA5);
    EXPECT_EQ(t.chip.cells[0], c.rom_0);
    EXPECT_EQ(t.chip.cells[1], 0xFF);
  }
}

TEST(RomLoops, EmptySocketReadsErasedAndFailsToProgram) {
  RomBench t(type_2732_quick);
  t.rig.pc.board().plug(nullptr);
  EXPECT_EQ(rom_copy(t.job(0, 0xFFF)), RomOutcome::ok);
  EXPECT_EQ(std::count(t.memory.begin(), t.memory.begin() + 0x1000, 0xFF), 0x1000);
  // The copy left 0xFF in the first 0x1000 bytes, which needs no pulse, so this is the only byte
  // the write tries to program.
  t.memory[1] = 0x12;
  t.rig.pc.board().timer_runs_us.clear();
  t.screen();
  EXPECT_EQ(rom_write(t.job(0, 0xFFF), t.state), RomOutcome::failed);
  EXPECT_EQ(t.screen(), "\r000000\r000000\r000001:12 => FF\r\n");
  const std::vector<uint32_t>& runs = t.rig.pc.board().timer_runs_us;
  // Ten 1000 us pulses besides the power-up's one 1000 us wait.
  EXPECT_EQ(std::count(runs.begin(), runs.end(), 1000u), 11);
}

// The host time of each is recorded as a test property (copy_ms, verify_ms).
TEST(RomLoops, WholeLargestRomCopiesAndVerifies) {
  RomBench t(type_27801, 0x100000);
  t.rig.pc.board().record = false;
  // pattern() repeats after 0x10000 bytes; folding in k >> 12 tells the 64 KB banks apart, so k =
  // 0x10000 gives 0x71 where k = 0 gives 0x01.
  for (uint32_t k = 0; k < t.type.size; ++k) t.chip.cells[k] = pattern(k ^ (k >> 12));
  using clock = std::chrono::steady_clock;
  auto start = clock::now();
  EXPECT_EQ(rom_copy(t.job(0, 0xFFFFF)), RomOutcome::ok);
  auto copied = clock::now();
  EXPECT_EQ(rom_verify(t.job(0, 0xFFFFF)), RomOutcome::ok);
  auto verified = clock::now();
  EXPECT_EQ(t.memory, t.chip.cells);
  // The times are recorded but not held to a limit, so a slow host does not fail the test.
  auto ms = [](clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
  RecordProperty("copy_ms", static_cast<int>(ms(copied - start)));
  RecordProperty("verify_ms", static_cast<int>(ms(verified - copied)));
}

}  // namespace
}  // namespace zek
