// The doctor on the built program, in English: a fault set through ZEK_SIM,
// the keys of a script, and the whole hint lines (the console's raw bytes)
// it must show after the failed W, V or Z (or a W that programs slowly); a
// clean write and verify show no hint.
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
    bool fails = true;               // the script ends with status 2
    int changed_at = -1;             // chip.bin differs from img.bin in this byte
  };
  const Case cases[] = {
      {"chip=none", false, "F0,FF,55\rV0,FF\r",
       {"hint: 256 bytes differ, the first at 000000, the last at 0000FF\r\n"
        "hint: every byte read FF, the file's bytes not: the chip is blank (Z checks it)\r\n"
        "hint: every byte read FF: no chip, no Vcc (socket pin 30), OE (socket pin 24), CE/PGM (socket pin 22) or Vpp "
        "(socket pin 3) not reaching the chip, or not a 27256\r\n"}},
      // A control pin open: the chip's outputs stay off.
      {"pin=24:open", true, "W0,FF\r",
       {"hint: every byte read FF: no chip, no Vcc (socket pin 30), OE (socket pin 24), CE/PGM (socket pin 22) or Vpp "
        "(socket pin 3) not reaching the chip, or not a 27256\r\n"}},
      // An address line held during a write: the byte that refused reads
      // the one written across that line.
      {"pin=8:low", true, "W0,FF\r",
       {": A4 (socket pin 8, pin 6 of the 27256) may be stuck low, high or open\r\n"}},
      {"pin=17:low,19:low,image=chip.bin", true, "V0,7FFF\r",
       {"hint: D3 (socket pin 17, pin 15 of the 27256) is stuck low and D5 (socket pin 19, pin 17) stuck low, the other "
        "bits right\r\n"}},
      {"image=chip.bin", true, "V0,7FFF\r",
       {"hint: 1 byte differs at 000123: a single cell, or a different file\r\n"}, true, 0x123},
      // A cell that takes 7 of the 10 pulses: the write succeeds, and warns.
      {"weak=5:7", false, "F0,FF,0\rW0,FF\r",
       {"# OK.\a\r\nhint: the chip programs slowly: 7 of 10 pulses at 000005; it may not keep its data\r\n"}, false},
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
      {"", false, "F0,FF,5A\rW0,FF\rV0,FF\r", {}, false},
  };
  for (const Case& c : cases) {
    TempCwd dir;
    write_file(dir.path() + "/img.bin", image());
    std::string chip = image();
    if (c.changed_at >= 0) chip[static_cast<size_t>(c.changed_at)] ^= 0x10;
    write_file(dir.path() + "/chip.bin", chip);
    std::vector<std::string> args;
    if (c.loaded) args = {"img.bin", "0", "256"};
    int code = -1;
    std::string out = run_piped(dir.path(), args, c.keys, &code, {"ZEK_LANG=en", "ZEK_SIM=" + c.sim});
    const std::string what = c.sim + " " + c.keys;
    EXPECT_EQ(code, c.fails ? 2 : 0) << what << "\r\n" << out;
    if (c.words.empty()) {
      EXPECT_EQ(out.find("hint:"), std::string::npos) << what << "\r\n" << out;
    }
    for (const std::string& w : c.words) EXPECT_NE(out.find(w), std::string::npos) << what << ": " << w << "\r\n" << out;
  }
}

// The one-shot write puts its guess at an address line to a few reads
// after its power-off, which make it firm.
TEST(DoctorEndToEnd, TheOneShotWriteConfirmsAnAddressLine) {
  TempCwd dir;
  write_file(dir.path() + "/img.bin", image());
  // On a terminal, which shows the hints of standard error with the summary.
  PtySession s(dir.path(), {"write", "-t", "256", "img.bin"}, {"ZEK_LANG=en", "ZEK_OUTPUT=raw", "ZEK_SIM=pin=8:low"});
  EXPECT_EQ(s.wait_exit(), 2) << s.screen();
  const std::string out = s.screen();
  EXPECT_NE(out.find("hint: 000010 read 9E, the byte this write put at 000000 (A4 flipped): A4 (socket pin 8, pin 6 of "
                     "the 27256) is stuck low, high or open; read again, the two give one byte"),
            std::string::npos)
      << out;
  // The socket follows, that pin marked, before the summary.
  const size_t marked = out.find("\n-> A4          8   6 |");
  EXPECT_NE(marked, std::string::npos) << out;
  EXPECT_LT(marked, out.find("write 27256 img.bin: ")) << out;
}

// A one-shot write that programs slowly says so on standard error, hints
// off or on, and still succeeds.
TEST(DoctorEndToEnd, TheOneShotWriteWarnsOfSlowProgramming) {
  TempCwd dir;
  write_file(dir.path() + "/a.bin", std::string(0x100, '\0'));
  PtySession s(dir.path(), {"write", "-t", "256", "a.bin"}, {"ZEK_LANG=en", "ZEK_HINTS=0", "ZEK_SIM=weak=5:7"});
  EXPECT_EQ(s.wait_exit(), 0) << s.screen();
  EXPECT_NE(s.screen().find("zek write: the chip programs slowly: 7 of 10 pulses at 000005; it may not keep its data"),
            std::string::npos)
      << s.screen();
}

// zek types TYPE, or -t TYPE, draws the type's socket; a name of no type is refused.
TEST(DoctorEndToEnd, TheSocketOfAType) {
  TempCwd dir;
  const std::vector<std::string> env = {"ZEK_LANG=en", "ZEK_OUTPUT=raw"};
  int code = -1;
  const std::string named = run_piped(dir.path(), {"types", "101"}, "", &code, env);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(named.starts_with("27101: 32 pins, its pin 1 in socket pin 1\n")) << named;
  EXPECT_NE(named.find("   Vpp         1   1 |      | 32      32  Vcc\n"), std::string::npos) << named;
  EXPECT_EQ(run_piped(dir.path(), {"types", "-t", "101"}, "", &code, env), named);
  EXPECT_EQ(code, 0);
  run_piped(dir.path(), {"types", "2716"}, "", &code, env);
  EXPECT_EQ(code, 1);
}

}  // namespace
}  // namespace zek::test
