// The hint lines: one English line after a "????" that says why, after V,
// C and Z how many bytes failed, and on a board that failed its check what
// to do. They are shown only when asked for, and never change the system's
// own lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/host.h"
#include "shell/buffer_zek.h"
#include "shell/menu.h"

namespace zek {
namespace {

// A 896 KB buffer and the simulated board found on LPT1, a 27256 in its socket.
struct HintZek : test::BufferZek {
  explicit HintZek(bool hints = true) {
    pc.violation_log().to_stderr = false;
    z.board.host_kind = detect_host(z.board);
    select_port(z.board);
    z.board.strobe_loops = 2;
    z.con.hints = hints;
  }
  // The keys' screens, one command after another.
  std::string run_all(const std::vector<std::string>& keys) {
    std::string shown;
    for (const std::string& k : keys) {
      dev.add_keys(k);
      command_step(z);
      shown += screen();
    }
    return shown;
  }
};

struct HintCase {
  std::vector<std::string> keys;
  std::string hint;  // the last lines shown
};

TEST(Hints, EachSaysWhyOrWhatWasFound) {
  const HintCase cases[] = {
      {{"X27256\r"}, "hint: X takes the short name: 256 for the 27256"},
      {{"Xfoo\r"}, "hint: X takes one of the short names N32 N32A 32 32A 64 64A 128 128A 256 512 101 201 401 801"},
      {{"Y0,FFFF\r"}, "hint: 0,FFFF leaves the 27256's block 0-7FFF"},
      {{"X801\r", "Y0\r"}, "hint: the buffer ends at DFFFF, the range at FFFFF: start zek with /E2"},
      {{"V10,5\r"}, "hint: the end 5 lies below the start 10"},
      {{"W0/E\r"}, "hint: the suffix names no split: /0 /1 (16-bit) or /A /B /C /D (32-bit)"},
      {{"T10\r"}, "hint: the pulse width in us is 50 to 50000 (decimal), not 10"},
      {{"A9\r"}, "hint: the additional-pulse multiple is 0 to 4 (decimal), not 9"},
      {{"H"}, "hint: H is no command: ? lists them"},
      {{"M1,2\r"}, "hint: M takes a1,a2,a3, a1 not above a2 (in the buffer 0-DFFFF)"},
      {{"D12G\r"}, "hint: \"12G\" is not hexadecimal numbers (# before a decimal one), separated by commas"},
      // After the count of V and Z, the doctor's line.
      {{"F0,3,0\r", "V0,F\r"},
       "hint: 4 bytes differ, the first at 000000, the last at 000003\r\n"
       "hint: every byte read FF, the file's bytes not: the chip is blank (Z checks it)\r\n"
       "hint: every byte read FF: no chip, no Vcc (socket pin 30), OE (socket pin 24), CE/PGM (socket pin 22) or Vpp "
       "(socket pin 3) not reaching the chip, or not a 27256"},
      // After the help, the command that draws the type's socket.
      {{"?"}, "hint: zek types 256 draws the 27256 in the socket, each pin named"},
      {{"F0,0,0\r", "W0,0\r", "Z\r"},
       "hint: 1 byte is not blank, the first at 000000, the last at 000000\r\n"
       "hint: 1 byte holds programmed bits: the chip is not erased; erase it longer"},
      {{"F0,1,0\r", "C0,F,100\r"}, "hint: 2 of 16 bytes differ"},
  };
  for (const HintCase& c : cases) {
    HintZek t;
    std::string shown = t.run_all(c.keys);
    ASSERT_TRUE(shown.ends_with("\r\n")) << shown;
    EXPECT_TRUE(shown.ends_with("\n" + c.hint + "\r\n")) << c.keys.back() << "\n" << shown;
    // Without hints the same keys show the same lines, but for the hint.
    HintZek quiet(false);
    std::string plain = quiet.run_all(c.keys);
    EXPECT_EQ(plain.find("hint:"), std::string::npos) << plain;
    EXPECT_EQ(shown.substr(0, shown.size() - c.hint.size() - 2), plain) << c.keys.back();
  }
}

// After a Y that read the chip: the checksums of the ROM bytes read, in
// ROM order; a split read's lane alone. Bytes 00..0F here.
TEST(Hints, AReadGivesTheChecksumsOfTheRomBytes) {
  const std::string hint = "hint: CRC32 cecee288, SHA-1 56178b86a57fac22899a9964185c2cc96e7da589 of the 16 bytes read\r\n";
  for (const char* keys : {"Y0,F\r", "Y0,1F/1\r", "Y0,3F/B\r"}) {
    HintZek t;
    std::span<uint8_t> cells = t.pc.eprom()->cells();
    for (uint8_t a = 0; a < 16; ++a) cells[a] = a;
    const std::string shown = t.run(keys);
    EXPECT_TRUE(shown.ends_with("# OK.\a\r\n" + hint)) << keys << "\n" << shown;
    HintZek quiet(false);
    std::span<uint8_t> quiet_cells = quiet.pc.eprom()->cells();
    for (uint8_t a = 0; a < 16; ++a) quiet_cells[a] = a;
    EXPECT_EQ(quiet.run(keys), shown.substr(0, shown.size() - hint.size())) << keys;
  }
  // A read of the whole ROM adds the image's shape: a 2764's 8 KB four times.
  HintZek whole;
  std::span<uint8_t> cells = whole.pc.eprom()->cells();
  for (uint32_t a = 0; a < cells.size(); ++a) cells[a] = static_cast<uint8_t>((a & 0x1FFF) * 7 + (a >> 8 & 0x1F));
  EXPECT_TRUE(whole.run("Y0,7FFF\r").ends_with(
      " of the 32768 bytes read\r\nhint: the image repeats every 8 KB (2000 bytes): a 2764 in the socket, or A13 "
      "(socket pin 28, pin 26 of the 27256) held or open\r\n"));
  HintZek blank;
  EXPECT_TRUE(blank.run("Y0,FFFF/0\r").ends_with(
      " of the 32768 bytes read\r\nhint: every byte read FF: no chip, no Vcc (socket pin 30), OE (socket pin 24), "
      "CE/PGM (socket pin 22) or Vpp (socket pin 3) not reaching the chip, or not a 27256; or a blank chip\r\n"));
  HintZek one;
  EXPECT_TRUE(one.run("Y7FFF,7FFF\r").ends_with(
      "hint: CRC32 ff000000, SHA-1 85e53271e14006f0265921d02d4d736cdc580b0b of the 1 byte read\r\n"));
  // A read that stopped short or failed gives none.
  HintZek t;
  t.z.board.host_kind = HostKind::unknown;
  EXPECT_EQ(t.run("Y0,F\r").find("CRC32"), std::string::npos);
}

TEST(Hints, ARomCommandOnABoardThatFailedItsCheck) {
  HintZek t;
  t.z.board.host_kind = HostKind::unknown;  // as the check leaves a board that does not answer
  EXPECT_TRUE(t.run("Y0,F\r").ends_with(
      "# NG. ????\a\r\nhint: no board answered the check at start-up; check it and start zek again\r\n"));
}

}  // namespace
}  // namespace zek
