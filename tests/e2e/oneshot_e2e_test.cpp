// One-shot commands on the built program: one operation from the command
// line, its summary line, its exit status and what the chip holds after.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "support/pty_session.h"
#include "support/temp_dir.h"

namespace zek::test {
namespace {

// 16 bytes, 00 to 0F, at 0.
const std::string a_hex = ":10000000000102030405060708090A0B0C0D0E0F78\n:00000001FF\n";
const std::string a_bytes("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f", 16);

struct Shot {
  int code = -1;
  std::string out;
};

Shot zek(const TempCwd& dir, const std::vector<std::string>& args, std::vector<std::string> env = {}) {
  // English, and the lines a log holds (the harness would keep the console's bytes).
  env.insert(env.begin(), {"ZEK_LANG=en", "ZEK_OUTPUT="});
  Shot s;
  s.out = run_piped(dir.path(), args, "", &s.code, env);
  return s;
}

std::vector<std::string> trace_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::string text = read_file(path);
  for (size_t at = 0; at + 2 < text.size(); at += 3) lines.push_back(text.substr(at, 2));
  return lines;
}

TEST(OneShot, WriteVerifyReadAndBlankOnOneChip) {
  TempCwd dir;
  write_file("a.hex", a_hex);
  const std::string image = "ZEK_SIM=image=chip.bin";
  Shot blank = zek(dir, {"blank", "-t", "256"}, {image});
  EXPECT_EQ(blank.code, 0) << blank.out;
  EXPECT_EQ(blank.out, "blank 27256: 32768 bytes: OK\n");
  Shot w = zek(dir, {"write", "-t", "256", "a.hex"}, {image});
  EXPECT_EQ(w.code, 0) << w.out;
  EXPECT_TRUE(w.out.starts_with("write 27256 a.hex: 16 bytes, max ")) << w.out;
  EXPECT_TRUE(w.out.ends_with(" pulses: OK\n")) << w.out;
  EXPECT_EQ(read_file(dir.path() + "/chip.bin").substr(0, 16), a_bytes);
  EXPECT_EQ(zek(dir, {"verify", "-t", "27256", "a.hex"}, {image}).out, "verify 27256 a.hex: 16 bytes: OK\n");
  Shot r = zek(dir, {"read", "-t", "256", "b.bin"}, {image});
  EXPECT_EQ(r.out, "read 27256 b.bin: 32768 bytes: OK\n");
  EXPECT_EQ(read_file(dir.path() + "/b.bin"), read_file(dir.path() + "/chip.bin"));
  Shot programmed = zek(dir, {"blank", "-t", "256"}, {image});
  EXPECT_EQ(programmed.code, 2);
  EXPECT_TRUE(programmed.out.starts_with("000000 => 00\n000001 => 01\n")) << programmed.out;
  EXPECT_TRUE(programmed.out.ends_with("blank 27256: 32768 bytes: NG at 000000\n")) << programmed.out;
  // A byte the chip cannot take without an erase: refused before any pulse.
  write_file("ff.hex", ":01000500FFFB\n:00000001FF\n");
  Shot refused = zek(dir, {"write", "-t", "256", "ff.hex"}, {image, "ZEK_TRACE=trace.txt"});
  EXPECT_EQ(refused.code, 2);
  EXPECT_EQ(refused.out,
            "000005:FF => 05\n"
            "hint: a byte wants a 1 where the chip holds 0: not erased (Z counts them); erase\n"
            "      it longer\n"
            "write 27256 ff.hex: 1 byte: NG (needs an erase) at 000005\n");
  std::vector<std::string> sent = trace_lines(dir.path() + "/trace.txt");
  EXPECT_FALSE(sent.empty());
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "83"), 0);  // Vpp never switched on
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "97"), 0);  // and no programming pulse
}

// A failure comes with the bench doctor's reading of it.
TEST(OneShot, AFailureComesWithTheDoctorsLine) {
  TempCwd dir;
  write_file("a.hex", a_hex);
  ASSERT_EQ(zek(dir, {"write", "-t", "256", "a.hex"}, {"ZEK_SIM=image=chip.bin"}).code, 0);
  Shot v = zek(dir, {"verify", "-t", "256", "a.hex"}, {"ZEK_SIM=image=chip.bin,pin=17:low"});
  EXPECT_EQ(v.code, 2);
  EXPECT_NE(v.out.find("hint: D3 (socket pin 17, pin 15 of the 27256) reads 0"), std::string::npos) << v.out;
  EXPECT_TRUE(v.out.ends_with("verify 27256 a.hex: 16 bytes: NG at 000008\n")) << v.out;
}

