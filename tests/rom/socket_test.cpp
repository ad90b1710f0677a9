/*
 * Checks the exact command bytes that the socket functions send to the simulated board, and what
 * those bytes do to a simulated EPROM plugged into it. Each test builds a Rig and, where cell
 * contents or pulses matter, a TestChip on the rig's board. Rig::latched() hands over the bytes
 * sent since its last call, so it has to be called after each step for the next comparison to
 * start empty. The expected streams are joined from per-class tables and timer waits.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/rig.h"
#include "platform/dos/exit.h"
#include "rom/catalogue.h"
#include "rom/socket.h"
#include "rom/test_chip.h"

namespace zek {
namespace {

using test::Rig;
using test::TestChip;
using Bytes = std::vector<uint8_t>;

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// One timer run with select code k: the four select bytes and the start.
Bytes run(unsigned k) {
  Bytes bytes;
  // Each select byte carries one bit of k in its lowest bit, the low bit of k first. k = 5 gives
  // A9, AA, AD, AE, then 60 starts the run.
  for (unsigned bit = 0; bit < 4; ++bit) bytes.push_back(static_cast<uint8_t>(0xA8 + 2 * bit + ((k >> bit) & 1)));
  bytes.push_back(0x60);
  return bytes;
}
const Bytes wait_100 = run(1);
const Bytes wait_1000 = run(5);
const Bytes wait_10000 = run(9);
const Bytes wait_200000 = run(14);
const Bytes wait_500000 = cat({run(15), run(14)});

// The waits have to be defined above this: such constants are set up in order of definition within
// a file, and an earlier place would read vectors not yet constructed.
const Bytes power_off = cat({{0x20, 0x30, 0x8C, 0x8A, 0x8E}, wait_100, {0xE0}, wait_200000});

// The bytes of each wiring class, as the board's tables give them, with a
// catalogue type of that class and the board's bytes for its levels.
struct ClassCase {
  uint16_t type_index;
  Bytes read_lines;
  Bytes program_lines;
  Bytes vcc_select;
  Bytes vpp_select;
  Bytes read_byte;    // around the data read
  Bytes verify_read;  // around the data read
  uint8_t pulse_on;
  uint8_t pulse_off;
};
// Types 2, 9 and 13 carry Vpp on the output enable's line, and their verify read takes four
// commands where the others take two.
const ClassCase class_cases[] = {
    {2, {0x85, 0x95, 0x8F}, {0x85, 0x95, 0x8F}, {0xA0, 0xA2, 0x81}, {0xA5, 0xA7, 0x83}, {0x94, 0x8E, 0x8F, 0x95},
     {0x8E, 0x94, 0x95, 0x8F}, 0x97, 0x96},
    {4, {0x87, 0x95, 0x93, 0x99, 0x8B}, {0x87, 0x93, 0x99, 0x8B}, {0xA1, 0xA2, 0x81}, {0xA4, 0xA7, 0x83},
     {0x94, 0x92, 0x93, 0x95}, {0x92, 0x93}, 0x9B, 0x9A},
    {8, {0x87, 0x95, 0x93, 0x8B}, {0x87, 0x95, 0x93, 0x8B}, {0xA1, 0xA2, 0x81}, {0xA4, 0xA6, 0x83},
     {0x94, 0x92, 0x93, 0x95}, {0x92, 0x93}, 0x97, 0x96},
    {9, {0x87, 0x95, 0x8F}, {0x87, 0x95, 0x8F}, {0xA1, 0xA2, 0x81}, {0xA4, 0xA6, 0x83}, {0x94, 0x8E, 0x8F, 0x95},
     {0x8E, 0x94, 0x95, 0x8F}, 0x97, 0x96},
    {10, {0x89, 0x95, 0x93, 0x9D, 0x8D}, {0x89, 0x93, 0x9D, 0x8D}, {0xA1, 0xA2, 0x81}, {0xA4, 0xA6, 0x83},
     {0x94, 0x92, 0x93, 0x95}, {0x92, 0x93}, 0x9F, 0x9E},
    {12, {0x89, 0x95, 0x93, 0x8D}, {0x89, 0x95, 0x93, 0x8D}, {0xA1, 0xA2, 0x81}, {0xA4, 0xA6, 0x83},
     {0x94, 0x92, 0x93, 0x95}, {0x92, 0x93}, 0x97, 0x96},
    {13, {0x89, 0x95, 0x8F}, {0x89, 0x95, 0x8F}, {0xA1, 0xA2, 0x81}, {0xA4, 0xA6, 0x83}, {0x94, 0x8E, 0x8F, 0x95},
     {0x8E, 0x94, 0x95, 0x8F}, 0x97, 0x96},
};

TEST(RomSocket, CommandBytesOfEachSequenceAndClass) {
  for (const ClassCase& c : class_cases) {
    const RomType& type = builtin_rom_types[c.type_index];
    SCOPED_TRACE(type.title);
    Rig rig;
    TestChip chip(rig.pc.board(), type.size, test::board_wiring[static_cast<size_t>(type.pinout)]);
    // Not FF, which the simulated chip returns while its outputs are off, so a read that failed to
    // enable it would show.
    chip.cells[0] = 0x5A;

    rom_power_read(rig.b, type);
    EXPECT_EQ(rig.latched(), cat({{0xE0}, wait_10000, {0xA0, 0xA2, 0x81}, wait_500000, c.read_lines, wait_1000}));
    EXPECT_EQ(rom_read_byte(rig.b, type), 0x5A);
    EXPECT_EQ(rig.latched(), c.read_byte);
    rom_power_off(rig.b);
    EXPECT_EQ(rig.latched(), power_off);

    rom_power_program(rig.b, type);
    EXPECT_EQ(rig.latched(),
              cat({{0xE0}, wait_10000, c.vcc_select, c.vpp_select, wait_500000, c.program_lines, wait_1000}));
    EXPECT_EQ(rom_verify_read(rig.b, type), 0x5A);
    EXPECT_EQ(rig.latched(), c.verify_read);
    rom_pulse(rig.b, type, 0xA5, 1000);
    // The data byte goes out as two nibbles, low first: A5 becomes 05 and 1A. 91 puts the latch on
    // the pins before the pulse starts, and 90 takes it off after the pulse ends.
    EXPECT_EQ(rig.latched(), cat({{0x05, 0x1A, 0x91, c.pulse_on}, wait_1000, {c.pulse_off, 0x90}}));
    EXPECT_EQ(chip.cells[0], 0x5A & 0xA5);  // the pulse reached the chip with Vpp on its pin
    rom_power_off(rig.b);
    EXPECT_EQ(rig.latched(), power_off);

    EXPECT_EQ(rig.pc.board().state().lines, 0);
    EXPECT_EQ(rig.pc.board().state().address, 0u);
    EXPECT_EQ(chip.latch_fights, 0u);
  }
}

TEST(RomSocket, VerifyReadThroughTheVppPinWaitsBeforeEnablingTheChip) {
  // Where the output enable carries Vpp, the verify read settles ten times
  // strobe_loops status reads after dropping it, besides its two extra commands.
  Rig rig;
  auto accesses = [&rig](auto op) {
    uint64_t start = rig.pc.port_accesses();
    op();
    return rig.pc.port_accesses() - start;
  };
  // Two values tell a wait that scales from a fixed one: 20 further accesses at 2, 70 at 7. The
  // cost of a command is measured again for each.
  for (int16_t loops : {2, 7}) {
    rig.b.strobe_loops = loops;
    uint64_t per_command = accesses([&] { board_command(rig.b, 0x40); });
    uint64_t own_pin = accesses([&] { rom_verify_read(rig.b, builtin_rom_types[8]); });  // 27256
    uint64_t shared = accesses([&] { rom_verify_read(rig.b, builtin_rom_types[9]); });   // 27512
    EXPECT_EQ(shared - own_pin, 2 * per_command + 10 * static_cast<uint64_t>(loops)) << loops;
  }
}

TEST(RomSocket, ProgramByteCountsPulsesAndGivesTheAdditionalPulse) {
  struct Case {
    const char* what;
    uint16_t type_index;
    uint16_t tpw;
    int16_t add;
    uint16_t pulses_needed;
    uint16_t breaks_after;  // pulses after which the cell loses every bit; 0 never
    std::vector<uint32_t> widths_us;
    uint8_t back;
    int16_t max_before;
    int16_t max_after;
  };
  const uint16_t never = TestChip::never;
  // The additional pulse lasts pulses times add times tpw: 3 x 1 x 1000 = 3000, 2 x 4 x 3000 =
  // 24000. It is not counted in max_pulses, and a cell that never reads back gets none. Three
  // pulses of 3000 make 9000 and do not end the quick method, a fourth does, and so do ten of
  // 1000: the budget lies above 9000 and at most at 10000.
  const Case cases[] = {
      {"quick: reads back after the third", 8, 1000, 1, 3, 0, {1000, 1000, 1000, 3000}, 0x3C, 0, 3},
      {"quick: never reads back", 8, 1000, 1, never, 0, std::vector<uint32_t>(10, 1000), 0xFF, 0, 10},
      {"tpw 3000: four pulses reach the budget", 8, 3000, 1, never, 0, {3000, 3000, 3000, 3000}, 0xFF, 0, 4},
      {"add 4 after two pulses", 8, 3000, 4, 2, 0, {3000, 3000, 24000}, 0x3C, 0, 2},
      {"add 0: no additional pulse", 8, 1000, 0, 1, 0, {1000}, 0x3C, 0, 1},
      {"a higher maximum stays", 8, 1000, 1, 3, 0, {1000, 1000, 1000, 3000}, 0x3C, 5, 5},
      {"wrong after the additional pulse", 8, 1000, 1, 1, 2, {1000, 1000}, 0x00, 0, 1},
      {"2732(normal)", 0, 50000, 0, 1, 0, {50000}, 0x3C, 0, 1},
      {"2732(normal): never reads back", 0, 50000, 0, never, 0, {50000}, 0xFF, 0, 1},
      {"2764 on its program pin", 4, 1000, 1, 2, 0, {1000, 1000, 2000}, 0x3C, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RomType type = builtin_rom_types[c.type_index];
    type.tpw = c.tpw;
    type.add = c.add;
    Rig rig;
    TestChip chip(rig.pc.board(), type.size, test::board_wiring[static_cast<size_t>(type.pinout)]);
    chip.pulses_needed[0] = c.pulses_needed;
    // Left at its default when no break is wanted: address 0 with a count of 0 would wipe the cell
    // at its first pulse.
    if (c.breaks_after != 0) chip.breaks = {.address = 0, .after = c.breaks_after};
    RomState state{.max_pulses = c.max_before};
    rom_power_program(rig.b, type);
    uint8_t back = rom_program_byte(rig.b, type, state, 0x3C).back;
    EXPECT_EQ(back, c.back);
    std::vector<uint32_t> widths;
    for (const TestChip::Pulse& p : chip.pulses) {
      EXPECT_EQ(p.data, 0x3C);
      EXPECT_EQ(p.address, 0u);
      widths.push_back(p.width_us);
    }
    EXPECT_EQ(widths, c.widths_us);
    EXPECT_EQ(state.max_pulses, c.max_after);
  }
}

TEST(RomSocket, GuardPowersOffOnEveryWayOut) {
  const RomType& type = builtin_rom_types[8];
  Rig rig;
  {
    PoweredSocket socket(rig.b, type, SocketPower::read);
    EXPECT_TRUE(rig.pc.board().state().vcc_on());
    EXPECT_FALSE(rig.pc.board().state().vpp_on());
    // Throws away the power-up bytes, so that the next comparison sees what the guard's destructor
    // sends and nothing else.
    rig.latched();
  }
  EXPECT_EQ(rig.latched(), power_off);
  try {
    PoweredSocket socket(rig.b, type, SocketPower::program);
    EXPECT_TRUE(rig.pc.board().state().vpp_on());
    rig.latched();
    // program_exit leaves by an exception here, and unwinding destroys the guard before the
    // handler runs.
    program_exit(0);  // the end of input inside a loop
  } catch (const ProgramExit&) {
  }
  EXPECT_EQ(rig.latched(), power_off);
}

}  // namespace
}  // namespace zek
