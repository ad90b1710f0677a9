#include <gtest/gtest.h>

#include <string>

#include "shell/args.h"
#include "support/script_zek.h"

namespace zek {
namespace {

struct ValueCase {
  const char* text;
  int16_t result;
  int32_t value;
  const char* rest;  // text left after the cursor
};

TEST(ParseValue, Tokens) {
  const ValueCase cases[] = {
      {"A000", 1, 0xA000, ""},
      {"a000", 1, 0xA000, ""},
      {"#100", 1, 100, ""},
      {"-1", 1, -1, ""},
      {"-", 1, 0, ""},
      {"#", 1, 0, ""},
      {"  12 34", 1, 0x12, " 34"},
      {"12,34", 1, 0x12, "34"},
      {"FEDCBA987", 1, static_cast<int32_t>(0xEDCBA987u), ""},
      {"-100", 1, -0x100, ""},
      {"100/", 1, 0x100, "/"},
      {"", 0, 77, ""},
      {"   ", 0, 77, ""},
      {",5", 0, 77, "5"},
      {"12G", 4, 77, "12G"},
      {"#1A", 4, 77, "#1A"},
      {"-#5", 4, 77, "-#5"},
      {"#-5", 4, 77, "#-5"},
      {"1.5", 4, 77, "1.5"},
  };
  for (const ValueCase& c : cases) {
    ShellState s;
    const char* cursor = c.text;
    int32_t out = 77;
    EXPECT_EQ(parse_value(s, cursor, out), c.result) << c.text;
    EXPECT_EQ(out, c.value) << c.text;
    EXPECT_STREQ(cursor, c.rest) << c.text;
  }
}

TEST(ParseValue, Suffix) {
  ShellState s;
  const char* cursor = "100/a";
  int32_t out = 0;
  EXPECT_EQ(parse_value(s, cursor, out), 1);
  EXPECT_EQ(out, 0x100);
  EXPECT_EQ(s.arg_suffix, 'a');  // as typed

  ShellState only;
  EXPECT_EQ(parse_values(only, "/A"), 0);
  EXPECT_EQ(only.arg_mask, 0);
  EXPECT_EQ(only.arg_suffix, 'A');

  // A double-byte character after "/" is taken whole, not as a suffix and a stray token.
  ShellState wide;
  const std::string line = std::string("100/") + sj("ア") + " 5";
  EXPECT_EQ(parse_values(wide, line.c_str()), 1);
  EXPECT_EQ(wide.arg_suffix, 0x8341);
  EXPECT_EQ(wide.arg_mask, 0b11);
  EXPECT_EQ(wide.arg_values[1], 5);

  ShellState last;
  EXPECT_EQ(parse_values(last, "0/x,FFFF/0"), 1);
  EXPECT_EQ(last.arg_suffix, '0');
}

struct LineCase {
  const char* line;
  int16_t result;
  uint16_t mask;
  std::array<int32_t, 3> first;  // positions 0..2 (untouched ones stay -7)
};

TEST(PromptValues, Lines) {
  const LineCase cases[] = {
      {"1,2", 1, 0b11, {1, 2, -7}},
      {"1 2", 1, 0b11, {1, 2, -7}},
      {"1, 2", 1, 0b11, {1, 2, -7}},
      {",2", 1, 0b10, {-7, 2, -7}},
      {"1 ,2", 1, 0b101, {1, -7, 2}},
      {"1,,3", 1, 0b101, {1, -7, 3}},
      {"    ", 0, 0, {-7, -7, -7}},
      {",,,,", 0, 0, {-7, -7, -7}},
      {"", 0, 0, {-7, -7, -7}},
      {"1 2 3x 4", 4, 0b11, {1, 2, -7}},  // positions read before the fault keep their values
      {"1 2 3 4 5 6 7 8 9", 1, 0xFF, {1, 2, 3}},
  };
  for (const LineCase& c : cases) {
    test::ScriptZek t(std::string(c.line) + "\r");
    t.z.shell.arg_values.fill(-7);
    t.z.shell.arg_mask = 0xFFFF;
    t.z.shell.arg_suffix = 'q';
    EXPECT_EQ(prompt_values(t.z.con, t.z.shell), c.result) << c.line;
    EXPECT_EQ(t.z.shell.arg_mask, c.mask) << c.line;
    EXPECT_EQ(t.z.shell.arg_suffix, 0) << c.line;
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(t.z.shell.arg_values[i], c.first[i]) << c.line << " @" << i;
  }
  // Nine values fill positions 0 to 7; the ninth is not read.
  test::ScriptZek nine("1 2 3 4 5 6 7 8 9\r");
  prompt_values(nine.z.con, nine.z.shell);
  EXPECT_EQ(nine.z.shell.arg_values[7], 8);

  test::ScriptZek esc("12\x1b");
  EXPECT_EQ(prompt_values(esc.z.con, esc.z.shell), 3);
}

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