TEST(OneShot, TwoReadsOfOneLaneEachBuildA16BitImage) {
  TempCwd dir;
  write_file("even.bin", std::string(0x8000, 'E'));
  write_file("odd.bin", std::string(0x8000, 'O'));
  EXPECT_EQ(zek(dir, {"read", "-t", "256", "--split", "0", "out.bin"}, {"ZEK_SIM=image=even.bin"}).code, 0);
  EXPECT_EQ(zek(dir, {"read", "-t", "256", "--split", "1", "out.bin"}, {"ZEK_SIM=image=odd.bin"}).code, 0);
  std::string interleaved;
  for (int i = 0; i < 0x8000; ++i) interleaved += "EO";
  EXPECT_EQ(read_file(dir.path() + "/out.bin"), interleaved);
  // And the lanes written back from it, each to its chip.
  write_file("even.bin", std::string(0x8000, '\xFF'));
  EXPECT_EQ(zek(dir, {"write", "-t", "256", "--split", "0", "out.bin"}, {"ZEK_SIM=image=even.bin"}).code, 0);
  EXPECT_EQ(read_file(dir.path() + "/even.bin"), std::string(0x8000, 'E'));
}

TEST(OneShot, AChipLargerThanTheMainBlockNeedsNoSwitch) {
  TempCwd dir;
  write_file("top.bin", std::string(0x100, '\x42'));
  Shot s = zek(dir, {"write", "-t", "801", "--offset", "F0000", "top.bin"}, {"ZEK_SIM=chip=27801,image=chip.bin"});
  EXPECT_EQ(s.code, 0) << s.out;
  EXPECT_EQ(read_file(dir.path() + "/chip.bin").substr(0xF0000, 0x100), std::string(0x100, '\x42'));
}

TEST(OneShot, BadInputEndsWithOneAndSendsNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string said;  // on standard error, which the pty shows
  };
  const Case cases[] = {
      {{"write", "-t", "27C256", "a.hex"}, "zek write: no ROM type 27C256 (zek types lists them)"},
      {{"write", "a.hex"}, "zek write: -t TYPE is needed"},
      {{"verify", "-t", "256", "missing.hex"}, "zek verify: missing.hex: Err:No file."},
      {{"write", "-t", "256", "bad.hex"}, "zek write: bad.hex: Err:Sum check err. (000010)"},
      // A read of one lane keeps the others of OUT, which must load.
      {{"read", "-t", "256", "--split", "0", "bad.hex"}, "zek read: bad.hex exists but does not load: Err:Sum check err. (000010)"},
      {{"write", "-t", "256", "--bogus", "a.hex"}, "zek write: unknown option --bogus"},
      {{"write", "-t", "256", "--split", "2", "a.hex"}, "zek write: --split takes 0 or 1"},
      {{"write", "-t", "32", "big.bin"}, "zek write: the file's data 000000-001FFF does not fit the 2732(quick)"},
      {{"blank", "-t", "256", "x.bin"}, "zek blank: takes no file"},
  };
  for (const Case& c : cases) {
    TempCwd dir;
    write_file("a.hex", a_hex);
    write_file("big.bin", std::string(0x2000, '\0'));
    write_file("bad.hex", ":10000000000102030405060708090A0B0C0D0E0F77\n:00000001FF\n");  // its sum one short
    PtySession s(dir.path(), c.args, {"ZEK_LANG=en", "ZEK_TRACE=trace.txt"});
    EXPECT_EQ(s.wait_exit(), 1) << c.args[0];
    EXPECT_NE(s.screen().find(c.said), std::string::npos) << s.screen();
    EXPECT_TRUE(read_file(dir.path() + "/trace.txt").empty()) << c.said;
  }
}

