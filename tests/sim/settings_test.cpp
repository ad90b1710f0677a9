/*
 * Checks how a ZEK_SIM settings string is turned into simulator settings, and what is reported
 * when it cannot be. Each test passes text to parse_sim_settings, which returns a value that tests
 * true on success and otherwise fills the error string. The accepted strings are checked through
 * the fields of the result and through derived views such as lpt_words, com1_word and plug, and in
 * one place through a Pc built from it. The refused strings are mostly checked against the
 * complete error message, so a change of wording, key list or chip list has to be repeated here.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "sim/pc.h"
#include "sim/settings.h"

namespace zek::sim {
namespace {

TEST(SimSettings, DefaultsFollowTheHost) {
  struct Case {
    const char* text;
    std::array<uint16_t, 3> lpt;
    uint16_t com1;
    Plug plug;
  };
  // The host picks the defaults and explicit keys override them, with 0 standing for no port:
  // host=unknown alone gives LPT 378, no COM1 and the card plug. Key order does not matter, as
  // port=lpt2 may come before the lpt list it refers to. An empty lpt= clears all three addresses
  // yet leaves the plug at lpt1, and a trailing comma is accepted.
  const Case cases[] = {
      {"", {0x378, 0, 0}, 0x3F8, Plug::lpt1},
      {"host=dosv", {0x378, 0, 0}, 0x3F8, Plug::lpt1},
      {"host=pc98", {0, 0, 0}, 0, Plug::pc98},
      {"host=unknown", {0x378, 0, 0}, 0, Plug::card},
      {"lpt=378,278", {0x378, 0x278, 0}, 0x3F8, Plug::lpt1},
      {"lpt=378,278,3bc,port=lpt3", {0x378, 0x278, 0x3BC}, 0x3F8, Plug::lpt3},
      {"port=lpt2,lpt=378,278", {0x378, 0x278, 0}, 0x3F8, Plug::lpt2},
      {"lpt=", {0, 0, 0}, 0x3F8, Plug::lpt1},
      {"lpt=E010,com1=2F8,", {0xE010, 0, 0}, 0x2F8, Plug::lpt1},
      {"host=pc98,port=card,com1=0", {0, 0, 0}, 0, Plug::card},
  };
  for (const Case& c : cases) {
    std::string error;
    auto s = parse_sim_settings(c.text, error);
    // ASSERT rather than EXPECT, because the lines below dereference the result.
    ASSERT_TRUE(s) << c.text << ": " << error;
    EXPECT_EQ(s->lpt_words(), c.lpt) << c.text;
    EXPECT_EQ(s->com1_word(), c.com1) << c.text;
    EXPECT_EQ(s->plug(), c.plug) << c.text;
  }
}

TEST(SimSettings, BoardLagAndTime) {
  std::string error;
  auto s = parse_sim_settings("board=no-off,lag=3/5,time=real", error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->board, BoardSetting::no_off);
  // The slash separates several lag counts, which are kept in the order written.
  EXPECT_EQ(s->lags, (std::vector<uint16_t>{3, 5}));
  EXPECT_TRUE(s->real_time);
  s = parse_sim_settings("lag=0,time=virtual,board=stuck-clear", error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->lags, std::vector<uint16_t>{0});
  EXPECT_FALSE(s->real_time);
  EXPECT_EQ(s->board, BoardSetting::stuck_clear);

  // A repeated board key replaces the earlier one, so the count ends as 0. The first value,
  // 4294967295, is the largest that fits 32 bits and must still parse.
  s = parse_sim_settings("board=drop:4294967295,board=drop:0", error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->board, BoardSetting::drop);
  EXPECT_EQ(s->drop_after, 0u);
  s = parse_sim_settings("board=drop:250", error);
  ASSERT_TRUE(s) << error;
  // The count reaches the board as an optional, which keeps a drop after 0 distinct from a default
  // Pc that has no count at all.
  EXPECT_EQ(Pc(*s).board().drop_after, std::optional<uint64_t>(250));
  EXPECT_EQ(Pc().board().drop_after, std::nullopt);
  // Refused in turn: an empty count, a sign, one more than 32 bits hold, trailing text and a
  // missing colon.
  for (const char* text : {"board=drop:", "board=drop:-1", "board=drop:4294967296", "board=drop:1x", "board=drop"})
    EXPECT_FALSE(parse_sim_settings(text, error)) << text;
}

TEST(SimSettings, TheChipAndItsCells) {
  std::string error;
  auto defaults = parse_sim_settings("", error);
  ASSERT_TRUE(defaults) << error;
  EXPECT_EQ(defaults->chip, ChipModel::c27256);
  EXPECT_EQ(defaults->image, "");

  // A piece between commas that has no equals sign continues the value before it: b.bin joins the
  // file name, 1FFF:1000 joins weak and 9 joins dead. The second weak= adds to the list instead of
  // replacing it, unlike board. Addresses are hexadecimal but pulse counts decimal, so 10:3 means
  // address 0x10 and 3 pulses.
  auto s = parse_sim_settings("chip=2764A,image=/tmp/a,b.bin,seed=42,weak=10:3,1FFF:1000,dead=5,9,weak=1F:1", error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->chip, ChipModel::c2764a);
  EXPECT_EQ(s->image, "/tmp/a,b.bin") << "a comma continues the file name";
  EXPECT_EQ(s->cells.seed, 42u);
  // Stops the test on a wrong size, since the loop below indexes three entries.
  ASSERT_EQ(s->cells.weak.size(), 3u);
  const std::pair<uint32_t, uint16_t> weak[] = {{0x10, 3}, {0x1FFF, 1000}, {0x1F, 1}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(s->cells.weak[i].address, weak[i].first);
    EXPECT_EQ(s->cells.weak[i].pulses, weak[i].second);
  }
  EXPECT_EQ(s->cells.dead, (std::vector<uint32_t>{5, 9}));

  // Flaky cells: the mask in hexadecimal, the rate 50 unless given; repeatable.
  s = parse_sim_settings("flaky=10:81,7FFF:1:100,flaky=0:FF:1", error);
  ASSERT_TRUE(s) << error;
  ASSERT_EQ(s->cells.flaky.size(), 3u);
  const uint32_t flaky[3][3] = {{0x10, 0x81, 50}, {0x7FFF, 1, 100}, {0, 0xFF, 1}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(s->cells.flaky[i].address, flaky[i][0]);
    EXPECT_EQ(s->cells.flaky[i].bits, flaky[i][1]);
    EXPECT_EQ(s->cells.flaky[i].rate, flaky[i][2]);
  }

  s = parse_sim_settings("chip=none", error);
  ASSERT_TRUE(s) << error;
  // An empty socket is a chip without a value, not a model of its own.
  EXPECT_FALSE(s->chip);
  // Walks the chip table itself, so a model added there is covered without a change here.
  for (const ChipSpec& c : chip_specs) {
    s = parse_sim_settings("chip=" + std::string(c.name), error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->chip, c.model);
  }
}

// Socket pins with faults: each item a pin and its fault, repeatable, a later
// fault of a pin replacing the earlier one.
TEST(SimSettings, PinFaults) {
  std::string error;
  // Pin faults are accepted with an empty socket, whereas image, dead and flaky are refused with
  // chip=none.
  auto s = parse_sim_settings("pin=17:low,12:open,pin=32:high,pin=1:low,pin=1:open,chip=none", error);
  ASSERT_TRUE(s) << error;
  // All 32 pins are read back, so a fault that lands on a neighbouring pin also fails the test.
  for (uint8_t pin = 1; pin <= 32; ++pin) {
    PinFault want = pin == 17 ? PinFault::low
                    : pin == 12 || pin == 1 ? PinFault::open
                    : pin == 32 ? PinFault::high
                                : PinFault::none;
    // The cast prints the pin as a number; a uint8_t would be streamed as a character.
    EXPECT_EQ(s->pins.at(pin), want) << int(pin);
  }
  EXPECT_FALSE(parse_sim_settings("", error)->pins.any());
}

TEST(SimSettings, WhatIsNotUnderstoodIsNamed) {
  const char* pin_expected =
      "socket pins 1 to 32, each with low, high or open, as in pin=17:low or pin=12:open,22:high";
  struct Case {
    const char* text;
    std::string error;
  };
  // Keys and chip names are case sensitive. The message quotes the whole joined value, so
  // host=dosv,pc98 is reported as one setting, while a leading dosv has no key to continue.
  // Addresses are checked against the chip whatever the order: weak=8000:3 comes before chip=27256
  // and is still measured against 7FFF. An empty item inside a list, as in dead=5,,9, is refused.
  const Case cases[] = {
      {"socket=28", "ZEK_SIM: unknown setting 'socket' (keys: host, lpt, com1, port, board, lag, time, chip, image, "
                    "seed, weak, dead, flaky, pin)"},
      {"Host=dosv", "ZEK_SIM: unknown setting 'Host' (keys: host, lpt, com1, port, board, lag, time, chip, image, "
                    "seed, weak, dead, flaky, pin)"},
      {"dosv", "ZEK_SIM: 'dosv' is not a key=value setting (keys: host, lpt, com1, port, board, lag, time, chip, "
               "image, seed, weak, dead, flaky, pin)"},
      {"host=dosv,pc98", "ZEK_SIM: host=dosv,pc98 not understood: expected dosv, pc98 or unknown"},
      {"host=", "ZEK_SIM: host= not understood: expected dosv, pc98 or unknown"},
      {"port=lpt4", "ZEK_SIM: port=lpt4 not understood: expected lpt1, lpt2, lpt3, pc98 or card"},
      {"lpt=378,278,3BC,2BC",
       "ZEK_SIM: lpt=378,278,3BC,2BC not understood: expected up to three hexadecimal port addresses, as in lpt=378,278"},
      {"lpt=37G", "ZEK_SIM: lpt=37G not understood: expected up to three hexadecimal port addresses, as in lpt=378,278"},
      {"lpt=10000",
       "ZEK_SIM: lpt=10000 not understood: expected up to three hexadecimal port addresses, as in lpt=378,278"},
      {"com1=", "ZEK_SIM: com1= not understood: expected a hexadecimal port address, as in com1=3F8"},
      {"lag=-1",
       "ZEK_SIM: lag=-1 not understood: expected a decimal count of status reads (0 to 65535), or counts such as 3/5"},
      {"lag=3/", "ZEK_SIM: lag=3/ not understood: expected a decimal count of status reads (0 to 65535), or counts "
                 "such as 3/5"},
      {"time=slow", "ZEK_SIM: time=slow not understood: expected virtual or real"},
      {"chip=2765", "ZEK_SIM: chip=2765 not understood: expected 2732, 2732A, 2764, 2764A, 27128, 27128A, 27256, "
                    "27512, 27101, 27201, 27401, 27801 or none"},
      {"chip=2764a", "ZEK_SIM: chip=2764a not understood: expected 2732, 2732A, 2764, 2764A, 27128, 27128A, 27256, "
                     "27512, 27101, 27201, 27401, 27801 or none"},
      {"image=", "ZEK_SIM: image= not understood: expected a file name, as in image=chip.bin"},
      {"seed=x", "ZEK_SIM: seed=x not understood: expected a decimal number (0 to 4294967295)"},
      {"seed=4294967296", "ZEK_SIM: seed=4294967296 not understood: expected a decimal number (0 to 4294967295)"},
      {"dead=", "ZEK_SIM: dead= not understood: expected hexadecimal addresses, as in dead=1F0 or dead=5,9"},
      {"dead=5,,9", "ZEK_SIM: dead=5,,9 not understood: expected hexadecimal addresses, as in dead=1F0 or dead=5,9"},
      {"dead=100000",
       "ZEK_SIM: dead=100000 not understood: expected hexadecimal addresses, as in dead=1F0 or dead=5,9"},
      {"chip=2764,dead=2000", "ZEK_SIM: dead address 2000 is not in the 2764 (0 to 1FFF)"},
      {"weak=8000:3,chip=27256", "ZEK_SIM: weak address 8000 is not in the 27256 (0 to 7FFF)"},
      {"chip=none,image=chip.bin", "ZEK_SIM: image= needs a chip in the socket, not chip=none"},
      {"dead=5,chip=none", "ZEK_SIM: dead= needs a chip in the socket, not chip=none"},
      {"flaky=5:1,chip=none", "ZEK_SIM: flaky= needs a chip in the socket, not chip=none"},
      {"chip=2764,flaky=2000:1", "ZEK_SIM: flaky address 2000 is not in the 2764 (0 to 1FFF)"},
      {"pin=0:low", std::string("ZEK_SIM: pin=0:low not understood: expected ") + pin_expected},
      {"pin=33:high", std::string("ZEK_SIM: pin=33:high not understood: expected ") + pin_expected},
      {"pin=17", std::string("ZEK_SIM: pin=17 not understood: expected ") + pin_expected},
      {"pin=17:float", std::string("ZEK_SIM: pin=17:float not understood: expected ") + pin_expected},
      {"pin=17:low,,12:open", std::string("ZEK_SIM: pin=17:low,,12:open not understood: expected ") + pin_expected},
  };
  const char* weak_expected =
      "expected hexadecimal addresses, each with the count of 1000 us pulses it needs (1 to 1000), as in weak=1F0:4 "
      "or weak=10:3,2000:12";
  // One bad item refuses the whole list: in weak=10:3,20 the first item is valid but 20 lacks its
  // count. The counts 0 and 1001 lie just outside the range.
  for (const char* text : {"weak=10", "weak=10:0", "weak=10:1001", "weak=G:1", "weak=10:3,20", "weak=:3"}) {
    std::string error;
    EXPECT_FALSE(parse_sim_settings(text, error)) << text;
    EXPECT_EQ(error, "ZEK_SIM: " + std::string(text) + " not understood: " + weak_expected) << text;
  }
  const char* flaky_expected =
      "expected hexadecimal addresses, each with the hexadecimal mask of its unreliable bits (1 to FF) and "
      "optionally the chance in percent that a read inverts one (1 to 100, 50 unless given), as in flaky=1F0:08 or "
      "flaky=10:81:20";
  // The mask is hexadecimal and the rate decimal: mask 100 is 256, above FF, and rate 101 is above
  // 100 percent. A colon after the mask requires a rate, so 10:1: is refused although 10:1 would
  // be valid.
  for (const char* text : {"flaky=10", "flaky=10:0", "flaky=10:100", "flaky=10:1:0", "flaky=10:1:101", "flaky=10:1:",
                           "flaky=:1", "flaky=10:1,20"}) {
    std::string error;
    EXPECT_FALSE(parse_sim_settings(text, error)) << text;
    EXPECT_EQ(error, "ZEK_SIM: " + std::string(text) + " not understood: " + flaky_expected) << text;
  }
  for (const Case& c : cases) {
    // A fresh string for each case keeps a message left by the previous one from passing as this
    // one's.
    std::string error;
    EXPECT_FALSE(parse_sim_settings(c.text, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

}  // namespace
}  // namespace zek::sim
