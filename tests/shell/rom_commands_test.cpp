// The ROM commands' handlers through the command loop: titles with the data
// range, the range line, the split mode kept for Z, and the results.
#include <gtest/gtest.h>

#include <string>

#include "board/host.h"
#include "shell/buffer_zek.h"
#include "shell/menu.h"

namespace zek {
namespace {

using test::BufferZek;

// A 448 KB buffer and the simulated board found on LPT1, with a 27256 in its socket.
struct RomZek : BufferZek {
  explicit RomZek(DosConfig dos = DosConfig{.conv_paragraphs = test::conv_448k}, uint16_t ems_units = 0)
      : BufferZek(dos, ems_units) {
    pc.violation_log().to_stderr = false;
    z.board.host_kind = detect_host(z.board);
    select_port(z.board);
    z.board.strobe_loops = 2;
  }
  // One pass of the loop: the screen after the prompt, "\n" for each line
  // end and "|" for a carriage return that rewrites the progress line.
  std::string run(const std::string& keys) {
    dev.add_keys(keys);
    command_step(z);
    std::string s = screen();
    std::string out;
    for (size_t i = s.find('=') + 1; i < s.size(); ++i) {
      if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
      out += s[i] == '\r' ? '|' : s[i];
    }
    return out;
  }
};

TEST(RomCommands, RangeLineAndTitles) {
  RomZek t;
  // Rejected: past the end of the 27256's block. The values still show next time.
  EXPECT_EQ(t.run("Y0,8000\r"), "Y-copy ROM :000000,000000=0,8000\n????\n");
  EXPECT_EQ(t.run("V\x1b"), "Verify ROM :000000,008000=\n");
  EXPECT_EQ(t.run("W\x1b"), "Write ROM :000000,008000=\n");
  // A suffix that names no mode changes nothing.
  EXPECT_EQ(t.run("Y100/E\r"), "Y-copy ROM :000000,008000=100/E\n????\n");
  EXPECT_EQ(t.z.shell.data_start, 0u);
  // A single value runs to the end of its block; /1 takes the odd addresses.
  EXPECT_EQ(t.run("Y8000/1\r"),
            "Y-copy ROM :000000,008000=8000/1\n|008000|008001|009001|00A001|00B001|00C001|00D001|00E001|00F001"
            "|00FFFF # OK.\a\n");
  EXPECT_EQ(t.z.shell.data_start, 0x8000u);
  EXPECT_EQ(t.z.shell.data_end, 0xFFFFu);
  // Z keeps the split mode of the last range line for its progress, and ESC at its line cancels.
  EXPECT_EQ(t.run("Z\x1b"), "Z-check ROM=\n");
  EXPECT_EQ(t.run("Z\r"),
            "Z-check ROM=\n|000000|000001|001001|002001|003001|004001|005001|006001|007001|007FFF # OK.\a\n");
  EXPECT_TRUE(t.pc.violations().empty());
}

TEST(RomCommands, ResultsOfTheOperations) {
  RomZek t;
  for (uint32_t a = 0; a < 4; ++a) buf_put(t.z.buf, a, static_cast<uint8_t>(a));
  EXPECT_EQ(t.run("V0,3\r"), "Verify ROM :000000,000000=0,3\n|000000|000000|000000:00 => FF\n|000001:01 => FF\n"
                             "|000002:02 => FF\n|000003:03 => FF\n|000003 # NG. ????\a\n");
  std::string w = t.run("W\r");
  EXPECT_EQ(w.rfind("Write ROM :000000,000003=\n|000000|000000|000003 (max ", 0), 0u) << w;
  EXPECT_EQ(w.substr(w.size() - 15), " pulse) # OK.\a\n") << w;
  EXPECT_EQ(t.run("V\r"), "Verify ROM :000000,000003=\n|000000|000000|000003 # OK.\a\n");
  // A byte that would need an erase.
  buf_put(t.z.buf, 2, 0x80);
  EXPECT_EQ(t.run("W\r"), "Write ROM :000000,000003=\n|000000|000000|000002 - no erase. # NG. ????\a\n");
  EXPECT_TRUE(t.pc.violations().empty());
}

// A board that failed the start-up check reaches nothing: the ROM commands
// say so again and fail, sending no command byte and leaving the buffer as
// it was, while the other commands work on.
TEST(RomCommands, WithoutABoardEachEndsWithTheCheckError) {
  RomZek t;
  t.z.board.host_kind = HostKind::unknown;  // as the check leaves a board that does not answer
  for (uint32_t a = 0; a < 0x10; ++a) buf_put(t.z.buf, a, static_cast<uint8_t>(0xA0 + a));
  const uint64_t latched = t.pc.board().commands_latched();
  const std::string error = "Err:回路がつながっていません｡\n# NG. ????\a\n";
  EXPECT_EQ(t.run("Y0,F\r"), "Y-copy ROM :000000,000000=0,F\n" + error);
  EXPECT_EQ(t.run("V0,F\r"), "Verify ROM :000000,000000=0,F\n" + error);
  EXPECT_EQ(t.run("W0,F\r"), "Write ROM :000000,000000=0,F\n" + error);
  EXPECT_EQ(t.run("Z\r"), "Z-check ROM=\n" + error);
  EXPECT_EQ(t.pc.board().commands_latched(), latched);
  for (uint32_t a = 0; a < 0x10; ++a) EXPECT_EQ(buf_get(t.z.buf, a), 0xA0 + a) << a;
  EXPECT_EQ(t.run("C0,F\r"), "Check memory=0,F\nSum : 000000 - 00000F = 0A78 (-sum:88 FF-sum:87)\n");
}

// A range in EMS windows that cannot be mapped: Y stores nothing, V and W
// compare and write what the buffer never held. Each is a failure.
TEST(RomCommands, ABufferFaultIsAFailure) {
  for (const char* keys : {"YE0000,E00FF\r", "VE0000,E00FF\r", "WE0000,E00FF\r"}) {
    RomZek t(DosConfig{.ems_pages = 8, .ems_map_fail = true}, 2);
    std::string shown = t.run(keys);
    EXPECT_NE(shown.find("Err:Out of memory."), std::string::npos) << keys << shown;
    EXPECT_TRUE(shown.ends_with("# NG. ????\a\n")) << keys << shown;
    EXPECT_TRUE(t.pc.violations().empty());
  }
}

}  // namespace
}  // namespace zek