TEST(OneShot, AReadWhoseFileCannotBeWrittenSaysWhy) {
  TempCwd dir;
  Shot r = zek(dir, {"read", "-t", "256", "nodir/out.bin"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "Err:File write err.\nread 27256 nodir/out.bin: 32768 bytes: NG (the file cannot be written)\n");
}

// A board that stops answering: each operation says so, as the dialogue does,
// after the summary's NG, and ends with 2.
TEST(OneShot, ALostBoardGivesTheReason) {
  const std::vector<std::vector<std::string>> commands = {
      {"read", "-t", "256", "out.bin"}, {"verify", "-t", "256", "a.hex"}, {"blank", "-t", "256"}};
  for (const std::vector<std::string>& args : commands) {
    TempCwd dir;
    write_file("a.hex", a_hex);
    PtySession s(dir.path(), args, {"ZEK_LANG=en", "ZEK_SIM=board=drop:200"});
    EXPECT_EQ(s.wait_exit(), 2) << args[0];
    EXPECT_NE(s.screen().find("zek " + args[0] + ": Err:The board does not answer."), std::string::npos)
        << s.screen();
    EXPECT_NE(s.screen().find("bytes: NG"), std::string::npos) << s.screen();
  }
}

TEST(OneShot, TheCatalogueAndTheUsage) {
  TempCwd dir;
  Shot types = zek(dir, {"types"});
  EXPECT_EQ(types.code, 0);
  EXPECT_EQ(std::count(types.out.begin(), types.out.end(), '\n'), 14);
  EXPECT_NE(types.out.find("256   27256            32768  Vcc 6.0  Vpp 12.5  1000 us  +1\n"), std::string::npos)
      << types.out;
  Shot usage = zek(dir, {"write", "-h"});
  EXPECT_EQ(usage.code, 0);
  EXPECT_TRUE(usage.out.starts_with("usage: zek write -t TYPE")) << usage.out;
  // In Japanese the summary speaks it; a file named as a word is given as ./read.
  write_file("read", a_hex);
  int code = -1;
  std::string ja = run_piped(dir.path(), {"verify", "-t", "256", "./read"}, "", &code, {"ZEK_OUTPUT="});
  EXPECT_EQ(code, 2);
  EXPECT_TRUE(ja.ends_with("ﾍﾞﾘﾌｧｲ 27256 ./read: 16 ﾊﾞｲﾄ: NG (ﾍﾞﾘﾌｧｲ) 000000\n") || ja.ends_with(": NG 000000\n")) << ja;
}

// On a terminal, a progress bar on standard error.
TEST(OneShot, AProgressBarOnATerminal) {
  TempCwd dir;
  write_file("a.bin", std::string(0x2000, '\x11'));
  PtySession s(dir.path(), {"write", "-t", "256", "a.bin"}, {"ZEK_LANG=en"});
  EXPECT_EQ(s.wait_exit(), 0) << s.screen();
  EXPECT_NE(s.screen().find("write   "), std::string::npos) << s.screen();
  EXPECT_NE(s.screen().find("% ["), std::string::npos) << s.screen();
  EXPECT_NE(s.screen().find("/8192 bytes"), std::string::npos) << s.screen();
  EXPECT_NE(s.screen().find("write 27256 a.bin: 8192 bytes, max "), std::string::npos) << s.screen();
}

// A signal in the middle of a write: the socket is powered off, the reset last.
TEST(OneShot, ASignalPowersTheSocketOff) {
  TempCwd dir;
  write_file("a.bin", std::string(0x2000, '\x11'));
  PtySession s(dir.path(), {"write", "-t", "256", "a.bin"},
               {"ZEK_LANG=en", "ZEK_SIM=time=real,image=chip.bin", "ZEK_TRACE=trace.txt"});
  ASSERT_TRUE(s.wait_for("write   ", std::chrono::seconds(20))) << s.screen();
  ASSERT_TRUE(s.wait_for(" 10% [", std::chrono::seconds(20))) << s.screen();
  s.signal(SIGTERM);
  EXPECT_EQ(s.wait_exit(), 128 + SIGTERM);
  std::vector<std::string> sent = trace_lines(dir.path() + "/trace.txt");
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent.back(), "E0");
  EXPECT_NE(std::find(sent.begin(), sent.end(), "97"), sent.end());  // it was programming
}

}  // namespace
}  // namespace zek::test
