// Every way out of the built program leaves the bench safe, and a board
// that stops answering cannot stall it. The command trace shows what reached
// the board: the power-off bytes, the reset last; the chip's image file
// shows what stays programmed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/pty_session.h"
#include "support/temp_dir.h"

namespace zek::test {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using clock = std::chrono::steady_clock;

constexpr uint8_t pulse_on_27256 = 0x97;  // the pulse on the chip-enable line
constexpr uint8_t pulse_off_27256 = 0x96;

// The ROM power-off, and the exit's reset after it.
const Bytes power_off_then_exit = {0x20, 0x30, 0x8C, 0x8A, 0x8E, 0xA9, 0xAA, 0xAC, 0xAE,
                                   0x60, 0xE0, 0xA8, 0xAB, 0xAD, 0xAF, 0x60, 0xE0};
// The exit with Vcc and Vpp switched on by hand: Vpp off, its drop, the reset.
const Bytes vpp_off_then_reset = {0x82, 0xA9, 0xAA, 0xAC, 0xAE, 0x60, 0xE0};

Bytes trace_bytes() {
  Bytes bytes;
  std::string text = read_file("trace.txt");
  for (size_t at = 0; at + 2 < text.size(); at += 3)
    bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(at, 2), nullptr, 16)));
  return bytes;
}

bool ends_with(const Bytes& bytes, const Bytes& tail) {
  return bytes.size() >= tail.size() && std::equal(tail.rbegin(), tail.rend(), bytes.rbegin());
}

std::string tail_of(const Bytes& bytes) {
  std::string text;
  for (size_t i = bytes.size() > 24 ? bytes.size() - 24 : 0; i < bytes.size(); ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X ", bytes[i]);
    text += hex;
  }
  return text;
}

// Nothing switched on after the last reset.
bool off_after_last_reset(const Bytes& bytes) {
  auto reset = std::find(bytes.rbegin(), bytes.rend(), 0xE0);
  if (reset == bytes.rend()) return false;
  return std::none_of(bytes.rbegin(), reset, [](uint8_t b) { return b >= 0x81 && b <= 0x9F && (b & 1) != 0; });
}

bool terminal_restored(unsigned long flags) { return (flags & ECHO) && (flags & ICANON) && (flags & ISIG); }

std::string image_bytes(uint32_t size) {
  std::string bytes(size, '\0');
  uint32_t x = 7;
  for (uint32_t a = 0; a < size; ++a) {
    x = x * 1103515245u + 12345u;
    bytes[a] = static_cast<char>(x >> 16);
  }
  return bytes;
}

// The address of the last progress line W showed ("\r" and six digits).
uint32_t last_progress(const std::string& screen) {
  size_t at = screen.rfind("\r0");
  if (at == std::string::npos || at + 7 > screen.size()) return 0;
  return static_cast<uint32_t>(std::stoul(screen.substr(at + 1, 6), nullptr, 16));
}

std::string sim_env(const std::string& more) { return "ZEK_SIM=image=chip.bin" + more; }

TEST(SafeExit, ASignalWhileWPulsesEndsThePulseThenPowersOffAndResets) {
  // Real time, so that most of the host's time goes on pulses and the signal
  // most likely comes in the middle of one.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    TempCwd dir;
    const std::string image = image_bytes(0x8000);
    write_file("img.bin", image);
    PtySession s(dir.path(), {"img.bin", "0", "256"}, {sim_env(",time=real"), "ZEK_TRACE=trace.txt"});
    ASSERT_TRUE(s.wait_for("v)=")) << s.screen();
    s.send("W\r");
    ASSERT_TRUE(s.wait_for("\r000040", 30s)) << s.screen();
    s.signal(sig);
    EXPECT_EQ(s.wait_exit(10s), 128 + sig);
    EXPECT_TRUE(terminal_restored(s.local_flags()));
    EXPECT_EQ(s.screen().find("sim:"), std::string::npos) << s.screen();

    Bytes sent = trace_bytes();
    EXPECT_TRUE(ends_with(sent, power_off_then_exit)) << tail_of(sent);
    // After the last pulse began, its own end came first: only its timer
    // runs lie between.
    auto pulse = std::find(sent.rbegin(), sent.rend(), pulse_on_27256);
    ASSERT_NE(pulse, sent.rend());
    auto after = std::find_if(pulse.base(), sent.end(), [](uint8_t b) { return b != 0x60 && (b < 0xA8 || b > 0xAF); });
    ASSERT_NE(after, sent.end());
    EXPECT_EQ(*after, pulse_off_27256) << tail_of(sent);
    // Every byte before the last progress address shown is in the image file.
    uint32_t done = last_progress(s.screen());
    EXPECT_GE(done, 0x40u);
    std::string chip = read_file("chip.bin");
    ASSERT_EQ(chip.size(), image.size());
    EXPECT_TRUE(chip.substr(0, done) == image.substr(0, done));
    EXPECT_EQ(chip.substr(done + 0x100), std::string(0x8000 - done - 0x100, '\xFF'));
  }
}

