// zek in pipes, logs and a Linux terminal: a script stops at its first
// failure, options look like options, output that is not a terminal is
// lines a log can hold, the command trace is written whenever a key is
// waited for, and any key, Ctrl-C and Ctrl-D do what a Linux user expects.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/pty_session.h"
#include "support/temp_dir.h"

namespace zek::test {
namespace {

using namespace std::chrono_literals;

size_t count_of(const std::string& text, char c) {
  size_t n = 0;
  for (char x : text) n += x == c;
  return n;
}

TEST(Pipes, AScriptStopsAtItsFirstFailureUnlessToldToGoOn) {
  struct Case {
    std::vector<std::string> args;
    std::string keys;
    bool fill_ran;
  };
  const Case cases[] = {
      {{}, "H\rF\r\rQ\r", false},
      {{"-k"}, "H\rF\r\rQ\r", true},
      {{"--keep-going"}, "H\rF\r\rQ\r", true},
      {{}, "Rmissing.bin\rF\r\rQ\r", false},  // an Err: line and "# NG."
  };
  for (const Case& c : cases) {
    TempCwd dir;
    int code = -1;
    std::string out = run_piped(dir.path(), c.args, c.keys, &code);
    EXPECT_EQ(code, 2) << c.keys << out;
    EXPECT_EQ(out.find("Fill all FF.") != std::string::npos, c.fill_ran) << c.keys << out;
  }
}

TEST(Pipes, OptionsLookLikeOptions) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string shown;
  };
  const Case cases[] = {
      {{"-h"}, 0, "  -k, --keep-going"},
      {{"--help"}, 0, "  ZEK_OUTPUT=raw|lines"},
      {{"-V"}, 0, "zek 1.0"},
      {{"--bogus"}, 1, "unknown option --bogus (see zek --help)"},
      {{"-x", "img.bin"}, 1, "unknown option -x (see zek --help)"},
      {{"img.bin", "0", "256", "--"}, 1, "unknown option -- (see zek --help)"},
  };
  for (const Case& c : cases) {
    TempCwd dir;
    PtySession s(dir.path(), c.args);
    EXPECT_EQ(s.wait_exit(), c.code) << c.args[0];
    EXPECT_NE(s.screen().find(c.shown), std::string::npos) << c.args[0] << s.screen();
    EXPECT_EQ(s.screen().find("No file."), std::string::npos) << s.screen();
    EXPECT_EQ(s.screen().find("(12.5v)="), std::string::npos) << s.screen();
  }
  // A negative offset is no option, and a file whose name begins with "-"
  // is given as ./-name.
  TempCwd dir;
  write_file("-img.hex", ":01010000AB53\n:00000001FF\n");  // one byte at 100
  int code = -1;
  std::string out = run_piped(dir.path(), {"./-img.hex", "-10"}, "Q\r", &code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("Read : ./-img.hex (HEX data)\r\n0000F0-0000F0 (1 bytes)"), std::string::npos) << out;
}

// Output to a pipe: lines a log can hold. A W's progress is written once,
// with its last text, on the line of its result; no carriage return, no bell.
TEST(Pipes, OutputThatIsNoTerminalIsLinesALogCanHold) {
  TempCwd dir;
  write_file("img.bin", std::string(0x200, '\x12'));
  int code = -1;
  std::string log = run_piped(dir.path(), {"img.bin", "0", "256"}, "W\rV\rQ\r", &code, {"ZEK_OUTPUT="});
  EXPECT_EQ(code, 0) << log;
  EXPECT_EQ(count_of(log, '\r'), 0u);
  EXPECT_EQ(count_of(log, '\a'), 0u);
  EXPECT_NE(log.find("\n0001FF (max "), std::string::npos) << log;
  EXPECT_NE(log.find(" pulse) # OK.\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\n0001FF # OK.\n"), std::string::npos) << log;  // the V
  EXPECT_TRUE(log.ends_with("\n")) << log;
  // The console's own bytes, asked for.
  std::string raw = run_piped(dir.path(), {"img.bin", "0", "256"}, "W\rV\rQ\r", &code, {"ZEK_OUTPUT=raw"});
  EXPECT_NE(raw.find("\r000000\r000000"), std::string::npos) << raw;
  EXPECT_NE(raw.find(" pulse) # OK.\a\r\n"), std::string::npos) << raw;
  // --version ends with a line feed alone.
  std::string version = run_piped(dir.path(), {"--version"}, "", &code, {"ZEK_OUTPUT="});
  EXPECT_EQ(version, "zek 1.0\n");
  std::string bad = run_piped(dir.path(), {}, "Q\r", &code, {"ZEK_OUTPUT=fancy"});
  EXPECT_EQ(code, 1);
}

// The trace is written out whenever zek waits for a key: a person watching
// it sees what the test mode's keys sent while its prompt waits.
TEST(Pipes, TheTraceIsWrittenWhileAKeyIsAwaited) {
  TempCwd dir;
  PtySession s(dir.path(), {}, {"ZEK_TRACE=trace.txt"});
  ASSERT_TRUE(s.wait_for("(12.5v)=")) << s.screen();
  s.send("*");
  ASSERT_TRUE(s.wait_for("* test mode=")) << s.screen();
  s.send("DFF\r");
  ASSERT_TRUE(s.wait_for("* test mode=")) << s.screen();
  EXPECT_TRUE(read_file(dir.path() + "/trace.txt").ends_with("0F\n1F\n91\n"));
  s.send("\x1bQ\r");
  EXPECT_EQ(s.wait_exit(), 0);
}

