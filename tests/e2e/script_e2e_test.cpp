// The built program driven by a script on standard input, and the
// information it gives on request before anything else.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/pty_session.h"
#include "support/temp_dir.h"

namespace zek::test {
namespace {

// An Intel HEX data record of the bytes at the address.
std::string ihex(uint16_t address, const std::vector<uint8_t>& bytes) {
  uint8_t sum = static_cast<uint8_t>(bytes.size() + (address >> 8) + (address & 0xFF));
  char text[16];
  std::snprintf(text, sizeof text, ":%02X%04X00", static_cast<unsigned>(bytes.size()), address);
  std::string record = text;
  for (uint8_t b : bytes) {
    std::snprintf(text, sizeof text, "%02X", b);
    record += text;
    sum = static_cast<uint8_t>(sum + b);
  }
  std::snprintf(text, sizeof text, "%02X\n", static_cast<unsigned>(static_cast<uint8_t>(0x100 - sum)));
  return record + text;
}

// 0x100..0x10F hold 0..15.
void write_good_hex() {
  std::vector<uint8_t> bytes;
  for (uint8_t i = 0; i < 16; ++i) bytes.push_back(i);
  write_file("good.HEX", ihex(0x100, bytes) + ":00000001FF\n");
}

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(Script, CommandsRunToTheirEndAndLeaveTheNextKeys) {
  TempCwd dir;
  write_good_hex();
  int code = -1;
  // The dump does not eat the P line; the write is not broken by the keys
  // after it, nor the verify.
  std::string out = run_piped(dir.path(), {"good.HEX"}, "D100,1FF\nP out.bin 100,10F\nW\r\rV\r\rQ\r", &code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(count_of(out, "\r\n000100  00 01 02 03"), 1u) << out;
  EXPECT_EQ(count_of(out, "\r\n0001F0  FF FF"), 1u) << out;
  EXPECT_EQ(read_file(dir.path() + "/out.bin"), std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f", 16));
  EXPECT_EQ(count_of(out, "# OK."), 3u) << out;  // P, W, V
  EXPECT_EQ(out.find("break."), std::string::npos) << out;
  EXPECT_EQ(out.find("Fill all FF"), std::string::npos) << out;
}

struct EndingCase {
  const char* name;
  std::vector<std::string> args;
  std::string keys;
  std::vector<std::string> env;
  int code;
};

TEST(Script, ExitStatusTellsWhetherACommandFailed) {
  const EndingCase cases[] = {
      {"quit after good commands", {"good.HEX"}, "C\rQ\r", {}, 0},
      {"the end of the input after good commands", {"good.HEX"}, "C\r", {}, 0},
      {"a key of no command", {}, "H", {}, 2},
      {"a verify that finds a difference (# NG.)", {"good.HEX"}, "V\r\rQ\r", {}, 2},
      {"a save that fails (--- break.)", {}, "QS\r", {}, 2},
      {"a start-up error", {}, "Q\r", {"ZEK_DOS=conv=bogus"}, 1},
  };
  for (const EndingCase& c : cases) {
    TempCwd dir;
    write_good_hex();
    write_file("zek.CFG", "ZEK old\n");
    chmod("zek.CFG", 0444);
    int code = -1;
    std::string out = run_piped(dir.path(), c.args, c.keys, &code, c.env);
    EXPECT_EQ(code, c.code) << c.name << "\n" << out;
  }
}

TEST(Script, TestModeLoopEndsAtTheNextKey) {
  TempCwd dir;
  int code = -1;
  std::string out = run_piped(dir.path(), {}, "*Ux\x1bQ\r", &code, {}, std::chrono::seconds(10));
  EXPECT_EQ(code, 0) << out.substr(0, 2000);
  EXPECT_EQ(count_of(out, "Quit (ret to MS-DOS)"), 1u) << out.substr(0, 2000);
}

TEST(Script, SignalDuringAScriptEndsWithItsNumber) {
  TempCwd dir;
  // A script whose input stays open: zek waits at the prompt when the signal comes.
  PipeSession s(dir.path(), {}, {}, "");
  EXPECT_TRUE(s.wait_for("27256 (12.5v)=")) << s.screen();
  s.signal(SIGTERM);
  ASSERT_NE(s.wait_exit(std::chrono::seconds(10)), -1) << "still running: " << s.screen();
  ASSERT_TRUE(WIFSIGNALED(s.status())) << s.screen();
  EXPECT_EQ(WTERMSIG(s.status()), SIGTERM);
}

TEST(Information, HelpAndVersionComeBeforeAnythingElse) {
  TempCwd dir;
  write_good_hex();
  int code = -1;
  const std::string usage = run_piped(dir.path(), {"/?"}, "", &code);
  ASSERT_EQ(code, 1);
  // The usage text of /?, then the one-shot commands and the environment
  // settings, each line within 80 columns; wherever --help stands, whatever
  // the settings say.
  const std::string options = usage.substr(0, usage.find("\r\n\r\n  ZEK_MACHINE"));
  std::string first;
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"},
                                               std::vector<std::string>{"good.HEX", "0", "--help", "/X"}}) {
    std::string help = run_piped(dir.path(), args, "Q\r", &code, {"ZEK_MACHINE=bogus", "ZEK_CONSOLE=latin1"});
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(help.starts_with(options)) << help;
    EXPECT_NE(help.find("\r\n  zek write    "), std::string::npos) << help;
    EXPECT_NE(help.find("\r\n  ZEK_MACHINE=sim|parport|ioport"), std::string::npos) << help;
    if (first.empty()) first = help;
    EXPECT_EQ(help, first);
  }
  EXPECT_NE(usage.find("起動ｵﾌﾟｼｮﾝ\r\n"), std::string::npos) << usage;
  EXPECT_NE(usage.find("  ZEK_MACHINE=sim|parport|ioport"), std::string::npos) << usage;

  std::string version = run_piped(dir.path(), {"--version", "--help"}, "", &code);
  EXPECT_EQ(code, 0);
  // "zek", a blank and the version's numbers, on one line.
  ASSERT_GT(version.size(), 6u);
  EXPECT_EQ(version.rfind("zek ", 0), 0u) << version;
  EXPECT_EQ(version.substr(version.size() - 2), "\r\n") << version;
  const std::string number = version.substr(4, version.size() - 6);
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(number.front())) && number.find('.') != std::string::npos &&
              number.find_first_not_of("0123456789.") == std::string::npos)
      << version;

