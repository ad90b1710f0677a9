/*
 * Checks how typed text becomes settings: ROM type names, start-up switches, and the lines of the
 * read and put commands. parse_read_args and parse_put_args return what they found, while
 * take_read_line and take_put_line store it through a FileContext; parse_switch changes the
 * program state directly. A refused line can still leave behind the parts read before the refusal,
 * and the tests pin down which.
 */
#include <gtest/gtest.h>

#include <string>

#include "shell/args.h"
#include "shell/startup.h"
#include "support/script_zek.h"

namespace zek {
namespace {

TEST(LookupRomType, WholeNameWithoutCase) {
  RomCatalogue rom;
  EXPECT_EQ(lookup_rom_type(rom, "n32a"), 1u);
  EXPECT_EQ(lookup_rom_type(rom, "N32"), 0u);
  EXPECT_EQ(lookup_rom_type(rom, "801"), 13u);
  EXPECT_EQ(lookup_rom_type(rom, "128a"), 7u);
  EXPECT_EQ(lookup_rom_type(rom, " 256"), std::nullopt);
  EXPECT_EQ(lookup_rom_type(rom, "256 "), std::nullopt);
  // The name is the short one: the 27512 entry answers to 512, as a line in ParseReadArgs shows. A
  // prefix such as 25 finds nothing either.
  EXPECT_EQ(lookup_rom_type(rom, "27512"), std::nullopt);
  EXPECT_EQ(lookup_rom_type(rom, "25"), std::nullopt);
  EXPECT_EQ(lookup_rom_type(rom, ""), std::nullopt);
}

// A switch takes exactly its name and a decimal number: a path where a
// switch was meant is refused whole, and changes nothing.
TEST(ParseSwitch, AValueIsWholeDigitsOnly) {
  struct Case {
    const char* text;
    bool taken;
  };
  // P stands alone, while E and LPT need a number. E+2 and E 2 are refused, though strtol would
  // accept the sign and the space.
  const Case cases[] = {
      {"E2", true},    {"e16", true},       {"A0", true},  {"T500", true}, {"LPT2", true}, {"lpt1", true},
      {"P", true},     {"p", true},         {"E", false},  {"E+2", false}, {"E 2", false}, {"E2x", false},
      {"Eproms/img.bin", false}, {"Aroms/x", false}, {"T500us", false}, {"LPT", false}, {"LPT2/", false},
      {"Pfoo", false}, {"X", false},
  };
  for (const Case& c : cases) {
    // A fresh program for each case, so that a switch taken earlier cannot hide a change made by a
    // refused one.
    test::ScriptZek t;
    const uint16_t units = t.z.shell.ems_units;
    const int16_t add = t.z.rom.current().add;
    const uint16_t tpw = t.z.rom.current().tpw;
    const int16_t lpt = t.z.board.lpt_index;
    const HostKind host = t.z.board.host_kind;
    EXPECT_EQ(parse_switch(t.z, c.text), c.taken) << c.text;
    if (!c.taken) {
      EXPECT_EQ(t.z.shell.ems_units, units) << c.text;
      EXPECT_EQ(t.z.rom.current().add, add) << c.text;
      EXPECT_EQ(t.z.rom.current().tpw, tpw) << c.text;
      EXPECT_EQ(t.z.board.lpt_index, lpt) << c.text;
      EXPECT_EQ(t.z.board.host_kind, host) << c.text;
    }
  }
  test::ScriptZek t;
  ASSERT_TRUE(parse_switch(t.z, "A0"));
  EXPECT_EQ(t.z.rom.current().add, 0);
  // The port index counts from 0, so LPT3 is 2.
  ASSERT_TRUE(parse_switch(t.z, "LPT3"));
  EXPECT_EQ(t.z.board.lpt_index, 2);
}

TEST(ParseReadArgs, Lines) {
  struct Case {
    const char* line;
    bool result;
    const char* name;
    int32_t offset;
    uint16_t type;
  };
  // Offsets are hexadecimal, so -10 is -16. A run of separators counts as one, so in TEST.HEX,,512
  // the 512 is an offset, not a type. An unknown type (999) still leaves the offset read before
  // it, and a word after the type is ignored.
  const Case cases[] = {
      {"TEST.HEX,,512", true, "TEST.HEX", 0x512, 8},
      {"TEST.HEX 8000 512", true, "TEST.HEX", 0x8000, 9},
      {"  a.bin", true, "a.bin", 0, 8},
      {"a.bin -10", true, "a.bin", -0x10, 8},
      {"a.bin /x", true, "a.bin", 0, 8},
      {"a.bin 10 999", false, "a.bin", 0x10, 8},
      {"a.bin 1G", false, "a.bin", 0, 8},
      {"a.bin 0 n32 extra", true, "a.bin", 0, 0},
      {"  ,, ", false, "", 0, 8},
  };
  const RomCatalogue rom;
  for (const Case& c : cases) {
    ReadArgs args = parse_read_args(rom, c.line);
    EXPECT_EQ(args.taken, c.result) << c.line;
    EXPECT_EQ(args.file_name.value_or(""), c.name) << c.line;
    EXPECT_EQ(args.load_offset, c.offset) << c.line;
    EXPECT_EQ(args.rom_type.value_or(rom.current_rom_type), c.type) << c.line;
  }
  // Taken by the file commands: a line without an offset sets it back to 0.
  test::ScriptZek t;
  t.z.shell.load_offset = 0x999;
  FileContext files = file_context(t.z);
  EXPECT_TRUE(take_read_line(files, "b.hex"));
  EXPECT_EQ(t.z.shell.file_name, "b.hex");
  EXPECT_EQ(t.z.shell.load_offset, 0);
  // The type is refused, but the name and offset before it are already stored; the current type
  // stays at 8.
  EXPECT_FALSE(take_read_line(files, "c.hex 10 27512"));
  EXPECT_EQ(t.z.shell.file_name, "c.hex");
  EXPECT_EQ(t.z.shell.load_offset, 0x10);
  EXPECT_EQ(t.z.rom.current_rom_type, 8);
  EXPECT_TRUE(take_read_line(files, "c.hex 10 801"));
  EXPECT_EQ(t.z.rom.current_rom_type, 13);
}

TEST(ParsePutArgs, RangeMustLieInTheBuffer) {
  struct Case {
    const char* line;
    bool result;
  };
  // Both ends are included: 10 10 is one byte, and 0 FFFF is the whole buffer of 10000 hex.
  const Case cases[] = {
      {"OUT.BIN 0 FFFF", true},
      {"OUT.BIN 0,FFFF", true},
      {"OUT.BIN 10 10", true},
      {"OUT.BIN 0 10000", false},   // end equal to the buffer size
      {"OUT.BIN 10 F", false},      // end below start
      {"OUT.BIN 0", false},         // no end
      {"OUT.BIN -1 10", false},     // negative start
      {"OUT.BIN , 10", false},      // separators run together: 10 is the start, no end
      {"OUT.BIN", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_put_args(c.line, 0x10000).range.has_value(), c.result) << c.line;
  PutArgs args = parse_put_args("X.HEX 20 3F", 0x10000);
  ASSERT_TRUE(args.range);
  EXPECT_EQ(args.file_name, "X.HEX");
  EXPECT_EQ(args.range->start, 0x20u);
  EXPECT_EQ(args.range->end, 0x3Fu);
  // A refused range still names the file.
  EXPECT_EQ(parse_put_args("Y.BIN 3F 20", 0x10000).file_name, "Y.BIN");
  test::ScriptZek t;
  FileContext files = file_context(t.z);
  // The name is kept for a refused range here too, now in the shell's state.
  EXPECT_FALSE(take_put_line(files, "Z.BIN 0"));
  EXPECT_EQ(t.z.shell.file_name, "Z.BIN");
}

}  // namespace
}  // namespace zek
