// The parameter line: value tokens, suffixes, and the prompt that reads them.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "platform/console/console.h"
#include "platform/console/console_device.h"
#include "platform/console/text.h"
#include "platform/console/values.h"

namespace zek {
namespace {

// A line typed at the console, and the values it gives.
struct Typed {
  explicit Typed(std::string keys) : dev(std::move(keys)), con(dev) {}
  ScriptDevice dev;
  Console con;
  ArgValues a;
};

constexpr ArgsStatus N = ArgsStatus::none;
constexpr ArgsStatus G = ArgsStatus::given;
constexpr ArgsStatus M = ArgsStatus::malformed;

struct ValueCase {
  const char* text;
  ArgsStatus result;
  int32_t value;
  const char* rest;  // text left after the cursor
};

TEST(ParseValue, Tokens) {
  const ValueCase cases[] = {
      {"A000", G, 0xA000, ""},
      {"a000", G, 0xA000, ""},
      {"#100", G, 100, ""},
      {"-1", G, -1, ""},
      {"-", G, 0, ""},
      {"#", G, 0, ""},
      {"  12 34", G, 0x12, " 34"},
      {"12,34", G, 0x12, "34"},
      {"FEDCBA987", G, static_cast<int32_t>(0xEDCBA987u), ""},
      {"-100", G, -0x100, ""},
      {"100/", G, 0x100, "/"},
      {"", N, 77, ""},
      {"   ", N, 77, ""},
      {",5", N, 77, "5"},
      {"12G", M, 77, "12G"},
      {"#1A", M, 77, "#1A"},
      {"-#5", M, 77, "-#5"},
      {"#-5", M, 77, "#-5"},
      {"1.5", M, 77, "1.5"},
  };
  for (const ValueCase& c : cases) {
    ArgValues s;
    const char* cursor = c.text;
    int32_t out = 77;
    EXPECT_EQ(parse_value(s, cursor, out), c.result) << c.text;
    EXPECT_EQ(out, c.value) << c.text;
    EXPECT_STREQ(cursor, c.rest) << c.text;
  }
}

TEST(ParseValue, Suffix) {
  ArgValues s;
  const char* cursor = "100/a";
  int32_t out = 0;
  EXPECT_EQ(parse_value(s, cursor, out), G);
  EXPECT_EQ(out, 0x100);
  EXPECT_EQ(s.arg_suffix, 'a');  // as typed

  ArgValues only;
  EXPECT_EQ(parse_values(only, "/A"), N);
  EXPECT_EQ(only.arg_mask, 0);
  EXPECT_EQ(only.arg_suffix, 'A');

  // A double-byte character after "/" is taken whole, not as a suffix and a stray token.
  ArgValues wide;
  const std::string line = std::string("100/") + sj("ア") + " 5";
  EXPECT_EQ(parse_values(wide, line.c_str()), G);
  EXPECT_EQ(wide.arg_suffix, 0x8341);
  EXPECT_EQ(wide.arg_mask, 0b11);
  EXPECT_EQ(wide.arg_values[1], 5);

  ArgValues last;
  EXPECT_EQ(parse_values(last, "0/x,FFFF/0"), G);
  EXPECT_EQ(last.arg_suffix, '0');
}

struct LineCase {
  const char* line;
  ArgsStatus result;
  uint16_t mask;
  std::array<int32_t, 3> first;  // positions 0..2 (untouched ones stay -7)
};

TEST(PromptValues, Lines) {
  const LineCase cases[] = {
      {"1,2", G, 0b11, {1, 2, -7}},
      {"1 2", G, 0b11, {1, 2, -7}},
      {"1, 2", G, 0b11, {1, 2, -7}},
      {",2", G, 0b10, {-7, 2, -7}},
      {"1 ,2", G, 0b101, {1, -7, 2}},
      {"1,,3", G, 0b101, {1, -7, 3}},
      {"    ", N, 0, {-7, -7, -7}},
      {",,,,", N, 0, {-7, -7, -7}},
      {"", N, 0, {-7, -7, -7}},
      {"1 2 3x 4", M, 0b11, {1, 2, -7}},  // positions read before the fault keep their values
      {"1 2 3 4 5 6 7 8 9", G, 0xFF, {1, 2, 3}},
  };
  for (const LineCase& c : cases) {
    Typed t(std::string(c.line) + "\r");
    t.a.arg_values.fill(-7);
    t.a.arg_mask = 0xFFFF;
    t.a.arg_suffix = 'q';
    EXPECT_EQ(prompt_values(t.con, t.a), c.result) << c.line;
    EXPECT_EQ(t.a.arg_mask, c.mask) << c.line;
    EXPECT_EQ(t.a.arg_suffix, 0) << c.line;
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(t.a.arg_values[i], c.first[i]) << c.line << " @" << i;
  }
  // Nine values fill positions 0 to 7; the ninth is not read.
  Typed nine("1 2 3 4 5 6 7 8 9\r");
  prompt_values(nine.con, nine.a);
  EXPECT_EQ(nine.a.arg_values[7], 8);

  Typed esc("12\x1b");
  EXPECT_EQ(prompt_values(esc.con, esc.a), ArgsStatus::cancel);
}

TEST(ReadDecimal, BothGrammarsAndEveryOverflowRule) {
  constexpr DecimalGrammar lenient = DecimalGrammar::lenient;
  constexpr DecimalGrammar whole = DecimalGrammar::whole;
  constexpr DecimalOverflow clamp = DecimalOverflow::clamp;
  constexpr DecimalOverflow wrap = DecimalOverflow::wrap;
  constexpr DecimalOverflow refuse = DecimalOverflow::refuse;
  struct Case {
    const char* text;
    DecimalGrammar grammar;
    DecimalOverflow overflow;
    std::optional<long> value;
  };
  const Case cases[] = {
      // Lenient: blanks, a sign, the digits up to the first non-digit; none read as 0.
      {"500", lenient, clamp, 500},
      {" \t+42x", lenient, clamp, 42},
      {"-1", lenient, clamp, -1},
      {"1F4", lenient, clamp, 1},
      {"abc", lenient, clamp, 0},
      {"", lenient, clamp, 0},
      {"+", lenient, clamp, 0},
      {"- 5", lenient, clamp, 0},
      {"5 5", lenient, clamp, 5},
      // Far out of every range the program takes, never wrapped back into one:
      // the digits after the value reaches 10^9 are skipped.
      {"99999999999999999999", lenient, clamp, 9999999999L},
      {"-12345678901234", lenient, clamp, -1234567890L},
      {"000000000000050", lenient, clamp, 50},
      {"4294967296", lenient, wrap, 0},
      {"4294967295", lenient, wrap, -1},
      {"2147483648", lenient, wrap, -2147483648L},
      {"-2147483649", lenient, wrap, 2147483647L},
      {" 500us", lenient, wrap, 500},
      {"-", lenient, wrap, 0},
      {"123456789", lenient, refuse, 123456789L},
      {" -12x", lenient, refuse, -12},
      {"1234567890", lenient, refuse, std::nullopt},
      // Whole: digits and nothing else, at least one.
      {"2", whole, clamp, 2},
      {"16", whole, clamp, 16},
      {"", whole, clamp, std::nullopt},
      {"+2", whole, clamp, std::nullopt},
      {" 2", whole, clamp, std::nullopt},
      {"2 ", whole, clamp, std::nullopt},
      {"2x", whole, clamp, std::nullopt},
      {"roms/img.bin", whole, clamp, std::nullopt},
      {"99999999999", whole, clamp, 9999999999L},
      {"4294967297", whole, wrap, 1},
      {"-1", whole, wrap, std::nullopt},
      {"123456789", whole, refuse, 123456789L},
      {"000000001", whole, refuse, 1},
      {"0000000001", whole, refuse, std::nullopt},  // ten digits, however small
      {"1234567890", whole, refuse, std::nullopt},
      {"-1", whole, refuse, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string where = std::string("\"") + c.text + "\" grammar " + std::to_string(int(c.grammar)) +
                              " overflow " + std::to_string(int(c.overflow));
    EXPECT_EQ(read_decimal(c.text, c.grammar, c.overflow), c.value) << where;
  }
}

}  // namespace
}  // namespace zek
