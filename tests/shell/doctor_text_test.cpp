// The doctor's findings in words: each class with its lines and figures as
// the hint line it gives, the split set's ROM before the first line only,
// and the count line of a tally.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rom/catalogue.h"
#include "rom/doctor.h"
#include "rom/operations.h"
#include "shell/doctor_text.h"

namespace zek {
namespace {

// Checks the wording of the doctor's findings without a chip or a buffer: each DoctorFinding is
// filled in by hand, with line() building the pins it names. finding_line turns one finding and a
// RomType into a sentence, and doctor_hint_lines does so for a list, putting the ROM of a split
// set before the first. tally_line works apart from both, from the addresses collected in a
// RomTally. The expected strings are complete, so a change of a word, a pin or a plural in the
// renderer has to be made here too.
NamedLine line(ChipLine which, unsigned bit, LineLevel level, uint8_t socket_pin, uint8_t chip_pin) {
  return {.line = which, .bit = static_cast<uint8_t>(bit), .level = level, .socket_pin = socket_pin, .chip_pin = chip_pin};
}

// Refers to the catalogue's default entry, which the expected lines call 27256. Another default
// type would change the chip name in them. In the table below its pins sit two lower than the
// socket's: socket pin 17 is pin 15 of the chip.
const RomType& t27256 = builtin_rom_types[default_rom_type];
// The entry that prints as 2732(normal). Its pins sit four lower than the socket's, so socket pin
// 21 is pin 17 of the chip, and its Vpp is worded as 25 V where the 27256 has 12.5 V.
const RomType& t2732 = builtin_rom_types[0];

TEST(DoctorText, EachFindingGivesItsLine) {
  struct Case {
    // What count means depends on the class: an address for address_line_written,
    // changed_in_write, shorter_image, shorter_file, one_byte and slow_programming, but a number
    // of bytes for not_blank, few_bytes or data_line_held. The field bit is used where no line is
    // listed, and the class decides whether it prints as D or A: 5 gives D5 in one_bit_differs, 11
    // gives A11 in address_line_shared.
    DoctorFinding finding;
    // A reference, so a case must name an object that outlives the table, as the two types above
    // do.
    const RomType& type;
    const char* line;
  };
  // Some figures are worked out from the fields. For address_line_written, 000013 with bit 4
  // flipped gives 000003, and the note on Vcc appears only when read_again is set to another
  // value, 9F against 9E. A shift of -3 prints as "3 higher". For address_line_stuck,
  // address_value is the half that fails: A9 held high fails where A9 is 0, since the chip then
  // gives the byte of A9 = 1. A data line that is high or open reads 1, one that is low reads 0.
  // Of several data lines only the first names the chip.
  const Case cases[] = {
      {{.what = FindingClass::one_level, .certainty = Certainty::guess,
        .lines = {line(ChipLine::vcc, 0, LineLevel::open, 28, 24), line(ChipLine::vpp, 0, LineLevel::open, 24, 20)},
        .level_read = 0x00},
       t2732, "every byte read 00: no chip, no Vcc (socket pin 28), not a 2732(normal), or no Vpp at socket pin 24"},
      {{.what = FindingClass::one_level, .certainty = Certainty::guess,
        .lines = {line(ChipLine::vcc, 0, LineLevel::open, 30, 28), line(ChipLine::oe, 0, LineLevel::open, 24, 22),
                  line(ChipLine::ce, 0, LineLevel::open, 22, 20), line(ChipLine::vpp, 0, LineLevel::open, 3, 1)},
        .level_read = 0xFF},
       t27256,
       "every byte read FF: no chip, no Vcc (socket pin 30), OE (socket pin 24), CE/PGM (socket pin 22) or Vpp (socket "
       "pin 3) not reaching the chip, or not a 27256"},
      // The shared pins by both their names.
      {{.what = FindingClass::one_level, .certainty = Certainty::guess,
        .lines = {line(ChipLine::vcc, 0, LineLevel::open, 28, 24), line(ChipLine::oe, 0, LineLevel::open, 24, 20),
                  line(ChipLine::ce, 0, LineLevel::open, 22, 18)},
        .level_read = 0xFF},
       t2732,
       "every byte read FF: no chip, no Vcc (socket pin 28), OE/Vpp (socket pin 24) or CE/PGM (socket pin 22) not "
       "reaching the chip, or not a 2732(normal)"},
      {{.what = FindingClass::data_lines_stuck, .certainty = Certainty::firm,
        .lines = {line(ChipLine::data, 3, LineLevel::low, 17, 15), line(ChipLine::data, 5, LineLevel::high, 19, 17)}},
       t27256,
       "D3 (socket pin 17, pin 15 of the 27256) is stuck low and D5 (socket pin 19, pin 17) stuck high or open, the "
       "other bits right"},
      {{.what = FindingClass::address_line_written, .certainty = Certainty::guess,
        .lines = {line(ChipLine::address, 4, LineLevel::unknown, 8, 6)}, .count = 0x13, .level_read = 0x9E},
       t27256,
       "000013 read 9E, the byte this write put at 000003 (A4 flipped): A4 (socket pin 8, pin 6 of the 27256) may be "
       "stuck low, high or open"},
      {{.what = FindingClass::address_line_written, .certainty = Certainty::guess,
        .lines = {line(ChipLine::address, 4, LineLevel::unknown, 8, 6)}, .count = 0x13, .level_read = 0x9E,
        .read_again = 0x9F},
       t27256,
       "000013 read 9E, the byte this write put at 000003 (A4 flipped): A4 (socket pin 8, pin 6 of the 27256) may be "
       "stuck low, high or open; read again at 5 V it gives 9F, not 9E: check Vcc"},
      {{.what = FindingClass::repeat_or_top_line, .certainty = Certainty::guess,
        .lines = {line(ChipLine::address, 14, LineLevel::low, 29, 27)}, .address_value = 1},
       t27256,
       "the upper half reads as the lower half: a smaller image written twice, or A14 (socket pin 29, pin 27 of the "
       "27256) stuck low; a guess, as both fit"},
      {{.what = FindingClass::changed_in_write, .certainty = Certainty::guess,
        .lines = {line(ChipLine::pgm, 0, LineLevel::low, 22, 20)}, .count = 0x40, .level_read = 0x12},
       t27256,
       "000040 was writable before the write and read 12 after pulses elsewhere, not an unerased chip: an address "
       "line, or CE/PGM (socket pin 22) held active"},
      {{.what = FindingClass::reads_blank, .certainty = Certainty::firm}, t27256,
       "every byte read FF, the file's bytes not: the chip is blank (Z checks it)"},
      {{.what = FindingClass::shorter_image, .certainty = Certainty::firm, .count = 0x4000}, t27256,
       "the bytes differ from 004000 up, each read FF: the chip holds a shorter image than the file"},
      {{.what = FindingClass::shorter_file, .certainty = Certainty::firm, .count = 0x4000}, t27256,
       "the bytes differ from 004000 up, where the file has FF: the file is shorter than the image in the chip"},
      {{.what = FindingClass::shifted_file, .certainty = Certainty::firm, .count = 9, .shift = -3}, t27256,
       "9 bytes differ, the chip holding the file's bytes 3 higher: the file written at another offset"},
      {{.what = FindingClass::one_byte, .certainty = Certainty::firm, .count = 0x123}, t27256,
       "1 byte differs at 000123: a single cell, or a different file"},
      {{.what = FindingClass::few_bytes, .certainty = Certainty::firm, .count = 5}, t27256,
       "5 bytes differ with nothing in common: a different version of the file looks like this, or weak cells"},
      {{.what = FindingClass::other_data, .certainty = Certainty::firm, .count = 256, .level_read = 0, .bit = 7}, t27256,
       "D7 read 0 in all 256 bytes read, other bits differ too: the chip holds other data (text, say)"},
      {{.what = FindingClass::one_bit_differs, .certainty = Certainty::firm, .count = 20, .bit = 5}, t27256,
       "only D5 differs, in 20 bytes, though it reads both levels: a different version of the file"},
      {{.what = FindingClass::slow_programming, .certainty = Certainty::firm, .count = 5, .pulses = 9,
        .budget_pulses = 10},
       t27256, "the chip programs slowly: 9 of 10 pulses at 000005; it may not keep its data"},
      {{.what = FindingClass::data_line_stuck, .certainty = Certainty::firm,
        .lines = {line(ChipLine::data, 3, LineLevel::low, 17, 15)}},
       t27256, "D3 (socket pin 17, pin 15 of the 27256) reads 0, the other bits right: that data line is stuck low"},
      {{.what = FindingClass::data_line_stuck, .certainty = Certainty::firm,
        .lines = {line(ChipLine::data, 7, LineLevel::high, 21, 17)}},
       t2732,
       "D7 (socket pin 21, pin 17 of the 2732(normal)) reads 1, the other bits right: that data line is stuck high or "
       "open"},
      {{.what = FindingClass::data_line_stuck, .certainty = Certainty::firm,
        .lines = {line(ChipLine::data, 4, LineLevel::open, 18, 16)}},
       t27256, "D4 (socket pin 18, pin 16 of the 27256) reads 1, the other bits right: that data line is open"},
      {{.what = FindingClass::data_line_held, .certainty = Certainty::guess,
        .lines = {line(ChipLine::data, 3, LineLevel::low, 17, 15)}, .count = 256},
       t27256,
       "D3 (socket pin 17, pin 15 of the 27256) read 0 in all 256 bytes read: that data line may be stuck low, or the "
       "chip holds other data"},
      {{.what = FindingClass::data_line_wrong, .certainty = Certainty::guess,
        .lines = {line(ChipLine::data, 2, LineLevel::unknown, 15, 13)}},
       t27256, "only D2 (socket pin 15, pin 13 of the 27256) is wrong in the failing bytes: check that data line"},
      {{.what = FindingClass::address_line_stuck, .certainty = Certainty::firm,
        .lines = {line(ChipLine::address, 9, LineLevel::high, 26, 24)}, .address_value = 0},
       t27256,
       "failures only where A9 is 0, each the byte of A9 = 1: A9 (socket pin 26, pin 24 of the 27256) is stuck high or "
       "open"},
      {{.what = FindingClass::address_line_stuck, .certainty = Certainty::firm,
        .lines = {line(ChipLine::address, 0, LineLevel::low, 12, 10)}, .address_value = 1},
       t27256, "failures only where A0 is 1, each the byte of A0 = 0: A0 (socket pin 12, pin 10 of the 27256) is stuck low"},
      {{.what = FindingClass::address_line_shared, .certainty = Certainty::firm, .count = 300, .address_value = 1,
        .bit = 11},
       t2732, "300 bytes differ, only where A11 is 1: a different version of the file, the part where A11 is 0 the same"},
      {{.what = FindingClass::not_blank, .certainty = Certainty::firm, .count = 16}, t27256,
       "16 bytes hold programmed bits: the chip is not erased; erase it longer"},
      {{.what = FindingClass::not_blank, .certainty = Certainty::firm, .count = 1}, t27256,
       "1 byte holds programmed bits: the chip is not erased; erase it longer"},
      {{.what = FindingClass::needs_erase, .certainty = Certainty::firm}, t27256,
       "a byte wants a 1 where the chip holds 0: not erased (Z counts them); erase it longer"},
      {{.what = FindingClass::not_programmed, .certainty = Certainty::guess,
        .lines = {line(ChipLine::vpp, 0, LineLevel::unknown, 3, 1)}, .pulses = 10, .budget_pulses = 10},
       t27256, "a byte would not program in 10 of 10 pulses: a worn chip, or Vpp too low (12.5 V at socket pin 3)"},
      {{.what = FindingClass::near_budget, .certainty = Certainty::guess,
        .lines = {line(ChipLine::vpp, 0, LineLevel::unknown, 24, 20)}, .pulses = 9, .budget_pulses = 10},
       t2732, "a byte needed 9 of 10 pulses: a worn chip, or Vpp too low (25 V at socket pin 24)"},
      {{.what = FindingClass::no_pattern, .certainty = Certainty::firm, .count = 4}, t27256,
       "no pattern in the 4 failing bytes: no data line, address line or level in common"},
  };
  for (const Case& c : cases) EXPECT_EQ(finding_line(c.finding, c.type), c.line);
}

// Goes through doctor_hint_lines with no split set, with each of the six split modes and with an
// empty list. The expected text is put together from finding_line, so this test depends on the
// order and the prefix, while the exact wording stays with the test before it.
TEST(DoctorText, TheSplitRomNamesTheFirstLineOnly) {
  const DoctorFinding stuck = {.what = FindingClass::data_line_stuck, .certainty = Certainty::firm,
                               .lines = {line(ChipLine::data, 3, LineLevel::low, 17, 15)}};
  const DoctorFinding pulses = {.what = FindingClass::not_programmed, .certainty = Certainty::guess,
                                .lines = {line(ChipLine::vpp, 0, LineLevel::unknown, 3, 1)}, .pulses = 10,
                                .budget_pulses = 10};
  const std::string stuck_line = finding_line(stuck, t27256);
  const std::string pulses_line = finding_line(pulses, t27256);
  // Neither finding has a split_mode set here, so the lines come out bare and in the order given.
  EXPECT_EQ(doctor_hint_lines({stuck, pulses}, t27256), (std::vector<std::string>{stuck_line, pulses_line}));
  const struct {
    SplitMode mode;
    // The expected prefix without its colon, which the comparison adds. The letters A to D stand
    // for bytes 0 to 3 of each four, the digits 0 and 1 for even and odd bytes.
    const char* rom;
  } sets[] = {
      {SplitMode::even, "the /0 ROM (even bytes)"},   {SplitMode::odd, "the /1 ROM (odd bytes)"},
      {SplitMode::quad_0, "the /A ROM (bytes 0 of 4)"}, {SplitMode::quad_1, "the /B ROM (bytes 1 of 4)"},
      {SplitMode::quad_2, "the /C ROM (bytes 2 of 4)"}, {SplitMode::quad_3, "the /D ROM (bytes 3 of 4)"},
  };
  for (const auto& set : sets) {
    // Copies, because the two originals are const and every mode starts again from them.
    DoctorFinding first = stuck;
    DoctorFinding second = pulses;
    // Both findings carry the mode. The second line still has no prefix, which shows that the
    // place in the list decides and not an unset field.
    first.split_mode = second.split_mode = set.mode;
    EXPECT_EQ(doctor_hint_lines({first, second}, t27256),
              (std::vector<std::string>{std::string(set.rom) + ": " + stuck_line, pulses_line}));
  }
  // No findings give no lines at all, not an empty string or a lone prefix.
  EXPECT_TRUE(doctor_hint_lines({}, t27256).empty());
}

// The caller supplies the words after the number and must choose singular or plural itself;
// tally_line adds the count and the two addresses, padded to six hex digits.
TEST(DoctorText, TheCountLine) {
  RomTally tally;
  // The address comes first, then two byte values that differ.
  tally.add(0x1F, 0x12, 0x13);
  // With a single entry the same address is both the first and the last.
  EXPECT_EQ(tally_line(tally, "byte differs"), "1 byte differs, the first at 00001F, the last at 00001F");
  tally.add(0x20, 0x12, 0x13);
  // The first address stays at 00001F while the last moves on to 0FFFFF, and the count is of
  // entries added, 3, not of the span between them.
  tally.add(0xFFFFF, 0x12, 0x13);
  EXPECT_EQ(tally_line(tally, "bytes are not blank"), "3 bytes are not blank, the first at 00001F, the last at 0FFFFF");
}

}  // namespace
}  // namespace zek
