// The doctor on the built program, in English: a fault set through ZEK_SIM,
// the keys of a script, and the whole hint lines (the console's raw bytes)
// it must show after the failed W, V or Z; a clean write and verify show no
// hint.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/pty_session.h"
#include "support/temp_dir.h"

namespace zek::test {
namespace {

// A 27256's image with every address bit in its bytes.
std::string image() {
  std::string bytes(0x8000, '\0');
  for (uint32_t a = 0; a < bytes.size(); ++a) bytes[a] = static_cast<char>(((a + 1) * 0x9E3779B1u) >> 24);
  return bytes;
}

TEST(DoctorEndToEnd, EachFaultGivesTheHintOfItsClass) {
  struct Case {
    std::string sim;                 // ZEK_SIM; image=chip.bin keeps the image in the chip
    bool loaded;                     // img.bin loaded at the start
    std::string keys;
    std::vector<std::string> words;  // whole lines; none: no hint at all, and the script succeeds
  };
  const Case cases[] = {
      {"chip=none", false, "F0,FF,55\rV0,FF\r",
       {"hint: 256 bytes differ, the first at 000000, the last at 0000FF\r\n"
        "hint: every byte read FF: no chip, no Vcc (socket pin 30), not a 27256, or no Vpp at socket pin 3\r\n"}},
      {"pin=17:low", false, "F0,FF,5A\rW0,FF\r",
       {"- no erase.",
        "hint: D3 (socket pin 17, pin 15 of the 27256) reads 0, the other bits right: that data line is stuck low\r\n"}},
      {"pin=17:low,image=chip.bin", true, "V0,7FFF\r",
       {"hint: D3 (socket pin 17, pin 15 of the 27256) reads 0, the other bits right: that data line is stuck low\r\n"}},
      {"pin=26:open,image=chip.bin", true, "V0,7FFF\r",
       {"hint: failures only where A9 is 0, each the byte of A9 = 1: A9 (socket pin 26, pin 24 of the 27256) is stuck "
        "high or open\r\n"}},
      {"", false, "F0,F,0\rW0,F\rZ\r",
       {"hint: 16 bytes are not blank, the first at 000000, the last at 00000F\r\n"
        "hint: 16 bytes hold programmed bits: the chip is not erased; erase it longer\r\n"}},
      {"weak=20:11", false, "F0,FF,0\rW0,FF\r",
       {"hint: a byte would not program in 10 of 10 pulses: a worn chip, or Vpp too low (12.5 V at socket pin 3)\r\n"}},
      {"pin=17:low", false, "F0,1FF,5A\rW0,1FF/1\r",
       {"hint: the /1 ROM (odd bytes): D3 (socket pin 17, pin 15 of the 27256) reads 0, the other bits right: that "
        "data line is stuck low\r\n"}},
      {"", false, "F0,FF,5A\rW0,FF\rV0,FF\r", {}},
  };
  for (const Case& c : cases) {
    TempCwd dir;
    write_file(dir.path() + "/img.bin", image());
    write_file(dir.path() + "/chip.bin", image());
    std::vector<std::string> args;
    if (c.loaded) args = {"img.bin", "0", "256"};
    int code = -1;
    std::string out = run_piped(dir.path(), args, c.keys, &code, {"ZEK_LANG=en", "ZEK_SIM=" + c.sim});
    const std::string what = c.sim + " " + c.keys;
    EXPECT_EQ(code, c.words.empty() ? 0 : 2) << what << "\r\n" << out;
    if (c.words.empty()) {
      EXPECT_EQ(out.find("hint:"), std::string::npos) << what << "\r\n" << out;
    }
    // Each hint put back on one line: the words are what is compared here.
    std::string joined = out;
    for (size_t p = joined.find("\r\n      "); p != std::string::npos; p = joined.find("\r\n      ", p))
      joined.replace(p, 8, " ");
    for (const std::string& w : c.words)
      EXPECT_NE(joined.find(w), std::string::npos) << what << ": " << w << "\r\n" << out;
  }
}

}  // namespace
}  // namespace zek::test
