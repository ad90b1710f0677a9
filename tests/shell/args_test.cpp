#include <gtest/gtest.h>

#include <string>

#include "shell/args.h"
#include "support/script_zek.h"

namespace zek {
namespace {

TEST(LookupRomType, WholeNameWithoutCase) {
  RomCatalogue rom;
  EXPECT_EQ(lookup_rom_type(rom, "n32a"), 1);
  EXPECT_EQ(lookup_rom_type(rom, "N32"), 0);
  EXPECT_EQ(lookup_rom_type(rom, "801"), 13);
  EXPECT_EQ(lookup_rom_type(rom, "128a"), 7);
  EXPECT_EQ(lookup_rom_type(rom, " 256"), -1);
  EXPECT_EQ(lookup_rom_type(rom, "256 "), -1);
  EXPECT_EQ(lookup_rom_type(rom, "27512"), -1);
  EXPECT_EQ(lookup_rom_type(rom, "25"), -1);
  EXPECT_EQ(lookup_rom_type(rom, ""), -1);
}

TEST(DecimalValue, AsSwitchesReadIt) {
  EXPECT_EQ(decimal_value("500"), 500);
  EXPECT_EQ(decimal_value(" \t+42x"), 42);
  EXPECT_EQ(decimal_value("-1"), -1);
  EXPECT_EQ(decimal_value("1F4"), 1);
  EXPECT_EQ(decimal_value("abc"), 0);
  EXPECT_EQ(decimal_value(""), 0);
  EXPECT_GT(decimal_value("99999999999999999999"), 50000);  // far out of range, never wraps into it
}

TEST(ParseReadArgs, Lines) {
  struct Case {
    const char* line;
    int16_t result;
    const char* name;
    int32_t offset;
    uint16_t type;
  };
  const Case cases[] = {
      {"TEST.HEX,,512", 0, "TEST.HEX", 0x512, 8},
      {"TEST.HEX 8000 512", 0, "TEST.HEX", 0x8000, 9},
      {"  a.bin", 0, "a.bin", 0, 8},
      {"a.bin -10", 0, "a.bin", -0x10, 8},
      {"a.bin /x", 0, "a.bin", 0, 8},
      {"a.bin 10 999", -1, "a.bin", 0x10, 8},
      {"a.bin 1G", -1, "a.bin", 0, 8},
      {"a.bin 0 n32 extra", 0, "a.bin", 0, 0},
      {"  ,, ", -1, "", 0, 8},
  };
  for (const Case& c : cases) {
    test::ScriptZek t;
    t.z.shell.load_offset = 0x999;
    EXPECT_EQ(parse_read_args(t.z, c.line), c.result) << c.line;
    EXPECT_EQ(t.z.shell.file_name, c.name) << c.line;
    EXPECT_EQ(t.z.shell.load_offset, c.offset) << c.line;
    EXPECT_EQ(t.z.rom.current_rom_type, c.type) << c.line;
  }
}

TEST(ParsePutArgs, RangeMustLieInTheBuffer) {
  struct Case {
    const char* line;
    int16_t result;
  };
  const Case cases[] = {
      {"OUT.BIN 0 FFFF", 0},
      {"OUT.BIN 0,FFFF", 0},
      {"OUT.BIN 10 10", 0},
      {"OUT.BIN 0 10000", -1},   // end equal to the buffer size
      {"OUT.BIN 10 F", -1},      // end below start
      {"OUT.BIN 0", -1},         // no end
      {"OUT.BIN -1 10", -1},     // negative start
      {"OUT.BIN , 10", -1},      // separators run together: 10 is the start, no end
      {"OUT.BIN", -1},
      {"", -1},
  };
  for (const Case& c : cases) {
    test::ScriptZek t;
    EXPECT_EQ(parse_put_args(t.z, c.line, 0x10000), c.result) << c.line;
  }
  test::ScriptZek t;
  ASSERT_EQ(parse_put_args(t.z, "X.HEX 20 3F", 0x10000), 0);
  EXPECT_EQ(t.z.shell.file_name, "X.HEX");
  EXPECT_EQ(t.z.shell.arg_values[0], 0x20);
  EXPECT_EQ(t.z.shell.arg_values[1], 0x3F);
}

}  // namespace
}  // namespace zek
