// A buffer access that failed is never reported as success: with the EMS
// window unmappable, every command that reaches EMS prints the out-of-memory
// line (though start-up printed it already) and NG, and a save leaves no file.
#include <gtest/gtest.h>

#include <string>

#include "shell/buffer_zek.h"
#include "shell/menu.h"
#include "support/temp_dir.h"

namespace zek {
namespace {

using test::BufferZek;
using test::crlf;

const std::string oom_ng = "\nErr:Out of memory.\n# NG. ????\a\n";

// 896 KB, then two EMS windows from E0000 that cannot be mapped: start-up's
// fill of the buffer already met the failure and reported it.
struct Unmappable : BufferZek {
  Unmappable() : BufferZek(DosConfig{.ems_pages = 8, .ems_map_fail = true}, 2) {
    for (uint32_t a = 0; a < 0x100; ++a) buf_put(z.buf, a, static_cast<uint8_t>(a));
  }
  test::TempCwd dir;
};

TEST(BufferFailure, EveryCommandReportsIt) {
  struct Case {
    const char* keys;
    std::string screen;  // after the prompt; "\n" for "\r\n"
  };
  const std::string good_hex = ":0400000001020304F2\r\n:00000001FF\r\n";
  const Case cases[] = {
      {"PEM.HEX E0000 E000F\r", "Put file  (name.typ start,end)=EM.HEX E0000 E000F\n"
                                "Save : EM.HEX (HEX data)  0E0000-0E000F (16 bytes)\n" + oom_ng},
      {"PEM.S DFFF0 E000F\r", "Put file  (name.typ start,end)=EM.S DFFF0 E000F\n"
                              "Save : EM.S (S record data)  0DFFF0-0E000F (32 bytes)\n" + oom_ng},
      {"PEM.BIN E0000 E000F\r", "Put file  (name.typ start,end)=EM.BIN E0000 E000F\n"
                                "Save : EM.BIN (Binary data)  0E0000-0E000F (16 bytes)\n" + oom_ng},
      {"RGOOD.HEX E0000\r", "Read file (name.typ bias,ROM)=GOOD.HEX E0000\nRead : GOOD.HEX (HEX data)\n" + oom_ng},
      {"RGOOD.BIN E0000\r", "Read file (name.typ bias,ROM)=GOOD.BIN E0000\nRead : GOOD.BIN (Binary data)\n" + oom_ng},
      {"BE0000,E000F\r", "Byte swap=E0000,E000F\n" + oom_ng},
      {"CE0000,E000F\r", "Check memory=E0000,E000F\n" + oom_ng},
      {"C0,F,E0000\r", "Check memory=0,F,E0000\n" + oom_ng},
      {"FE0000,E000F,0\r", "Fill memory=E0000,E000F,0\n" + oom_ng},
      {"FDFFFF,E000F,0,1\r", "Fill memory=DFFFF,E000F,0,1\n" + oom_ng},
      {"F\r", "Fill memory=\n" + oom_ng},
      {"M0,F,E0000\r", "Move memory=0,F,E0000\n" + oom_ng},
      {"ME0000,E000F,0\r", "Move memory=E0000,E000F,0\n" + oom_ng},
  };
  for (const Case& c : cases) {
    Unmappable u;
    test::write_file("GOOD.HEX", good_hex);
    test::write_file("GOOD.BIN", "abcd");
    EXPECT_EQ(u.run(c.keys), crlf(c.screen)) << c.keys;
    EXPECT_EQ(::access("EM.HEX", F_OK) + ::access("EM.S", F_OK) + ::access("EM.BIN", F_OK), -3) << c.keys;
  }
}

TEST(BufferFailure, AFailedSaveLeavesTheOldFile) {
  Unmappable u;
  test::write_file("EM.BIN", "precious");
  u.run("PEM.BIN E0000 E000F\r");
  EXPECT_EQ(test::read_file("EM.BIN"), "precious");
}

TEST(BufferFailure, CommandsInTheConventionalBlockStillSucceed) {
  Unmappable u;
  EXPECT_EQ(u.run("B0,F\r"), crlf("Byte swap=0,F\n# OK.\a\n"));
  EXPECT_EQ(u.run("C0,1\r"), crlf("Check memory=0,1\nSum : 000000 - 000001 = 0001 (-sum:FF FF-sum:FE)\n"));
  EXPECT_EQ(u.run("PLOW.BIN 0 F\r"),
            crlf("Put file  (name.typ start,end)=LOW.BIN 0 F\nSave : LOW.BIN (Binary data)  000000-00000F (16 bytes)\n"
                 "# OK.\a\n"));
}

}  // namespace
}  // namespace zek