  // On a terminal it reads no key and leaves the terminal as it is.
  PtySession s(dir.path(), {"--version"});
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_EQ(s.screen().find("zek "), 0u) << s.screen();
  EXPECT_TRUE(s.local_flags() & ICANON);
}

TEST(StartUpArguments, RefusedArgumentKeepsItsPlace) {
  TempCwd dir;
  write_good_hex();
  // What a refused name would have left: files named by the offset and by
  // the first 259 bytes of a longer name.
  write_file("100", "x");
  const std::string a(100, 'a');
  const std::string b(100, 'b');
  ASSERT_EQ(mkdir(a.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((a + "/" + b).c_str(), 0755), 0);
  const std::string cut = a + "/" + b + "/" + std::string(57, 'c');
  const std::string longer = cut + std::string(17, 'c');
  ASSERT_EQ(cut.size(), 259u);
  ASSERT_EQ(longer.size(), 276u);
  write_file(cut, "x");
  write_file(longer, "x");
  int code = -1;
  std::string out = run_piped(dir.path(), {longer, "100", "512"}, "", &code);
  EXPECT_EQ(code, 1);  // a script ends at a refused argument
  EXPECT_NE(out.find("Err:起動ｵﾌﾟｼｮﾝが間違っています｡\r\n  file: offset:100 ROM:27512\r\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Read :"), std::string::npos) << out;
}

}  // namespace
}  // namespace zek::test
