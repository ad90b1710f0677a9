#include <gtest/gtest.h>

#include <string>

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
  EXPECT_EQ(s->lags, (std::vector<uint16_t>{3, 5}));
  EXPECT_TRUE(s->real_time);
  s = parse_sim_settings("lag=0,time=virtual,board=stuck-clear", error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->lags, std::vector<uint16_t>{0});
  EXPECT_FALSE(s->real_time);
  EXPECT_EQ(s->board, BoardSetting::stuck_clear);
}

TEST(SimSettings, WhatIsNotUnderstoodIsNamed) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"chip=2764", "ZEK_SIM: unknown setting 'chip' (keys: host, lpt, com1, port, board, lag, time)"},
      {"Host=dosv", "ZEK_SIM: unknown setting 'Host' (keys: host, lpt, com1, port, board, lag, time)"},
      {"dosv", "ZEK_SIM: 'dosv' is not a key=value setting (keys: host, lpt, com1, port, board, lag, time)"},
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
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(parse_sim_settings(c.text, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

}  // namespace
}  // namespace zek::sim
