// The ROM commands of the built program on the simulated bench: every chip
// with each of its types written, verified, read back and written again, and
// the chip's image file holding what was written however the program ends.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/pty_session.h"
#include "support/temp_dir.h"

namespace zek::test {
namespace {

using namespace std::chrono_literals;

// Each simulated chip with a type of the catalogue that programs it.
struct ChipRun {
  const char* chip;  // ZEK_SIM chip=
  const char* type;  // the ROM type's name
  uint32_t size;
  const char* ems;  // a buffer switch for room to read the ROM into a second area, or ""
};

const ChipRun chip_runs[] = {
    {"2732", "N32", 0x1000, ""},      {"2732", "32", 0x1000, ""},     {"2732A", "N32A", 0x1000, ""},
    {"2732A", "32A", 0x1000, ""},     {"2764", "64", 0x2000, ""},     {"2764A", "64A", 0x2000, ""},
    {"27128", "128", 0x4000, ""},     {"27128A", "128A", 0x4000, ""}, {"27256", "256", 0x8000, ""},
    {"27512", "512", 0x10000, ""},    {"27101", "101", 0x20000, ""},  {"27201", "201", 0x40000, ""},
    {"27401", "401", 0x80000, "/E2"}, {"27801", "801", 0x100000, "/E18"},
};

// An image with every byte value, some bytes left erased.
std::string image_bytes(uint32_t size) {
  std::string bytes(size, '\0');
  uint32_t x = size;
  for (uint32_t a = 0; a < size; ++a) {
    x = x * 1103515245u + 12345u;
    bytes[a] = static_cast<char>(a % 7 == 0 ? 0xFF : x >> 16);
  }
  return bytes;
}

std::string hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", v);
  return text;
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Sends a command's keys and waits for its closing text and the next prompt.
void command(PtySession& s, const std::string& keys, const std::string& closing, const char* what) {
  s.send(keys);
  ASSERT_TRUE(s.wait_for(closing, 300s)) << what << ": " << keys << "\n" << s.screen().substr(s.screen().size() > 2000 ? s.screen().size() - 2000 : 0);
  ASSERT_TRUE(s.wait_for("v)=", 10s)) << what;
}

std::vector<std::string> sim_env(const ChipRun& c) {
  return {std::string("ZEK_SIM=chip=") + c.chip + ",image=chip.bin", "ZEK_TRACE=trace.txt"};
}

TEST(RomEndToEnd, EveryChipWithEachOfItsTypes) {
  for (const ChipRun& c : chip_runs) {
    const std::string what = std::string(c.chip) + " as " + c.type;
    TempCwd dir;
    const std::string image = image_bytes(c.size);
    write_file("img.bin", image);
    std::vector<std::string> args = {"img.bin", "0", c.type};
    if (*c.ems) args.emplace_back(c.ems);
    PtySession s(dir.path(), args, sim_env(c));
    ASSERT_TRUE(s.wait_for("000000-" + std::string(6 - hex(c.size - 1).size(), '0') + hex(c.size - 1))) << what << s.screen();
    ASSERT_TRUE(s.wait_for("v)=")) << what;

    // W on the loaded range, then V of the same.
    command(s, "W\r", " # OK.\a\r\n", what.c_str());
    EXPECT_EQ(count(s.screen(), " (max 0 pulse) "), 0u) << what;
    command(s, "V\r", " # OK.\a\r\n", what.c_str());
    // Y into the next block, then C of the two areas: no difference line.
    command(s, "Y" + hex(c.size) + "\r", " # OK.\a\r\n", what.c_str());
    s.send("C0," + hex(c.size - 1) + "," + hex(c.size) + "\r");
    ASSERT_TRUE(s.wait_for("=0," + hex(c.size - 1) + "," + hex(c.size) + "\r\n", 60s)) << what;
    ASSERT_TRUE(s.wait_for("v)=", 60s)) << what;
    std::string after_compare = s.screen().substr(s.screen().rfind("," + hex(c.size) + "\r\n"));
    EXPECT_EQ(after_compare.find(" / "), std::string::npos) << what << after_compare;
    // Written again, nothing needs a pulse.
    command(s, "W0\r", " (max 0 pulse) # OK.\a\r\n", what.c_str());
    s.send("Q\r");
    EXPECT_EQ(s.wait_exit(60s), 0) << what;

    EXPECT_EQ(s.screen().find("sim:"), std::string::npos) << what << s.screen();
    EXPECT_TRUE(read_file("chip.bin") == image) << what;
    // Four ROM commands, each ending with the power-off bytes; the exit resets the board.
    std::string trace = read_file("trace.txt");
    EXPECT_EQ(count(trace, "8C\n8A\n8E\n"), 4u) << what;
    EXPECT_EQ(trace.substr(trace.size() - 3), "E0\n") << what;
  }
}

TEST(RomEndToEnd, TheChipKeepsWhatWasWrittenHoweverTheProgramEnds) {
  const ChipRun& c = chip_runs[9];  // 27512
  const std::string image = image_bytes(c.size);

  // The end of the input after W.
  {
    TempCwd dir;
    write_file("img.bin", image);
    int code = -1;
    std::string out = run_piped(dir.path(), {"img.bin", "0", c.type}, "W\r", &code, sim_env(c));
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find(" # OK."), std::string::npos) << out;
    EXPECT_TRUE(read_file("chip.bin") == image);
    // The next run reads the same chip back.
    std::string again = run_piped(dir.path(), {"img.bin", "0", c.type}, "V\r", &code, sim_env(c));
    EXPECT_NE(again.find(" # OK."), std::string::npos) << again;
  }
  // SIGTERM in the middle of W of a whole 27801: the bytes programmed so far are in the file.
  {
    const ChipRun& big = chip_runs[13];
    const std::string big_image = image_bytes(big.size);
    TempCwd dir;
    write_file("img.bin", big_image);
    PtySession s(dir.path(), {"img.bin", "0", big.type, "/E2"}, sim_env(big));
    ASSERT_TRUE(s.wait_for("v)=")) << s.screen();
    s.send("W\r");
    ASSERT_TRUE(s.wait_for("\r004000", 120s)) << s.screen();
    s.signal(SIGTERM);
    EXPECT_EQ(s.wait_exit(30s), 128 + SIGTERM);
    std::string chip = read_file("chip.bin");
    ASSERT_EQ(chip.size(), big_image.size());
    EXPECT_TRUE(chip.substr(0, 0x4000) == big_image.substr(0, 0x4000));
    EXPECT_FALSE(chip == big_image);  // it stopped before the end
    std::string trace = read_file("trace.txt");
    EXPECT_EQ(trace.substr(trace.size() - 3), "E0\n");
  }
}

TEST(RomEndToEnd, WhatTheUserSeesWhenTheSocketDoesNotHoldTheSelectedChip) {
  struct Case {
    const char* sim;
    const char* type;
    const char* w_result;  // the end of W's output
    bool violation;
  };
  const Case cases[] = {
      // An empty socket: the first byte that is not FF fails after ten pulses.
      {"chip=none", "256", "\r000000:12 => FF\r\n# NG. ????\a\r\n", false},
      // A 27256 driven as a 2764: 21 V on a 14 V part damages it; nothing programs.
      {"chip=27256", "64", "\r000000:12 => FF\r\n# NG. ????\a\r\n", true},
  };
  for (const Case& c : cases) {
    TempCwd dir;
    write_file("img.bin", std::string(16, '\x12'));
    PtySession s(dir.path(), {"img.bin", "0", c.type}, {std::string("ZEK_SIM=") + c.sim});
    ASSERT_TRUE(s.wait_for("v)=")) << s.screen();
    // Reading works whatever the chip (an empty socket reads FF), into an area beside the image.
    s.send("Y10,1F\r");
    ASSERT_TRUE(s.wait_for("00001F # OK.\a\r\n", 60s)) << s.screen();
    ASSERT_TRUE(s.wait_for("v)=")) << s.screen();
    s.send("W0,F\r");
    ASSERT_TRUE(s.wait_for(c.w_result, 60s)) << c.sim << s.screen();
    ASSERT_TRUE(s.wait_for("v)=")) << s.screen();
    s.send("Q\r");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.screen().find("sim:") != std::string::npos, c.violation) << c.sim << s.screen();
  }
}

}  // namespace
}  // namespace zek::test