TEST(SafeExit, ASignalWhileYVOrZReadsPowersOffAndResets) {
  struct Case {
    const char* keys;
    int sig;
  };
  const Case cases[] = {{"Y0,FFFFF\r", SIGINT}, {"V0,FFFFF\r", SIGQUIT}, {"Z\r", SIGHUP}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    TempCwd dir;
    PtySession s(dir.path(), {"/E2"}, {sim_env(",chip=27801"), "ZEK_TRACE=trace.txt"});
    ASSERT_TRUE(s.wait_for("v)=")) << s.screen();
    s.send("X801\r");
    ASSERT_TRUE(s.wait_for("v)=")) << s.screen();
    s.send(c.keys);
    ASSERT_TRUE(s.wait_for("\r010000", 60s)) << s.screen();
    s.signal(c.sig);
    EXPECT_EQ(s.wait_exit(10s), 128 + c.sig);
    EXPECT_TRUE(terminal_restored(s.local_flags()));
    Bytes sent = trace_bytes();
    EXPECT_TRUE(ends_with(sent, power_off_then_exit)) << tail_of(sent);
  }
}

// Whether the FIFO is full, as a writer that does not wait sees it: the
// program's next write, or the one it is in, waits. Waits up to the step's
// time limit for it.
bool fills_up(int probe) {
  auto deadline = clock::now() + step_time_limit;
  while (clock::now() < deadline) {
    struct pollfd pfd {probe, POLLOUT, 0};
    if (poll(&pfd, 1, 0) == 0) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

// The screen goes to a FIFO whose reader never reads, as to a pager left
// open or a stalled session: V's mismatch lines fill it, and the program
// waits in its write with the socket on. An ending signal ends the write;
// the socket is powered off and the program ends by the signal.
TEST(SafeExit, AnEndingSignalEndsAWriteToAScreenThatReadsNothing) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    TempCwd dir;
    ASSERT_EQ(mkfifo("screen", 0600), 0);
    Fd reader(open("screen", O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    Fd screen(open("screen", O_WRONLY | O_CLOEXEC));
    Fd probe(open("screen", O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    write_file("keys", "X801\rF0,FFFFF,0\rV0,FFFFF\rQ\r");
    Fd keys(open("keys", O_RDONLY | O_CLOEXEC));
    ZekProcess zek(dir.path(), {"/E2"}, {sim_env(",chip=27801"), "ZEK_TRACE=trace.txt"},
                   Streams{.in = keys.get(), .out = screen.get()});
    screen.reset();
    ASSERT_TRUE(fills_up(probe.get()));
    zek.signal(sig);
    // Killed when it has not ended in time, as it goes out of scope.
    EXPECT_EQ(zek.wait_exit(10s), 128 + sig);
    Bytes sent = trace_bytes();
    EXPECT_TRUE(ends_with(sent, power_off_then_exit)) << tail_of(sent);
  }
}

TEST(SafeExit, ASignalInTheTestModeSwitchesVppOffThenResets) {
  // At the test mode's prompt with Vcc and Vpp on, and inside a timer pass of
  // twenty seconds, which the signal cuts short at the end of a run.
  struct Case {
    const char* keys;
    const char* pass;  // typed once the keys have been shown: the time of a timer pass
    int sig;
  };
  const Case cases[] = {
      {"*16", "", SIGTERM},
      {"*16T", "20000000\r", SIGINT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    TempCwd dir;
    PtySession s(dir.path(), {}, {sim_env(",time=real"), "ZEK_TRACE=trace.txt"});
    ASSERT_TRUE(s.wait_for("v)=")) << s.screen();
    s.send(c.keys);
    ASSERT_TRUE(s.wait_for(*c.pass ? "(μs)=" : "6:Vpp 12.5v\r\n* test mode=")) << s.screen();
    if (*c.pass) {
      s.send(c.pass);
      std::this_thread::sleep_for(300ms);  // well inside the pass's first run of 300 ms or its second
    }
    auto signalled = clock::now();
    s.signal(c.sig);
    EXPECT_EQ(s.wait_exit(10s), 128 + c.sig);
    EXPECT_LT(clock::now() - signalled, 3s);
    EXPECT_TRUE(terminal_restored(s.local_flags()));
    Bytes sent = trace_bytes();
    EXPECT_TRUE(ends_with(sent, vpp_off_then_reset)) << tail_of(sent);
  }
}

// A fault of the program itself (a crash, an abort) ends it by its signal,
// but not before the board is switched off, Vpp first, whether the keys
// come from a terminal or from a script.
TEST(SafeExit, AFaultOfTheProgramSwitchesTheBoardOffOnEveryInput) {
  for (bool scripted : {false, true}) {
    for (int sig : {SIGSEGV, SIGBUS, SIGABRT}) {
      SCOPED_TRACE(std::string(scripted ? "script " : "terminal ") + strsignal(sig));
      TempCwd dir;
      write_file("img.bin", image_bytes(0x8000));
      const std::vector<std::string> args = {"img.bin", "0", "256"};
      const std::vector<std::string> env = {sim_env(",time=real"), "ZEK_TRACE=trace.txt"};
      int code = -1;
      if (scripted) {
        PipeSession s(dir.path(), args, env, "W\r");
        ASSERT_TRUE(s.wait_for("\r000040", 30s)) << s.screen();
        s.signal(sig);
        code = s.wait_exit(10s);
      } else {
        PtySession s(dir.path(), args, env);
        ASSERT_TRUE(s.wait_for("v)=")) << s.screen();
        s.send("W\r");
        ASSERT_TRUE(s.wait_for("\r000040", 30s)) << s.screen();
        s.signal(sig);
        code = s.wait_exit(10s);
        EXPECT_TRUE(terminal_restored(s.local_flags()));
      }
      EXPECT_EQ(code, 128 + sig);
      Bytes sent = trace_bytes();
      EXPECT_TRUE(ends_with(sent, vpp_off_then_reset)) << tail_of(sent);
    }
  }
}

// TERM or HUP while ! runs a command for a script: the command is passed
// the signal, and zek ends within a second, by the signal it was sent.
TEST(SafeExit, AnEndingSignalDuringACommandLineIsPassedOnAndEndsTheProgram) {
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    TempCwd dir;
    // At most ten seconds, should the signal never reach it.
    PipeSession s(dir.path(), {}, {}, "!trap 'echo passed >got.txt; exit 0' TERM HUP; i=0; "
                  "while [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\rQ\r");
    ASSERT_TRUE(s.wait_for("done\r\n")) << s.screen();
    std::this_thread::sleep_for(300ms);  // the command has started
    auto start = clock::now();
    s.signal(sig);
    EXPECT_EQ(s.wait_exit(5s), 128 + sig);
    EXPECT_LT(clock::now() - start, 1500ms);
    EXPECT_EQ(read_file("got.txt"), "passed\n");
  }
}

TEST(SafeExit, ASecondSignalDoesNotCutThePowerOffShort) {
  // Two signals a millisecond apart in the middle of W, in real time: the
  // first starts the exit at the next address, the second comes while the
  // byte under way is still pulsed and lets the power-off finish.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    TempCwd dir;
    write_file("img.bin", image_bytes(0x8000));
    PtySession s(dir.path(), {"img.bin", "0", "256"}, {sim_env(",time=real"), "ZEK_TRACE=trace.txt"});
    ASSERT_TRUE(s.wait_for("v)=")) << s.screen();
    s.send("W\r");
    ASSERT_TRUE(s.wait_for("\r000040", 30s)) << s.screen();
    s.signal(SIGTERM);
    std::this_thread::sleep_for(1ms);
    s.signal(SIGTERM);
    EXPECT_EQ(s.wait_exit(10s), 128 + SIGTERM);
    EXPECT_TRUE(terminal_restored(s.local_flags()));
    Bytes sent = trace_bytes();
    const Bytes vpp_down = {0x8C, 0x8A, 0x8E};
    auto last_down = std::find_end(sent.begin(), sent.end(), vpp_down.begin(), vpp_down.end());
    auto last_pulse = std::find(sent.rbegin(), sent.rend(), pulse_on_27256).base();
    EXPECT_TRUE(last_down != sent.end() && last_down > last_pulse) << tail_of(sent);
    EXPECT_TRUE(off_after_last_reset(sent)) << tail_of(sent);
  }
}

TEST(SafeExit, ASignalAsALineIsTakenEndsTheProgramAtOnce) {
  // The signal comes while the program takes the keys of a line: between a
  // poll that saw them and their read, or just before the wait for more.
  // Its handler gives the terminal its line mode back, so a read begun after
  // it would wait for a whole line.
  std::mt19937 delays(13);
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    TempCwd dir;
    PtySession s(dir.path(), {}, {"ZEK_SIM=chip=2764"});
    ASSERT_TRUE(s.wait_for("v)=")) << s.screen();
    s.send("D");
    ASSERT_TRUE(s.wait_for(":000000,000000=")) << s.screen();
    std::this_thread::sleep_for(5ms);
    s.send("0,F\r");
    std::this_thread::sleep_for(std::chrono::microseconds(delays() % 300));
    s.signal(SIGTERM);
    ASSERT_EQ(s.wait_exit(2s), 128 + SIGTERM) << s.screen();
  }
}

TEST(SafeExit, AnErrorAtStartUpRestoresTheTerminalAndTouchesNoBoard) {
  TempCwd dir;
  PtySession s(dir.path(), {"/LPT2"}, {"ZEK_TRACE=trace.txt"});
  ASSERT_TRUE(s.wait_for("Err:ﾌﾟﾘﾝﾀ ﾎﾟｰﾄが使えません｡")) << s.screen();
  EXPECT_EQ(s.wait_exit(), 1);
  EXPECT_TRUE(terminal_restored(s.local_flags()));
  EXPECT_EQ(read_file("trace.txt"), "");
}

// The board stops answering after N commands (start-up's check and reset
// are the first 101): each command ends within a few seconds at the first
// wait given up, says so, still sends the power-off and fails the script.
TEST(LostBoard, EachCommandEndsWithinSecondsAndTheChipKeepsWhatWasWritten) {
  struct Case {
    const char* keys;
    uint32_t drop;
    const char* what;
  };
  const Case cases[] = {
      {"W\r", 101, "W: the power-up's reset"},
      {"W\r", 130, "W: the power-up's last settle"},
      {"W\r", 60000, "W: a pulse"},
      {"Y\r", 400, "Y: the power-off after the loop"},
      {"V\r", 2000, "V: the power-off"},
      {"Z\r", 120, "Z: the power-up"},
      {"*16T1000\r\x1b", 110, "the test mode's timer loop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempCwd dir;
    const std::string image = image_bytes(0x1000);
    write_file("img.bin", image);
    int code = -1;
    auto start = clock::now();
    std::string out = run_piped(dir.path(), {"img.bin", "0", "256"}, c.keys, &code,
                                {sim_env(",board=drop:" + std::to_string(c.drop)), "ZEK_TRACE=trace.txt"});
    EXPECT_LT(clock::now() - start, 5s);
    EXPECT_EQ(code, 2) << out;
    EXPECT_NE(out.find("\r\nErr:ﾎﾞｰﾄﾞのﾀｲﾏｰが終わりません｡\r\nErr:ﾎﾞｰﾄﾞが応答しません｡\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("# NG."), std::string::npos) << out;
    Bytes sent = trace_bytes();
    EXPECT_TRUE(off_after_last_reset(sent)) << tail_of(sent);
    EXPECT_EQ(sent.back(), 0xE0) << tail_of(sent);
    if (c.keys[0] == 'W') {
      // The Vpp lines went down after the last pulse, and what was written
      // before the board stopped is in the chip.
      const Bytes vpp_down = {0x8C, 0x8A, 0x8E};
      auto last_down = std::find_end(sent.begin(), sent.end(), vpp_down.begin(), vpp_down.end());
      auto last_pulse = std::find(sent.rbegin(), sent.rend(), pulse_on_27256).base();
      EXPECT_TRUE(last_down != sent.end() && last_down >= last_pulse) << tail_of(sent);
      uint32_t done = last_progress(out);
      std::string chip = read_file("chip.bin");
      EXPECT_TRUE(chip.substr(0, done) == image.substr(0, done)) << done;
    }
  }
}

}  // namespace
}  // namespace zek::test
