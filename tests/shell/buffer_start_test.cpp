// The buffer's part of start-up: the DOS settings, the bring-up, the EMS
// error line and the memory size line; and the EMS switch's limit.
#include <gtest/gtest.h>

#include <string>

#include "shell/startup.h"
#include "support/script_zek.h"

namespace zek {
namespace {

using test::ScriptZek;

// Brings up the buffer on a new ScriptZek for each case and compares what the screen shows, the
// exit and the state left behind. The units wanted go into shell.ems_units before buffer_start_up
// runs, while the settings string describes the DOS that answers. A start-up that must end arrives
// as a ProgramExit with code 1, thrown after its error line is on the screen. The switch test
// calls parse_switch alone, with no bring-up.
TEST(BufferStart, BringsUpTheBufferAsStartUpDoes) {
  struct Case {
    const char* settings;
    uint16_t units;
    std::string screen;
  };
  // An EMS unit is four 16k pages, 64k. Two units want eight pages; ems=6 still yields one whole
  // unit, so the EMS part ends at 7FFFF, above the 448k that ends at 6FFFF. ems=3 holds no whole
  // unit and gives the error line, yet start-up goes on.
  const Case cases[] = {
      {.settings = "", .units = 0, .screen = "  Memory size : main:896k EMS:0k total:896k  (0-DFFFF-DFFFF)\r\n"},
      {.settings = "conv=512,ems=6",
       .units = 2,
       .screen = "  Memory size : main:448k EMS:64k total:512k  (0-6FFFF-7FFFF)\r\n"},
      {.settings = "ems=3",
       .units = 2,
       .screen = "Err:EMSﾒﾓﾘが使えません｡\r\n  Memory size : main:896k EMS:0k total:896k  (0-DFFFF-DFFFF)\r\n"},
      {.settings = "ems-version=3.2",
       .units = 1,
       .screen = "Err:EMSﾒﾓﾘが使えません｡\r\n  Memory size : main:896k EMS:0k total:896k  (0-DFFFF-DFFFF)\r\n"},
      {.settings = "ems-frames=3,ems=0", .units = 0, .screen = "  Memory size : main:896k EMS:0k total:896k  (0-DFFFF-DFFFF)\r\n"},
  };
  for (const Case& c : cases) {
    ScriptZek t;
    t.z.shell.ems_units = c.units;
    buffer_start_up(t.z, c.settings);
    EXPECT_EQ(t.screen(), c.screen) << c.settings;
  }
}

TEST(BufferStart, ConventionalSizesThatLeaveNoBlockAreRefused) {
  struct Case {
    const char* settings;
    const char* screen;
    bool ends;
  };
  // 64k of the conventional size stays out of the buffer: conv=128 leaves main:64k, but conv=127
  // would leave 63k, too little for a block.
  const Case cases[] = {
      {.settings = "conv=64", .screen = "Err:ﾒﾓﾘｰが足りません｡\r\n", .ends = true},
      {.settings = "conv=65", .screen = "Err:ﾒﾓﾘｰが足りません｡\r\n", .ends = true},
      {.settings = "conv=127", .screen = "Err:ﾒﾓﾘｰが足りません｡\r\n", .ends = true},
      {.settings = "conv=128", .screen = "  Memory size : main:64k EMS:0k total:64k  (0-FFFF-FFFF)\r\n", .ends = false},
      {.settings = "conv-alloc=refuse", .screen = "Err:ﾒﾓﾘｰが確保できません｡\r\n", .ends = true},
  };
  for (const Case& c : cases) {
    ScriptZek t;
    bool ended = false;
    try {
      buffer_start_up(t.z, c.settings);
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.code, 1) << c.settings;
      ended = true;
    }
    EXPECT_EQ(ended, c.ends) << c.settings;
    EXPECT_EQ(t.screen(), c.screen) << c.settings;
  }
}

TEST(BufferStart, EmsSwitchWhosePagesOverflowIsRejected) {
  struct Case {
    const char* text;
    bool result;
    uint16_t units;
  };
  // Units times four must fit in 16 bits. E65535 fits as a number, but its 262140 pages would wrap
  // to 65532 and look valid.
  const Case cases[] = {
      {.text = "E16383", .result = true, .units = 16383},  // 65532 pages
      {.text = "E16384", .result = false, .units = 7},
      {.text = "E16385", .result = false, .units = 7},
      {.text = "E65535", .result = false, .units = 7},
  };
  for (const Case& c : cases) {
    ScriptZek t;
    // A mark no accepted case expects, so a rejected switch is seen to leave the old count alone.
    t.z.shell.ems_units = 7;
    EXPECT_EQ(parse_switch(t.z, c.text), c.result) << c.text;
    EXPECT_EQ(t.z.shell.ems_units, c.units) << c.text;
  }
}

TEST(BufferStart, SettingNotUnderstoodEndsStartUp) {
  struct Case {
    const char* settings;
    const char* named;
  };
  // A good item before the bad one does not help: conv=640 is understood, yet colour=red ends
  // start-up and is the item named.
  const Case cases[] = {
      {.settings = "conv=640,colour=red", .named = "'colour=red'"},
      {.settings = "conv=lots", .named = "'conv=lots'"},
      {.settings = "ems", .named = "'ems'"},
      {.settings = "ems=70000", .named = "'ems=70000'"},
      {.settings = "ems-version=4", .named = "'ems-version=4'"},
      {.settings = "ems-frames=13", .named = "'ems-frames=13'"},
      {.settings = "ems-frame-layout=sideways", .named = "'ems-frame-layout=sideways'"},
  };
  for (const Case& c : cases) {
    ScriptZek t;
    try {
      buffer_start_up(t.z, c.settings);
      ADD_FAILURE() << c.settings << ": start-up went on";
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.code, 1);
    }
    std::string screen = t.screen();
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(screen.rfind("Err:ZEK_DOS: ", 0), 0u) << screen;
    EXPECT_NE(screen.find(c.named), std::string::npos) << screen;
    EXPECT_EQ(t.z.buf.main_size(), 0u) << c.settings;  // nothing allocated
  }
}

}  // namespace
}  // namespace zek