// A special key is a key for the loops that any key stops.
TEST(Pipes, AnArrowKeyStopsAWrite) {
  TempCwd dir;
  write_file("img.bin", std::string(0x100000, '\x00'));
  PtySession s(dir.path(), {"img.bin", "0", "801", "/E2"}, {"ZEK_SIM=chip=27801"});
  ASSERT_TRUE(s.wait_for("(12.5v)=")) << s.screen();
  s.send("W\r");
  ASSERT_TRUE(s.wait_for("\r000020", 30s)) << s.screen();
  auto start = std::chrono::steady_clock::now();
  s.send("\x1b[A");
  EXPECT_TRUE(s.wait_for("--- break.", 5s)) << s.screen().substr(s.screen().size() - 200);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  s.send("Q\r");
  EXPECT_EQ(s.wait_exit(), 0);
}

// At the prompt Ctrl-D ends zek as the end of the input does, Ctrl-C as an
// interrupt does; in the line editor both are nothing.
TEST(Pipes, CtrlDAndCtrlCAtThePrompt) {
  for (auto [key, code] : {std::pair{"\x04", 0}, std::pair{"\x03", 130}}) {
    TempCwd dir;
    PtySession s(dir.path(), {});
    ASSERT_TRUE(s.wait_for("(12.5v)=")) << s.screen();
    s.send(std::string("X") + key + "512\r");
    ASSERT_TRUE(s.wait_for("27512 (12.5v)=")) << s.screen();
    s.send(key);
    EXPECT_EQ(s.wait_exit(), code);
  }
}

// zek | tee log at a terminal: the keys are echoed as typed, the terminal
// shows whole lines (each begins at the left edge: no bare line feed reaches
// the screen), and the log holds lines.
TEST(Pipes, OutputThroughTeeBesideATerminal) {
  TempCwd dir;
  PtySession::Options tee;
  tee.output_through_tee = true;
  PtySession s(dir.path(), {}, {"ZEK_OUTPUT="}, tee);
  ASSERT_TRUE(s.wait_for("(12.5v)=")) << s.screen();
  s.send("X5");
  ASSERT_TRUE(s.wait_for("(32...801)=5")) << s.screen();  // echoed before the line ends
  s.send("12\r");
  ASSERT_TRUE(s.wait_for("27512 (12.5v)=")) << s.screen();
  s.send("Q\r");
  EXPECT_EQ(s.wait_exit(), 0) << s.screen();
  const std::string& screen = s.screen();
  ASSERT_NE(screen.find('\n'), std::string::npos);
  for (size_t at = screen.find('\n'); at != std::string::npos; at = screen.find('\n', at + 1))
    EXPECT_TRUE(at > 0 && screen[at - 1] == '\r') << "a bare line feed at " << at << ":\n" << screen;
  EXPECT_EQ(count_of(s.log(), '\r'), 0u) << s.log();
  EXPECT_NE(s.log().find("(32...801)=512\n"), std::string::npos) << s.log();
}

// A file name with a character that has no CP932 form: given at start-up it
// is opened as given; typed into a line, the hint names the character.
TEST(Pipes, NamesOutsideCp932) {
  TempCwd dir;
  write_file("donn\xc3\xa9""es.bin", std::string(0x20, '\x12'));
  int code = -1;
  std::string out = run_piped(dir.path(), {"donn\xc3\xa9""es.bin"}, "Pcaf\xc3\xa9.bin 0,F\rQ\r", &code, {"ZEK_LANG=en"});
  EXPECT_NE(out.find("  file:donn?es.bin offset:0"), std::string::npos) << out;
  EXPECT_NE(out.find("000000-00001F (32 bytes)"), std::string::npos) << out;
  EXPECT_NE(out.find("????\r\nhint: U+00E9 has no form in the console's character set (CP932)"), std::string::npos) << out;
  EXPECT_EQ(out.find("P takes"), std::string::npos) << out;
}

// In English the hints come with the texts: what to check when no board
// answers, and on a bench in real time the share done and the time left on
// the progress line, wiped when the command ends.
TEST(Pipes, HintsOfTheBuiltProgram) {
  TempCwd dir;
  int code = -1;
  std::string out = run_piped(dir.path(), {}, "Q\r", &code, {"ZEK_LANG=en", "ZEK_SIM=board=absent"});
  EXPECT_NE(out.find("Err:No board answers on the port.\r\nhint: check the cable"), std::string::npos) << out;
  EXPECT_EQ(run_piped(dir.path(), {}, "Q\r", &code, {"ZEK_LANG=en", "ZEK_HINTS=0", "ZEK_SIM=board=absent"})
                .find("hint:"),
            std::string::npos);
  write_file("img.bin", std::string(0x600, '\x00'));
  out = run_piped(dir.path(), {"img.bin", "0", "256"}, "W\rQ\r", &code, {"ZEK_LANG=en", "ZEK_SIM=time=real"});
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find(" left"), std::string::npos) << out;
  const std::string wiped = "\r0005FF" + std::string(6, ' ');
  EXPECT_NE(out.find(wiped), std::string::npos) << out;
  EXPECT_NE(out.find("\r0005FF (max "), std::string::npos) << out;
  // Settings that are not understood end start-up.
  run_piped(dir.path(), {}, "", &code, {"ZEK_LANG=xx"});
  EXPECT_EQ(code, 1);
  run_piped(dir.path(), {}, "", &code, {"ZEK_HINTS=yes"});
  EXPECT_EQ(code, 1);
}

}  // namespace
}  // namespace zek::test
