// The built program under a pseudo-terminal and through pipes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "support/pty_session.h"
#include "support/temp_dir.h"

namespace zek::test {
namespace {

const char* const banner = "* 2732～278001 ROM writer     (2002-08-21)\r\n";
const char* const prompt = "27256 (12.5v)=";

bool terminal_restored(const PtySession& s) {
  unsigned long flags = s.local_flags();
  return (flags & ECHO) && (flags & ICANON) && (flags & ISIG);
}

TEST(EndToEnd, UsageEndsWithCodeOne) {
  TempCwd dir;
  PtySession s(dir.path(), {"TEST.HEX", "/?"});
  EXPECT_EQ(s.wait_exit(), 1);
  EXPECT_EQ(s.screen().rfind(std::string(banner) + "\r\n起動ｵﾌﾟｼｮﾝ\r\n  A>ZEK TEST.HEX A000 512 /E4 /LPT2 /T500 /A2 /P\r\n", 0), 0u)
      << s.screen();
  EXPECT_TRUE(terminal_restored(s));
}

TEST(EndToEnd, PromptKeysAndQuit) {
  TempCwd dir;
  PtySession s(dir.path(), {});
  ASSERT_TRUE(s.wait_for(banner)) << s.screen();
  ASSERT_TRUE(s.wait_for("  file: offset:0 ROM:27256\r\n"));
  ASSERT_TRUE(s.wait_for(prompt)) << s.screen();
  s.send("H");
  ASSERT_TRUE(s.wait_for("H\r\n????\r\n27256 (12.5v)=")) << s.screen();
  // Five presses from the 27401 reach the 27801 and wrap to the 2732(normal).
  s.send("    ");
  ASSERT_TRUE(s.wait_for("27401 (12.5v)=")) << s.screen();
  s.send(" ");
  ASSERT_TRUE(s.wait_for("27801 (12.5v)=")) << s.screen();
  s.send(" ");
  ASSERT_TRUE(s.wait_for("\r\n2732(normal) (25v)=")) << s.screen();
  // An arrow key is dropped whole; it does not act as ESC or as keys.
  s.send("\x1b[A");
  s.send("q");
  ASSERT_TRUE(s.wait_for("Quit (ret to MS-DOS) [S:save CFG] =")) << s.screen();
  EXPECT_NE(s.screen().find("(25v)=Quit (ret"), std::string::npos) << s.screen();
  s.send("\r");
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_TRUE(terminal_restored(s));
  EXPECT_FALSE(std::ifstream(dir.path() + "/zek.CFG").good());  // Return alone saves nothing
}

TEST(EndToEnd, QuitWithSaveWritesTheConfiguration) {
  TempCwd dir;
  PtySession s(dir.path(), {});
  ASSERT_TRUE(s.wait_for(prompt));
  s.send(" Q");
  ASSERT_TRUE(s.wait_for("[S:save CFG] ="));
  s.send("s\r");
  ASSERT_TRUE(s.wait_for("Save CFG data file : zek.CFG  --- OK.\r\n")) << s.screen();
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_NE(read_file(dir.path() + "/zek.CFG").find("ROM     9       ;ROM type"), std::string::npos);

  // The next start reads it back.
  PtySession again(dir.path(), {});
  ASSERT_TRUE(again.wait_for("  Read CFG data file : zek.CFG  --- OK.\r\n")) << again.screen();
  ASSERT_TRUE(again.wait_for("27512 (12.5v)="));
  again.send("q\x1b");
  ASSERT_TRUE(again.wait_for("27512 (12.5v)="));
}

TEST(EndToEnd, TypedUtf8ArrivesAsOneCharacter) {
  TempCwd dir;
  PtySession s(dir.path(), {});
  ASSERT_TRUE(s.wait_for(prompt));
  s.send("Q");
  ASSERT_TRUE(s.wait_for("[S:save CFG] ="));
  // One kanji typed, erased with the terminal's Backspace (0x7F): two columns.
  s.send("漢\x7f");
  ASSERT_TRUE(s.wait_for("漢\b \b\b \b")) << s.screen();
  s.send("\x1b");
  ASSERT_TRUE(s.wait_for(prompt));
}

TEST(EndToEnd, SignalRestoresTheTerminal) {
  TempCwd dir;
  PtySession s(dir.path(), {});
  ASSERT_TRUE(s.wait_for(prompt));
  EXPECT_FALSE(terminal_restored(s));  // raw while running
  s.signal(SIGTERM);
  EXPECT_EQ(s.wait_exit(), 128 + SIGTERM);
  EXPECT_TRUE(terminal_restored(s));
}

TEST(EndToEnd, StopAndContinueLeaveAndRetakeRawMode) {
  TempCwd dir;
  PtySession s(dir.path(), {});
  ASSERT_TRUE(s.wait_for(prompt));
  s.signal(SIGTSTP);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!terminal_restored(s) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(terminal_restored(s));
  s.signal(SIGCONT);
  while (terminal_restored(s) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(terminal_restored(s));
  // Stopped where it cannot catch it, the shell takes the terminal back to
  // line mode; continuing retakes raw mode all the same.
  s.signal(SIGSTOP);
  s.cook_terminal();
  s.signal(SIGCONT);
  while (terminal_restored(s) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(terminal_restored(s));
  s.send("H");
  EXPECT_TRUE(s.wait_for("H\r\n????\r\n"));
}

// Started with a standard descriptor closed, the program holds it open on
// /dev/null, so the chip's image file it opens is never read as keys nor
// written as the screen or an error line. The image begins with keys that
// would fill the buffer with 00 and program it; the trace into a full
// device writes its line to standard error.
TEST(EndToEnd, AClosedStandardDescriptorIsTakenByNoFileOfTheProgram) {
  const std::string keys = "F0,FF,0\rW0,FF\rQ\r";
  const std::string image = keys + std::string(0x8000 - keys.size(), '\xFF');
  for (int closed : {0, 1, 2}) {
    SCOPED_TRACE(closed);
    TempCwd dir;
    write_file("chip.bin", image);
    write_file("keys", "Q\r");
    Fd in(open("keys", O_RDONLY | O_CLOEXEC));
    Fd out(open("out", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    Streams streams{.in = in.get(), .out = out.get(), .err = out.get()};
    (closed == 0 ? streams.in : closed == 1 ? streams.out : streams.err) = closed_stream;
    ZekProcess zek(dir.path(), {}, {"ZEK_SIM=image=chip.bin", "ZEK_TRACE=/dev/full"}, streams);
    EXPECT_EQ(zek.wait_exit(step_time_limit), 0) << read_file("out");
    EXPECT_TRUE(read_file("chip.bin") == image);
  }
}

// A trace that cannot be opened: at the keyboard the error is shown and
// start-up goes on to the board and the prompt; a script ends with 1 before
// the board's check.
TEST(EndToEnd, ATraceThatCannotBeOpenedEndsAScriptOnly) {
  TempCwd dir;
  const std::string error = "Err:ZEK_TRACE=nodir/trace.txt: No such file or directory\r\n";
  PtySession s(dir.path(), {}, {"ZEK_TRACE=nodir/trace.txt"});
  ASSERT_TRUE(s.wait_for(error)) << s.screen();
  ASSERT_TRUE(s.wait_for("STB-BUSY loop = 2\r\n" + std::string(prompt))) << s.screen();
  s.send("Q\r");
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_TRUE(terminal_restored(s));

  int code = -1;
  std::string out = run_piped(dir.path(), {}, "Q\r", &code, {"ZEK_TRACE=nodir/trace.txt"});
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(out.ends_with(error)) << out;
}

TEST(EndToEnd, PipedKeysAndOrderedOutput) {
  TempCwd dir;
  int code = -1;
  std::string out = run_piped(dir.path(), {"/X"}, "h \r", &code);
  // A refused argument ends a script after start-up has said so, before any key.
  EXPECT_EQ(code, 1);
  EXPECT_EQ(out.find("27256 (12.5v)="), std::string::npos) << out;
  EXPECT_NE(out.find("Err:起動ｵﾌﾟｼｮﾝが間違っています｡\r\n  file: offset:0 ROM:27256\r\n"), std::string::npos) << out;
  // -k: the script runs on after the failed H.
  out = run_piped(dir.path(), {"-k"}, "h \r", &code);
  EXPECT_EQ(code, 2);  // the end of input ends the program, after the H gave "????"
  size_t b = out.find(banner);
  size_t e = out.find("  Memory size");
  size_t f = out.find("  file: offset:0 ROM:27256\r\n");
  // In a script a space selects no type: it is a key of no command.
  size_t p = out.find("27256 (12.5v)=H\r\n????\r\n27256 (12.5v)= \r\n????\r\n27256 (12.5v)=\r\n27256 (12.5v)=");
  EXPECT_EQ(b, 0u) << out;
  EXPECT_LT(b, f);
  EXPECT_LT(f, e);
  EXPECT_LT(e, p);
  EXPECT_NE(p, std::string::npos) << out;
}

TEST(EndToEnd, Cp932Console) {
  TempCwd dir;
  int code = -1;
  std::string out = run_piped(dir.path(), {"/X"}, "", &code, {"ZEK_CONSOLE=cp932"});
  EXPECT_EQ(code, 1);  // the refused switch ends the script
  EXPECT_NE(out.find("\x81\x60"), std::string::npos);  // the banner's tilde as CP932 bytes
  EXPECT_NE(out.find("Err:\x8b\x4e\x93\xae"), std::string::npos);
  std::string bad = run_piped(dir.path(), {}, "", &code, {"ZEK_CONSOLE=latin1"});
  EXPECT_EQ(code, 1);
}

}  // namespace
}  // namespace zek::test
