// The board's start-up lines from the built program, under each simulated host.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/pty_session.h"
#include "support/temp_dir.h"

namespace zek {
namespace {

// The console output of one run and its exit code.
struct ZekRun {
  std::string out;
  int code = -1;
};

// Runs the program in the current directory with the settings given, its
// console UTF-8 and standard input empty.
ZekRun run_zek(const std::vector<std::string>& env, const std::vector<std::string>& args) {
  std::vector<std::string> vars = {"ZEK_CONSOLE=utf-8"};
  vars.insert(vars.end(), env.begin(), env.end());
  ZekRun run;
  // The program runs in the caller's current directory, so a test must create its TempCwd first;
  // zek.CFG is then read from there and a relative trace path lands there.
  run.out = test::run_piped(std::filesystem::current_path().string(), args, "", &run.code, vars);
  return run;
}

// What start-up prints after the "  file:" line and the memory size line.
std::string board_lines(const std::string& out) {
  // Without a "  file:" line the whole output is returned, so a mismatch shows everything that was
  // printed.
  size_t at = out.find("  file:");
  if (at == std::string::npos) return out;
  at = out.find("\r\n", at) + 2;
  // The memory size line is skipped only if it is there; 14 is the length of the text compared.
  if (out.compare(at, 14, "  Memory size ") == 0) at = out.find("\r\n", at) + 2;
  return out.substr(at);
}

constexpr const char* sim_line = "  ｼﾐｭﾚｰｼｮﾝ: PCもﾎﾞｰﾄﾞも模擬です (ZEK_MACHINE=sim)\r\n";
// The end of the output in a run that gets through start-up: standard input is empty, so the
// program stops at its first question with code 0.
constexpr const char* prompt = "27256 (12.5v)=";
// Comes between the simulation line and the loop figure. A failed check does not end the program,
// which goes on to the prompt and returns 0.
constexpr const char* no_board = "Err:回路がつながっていません｡\r\n";

struct StartCase {
  std::vector<std::string> env;
  std::vector<std::string> args;
  std::string lines;  // from the port line on
  int code;
};

TEST(BoardStartUp, LinesUnderEachSimulatedHost) {
  const std::string dosv = "  DOS/V LPT1   Port address : data:0378 status:0379 ctrl:037A\r\n";
  const std::string pc98 = "  PC-9801   Port address : data:0040 status:0042 ctrl:0046\r\n";
  const std::string card = "  Home made I/O   Port address : data:01D0 status:01D0 ctrl:01D2\r\n";
  // The figure 2 is the simulated board's default lag; the lag=5 row shows 5 instead.
  const std::string good = std::string(sim_line) + "STB-BUSY loop = 2\r\n" + prompt;
  // The rows differ in where the board is plugged in and where the program looks for it. With
  // port=card and no switch the program drives LPT1, finds nothing there and reports a failed
  // check; with /p it finds the board. An unknown host or an unusable port, by contrast, ends
  // start-up with code 1 before the simulation line.
  const StartCase cases[] = {
      {{}, {}, dosv + good, 0},
      {{"ZEK_SIM=host=dosv,lpt=378,278,port=lpt2"}, {"/LPT2"},
       "  DOS/V LPT2   Port address : data:0278 status:0279 ctrl:027A\r\n" + good, 0},
      {{"ZEK_SIM=lpt=278"}, {}, "  DOS/V LPT1   Port address : data:0278 status:0279 ctrl:027A\r\n" + good, 0},
      {{"ZEK_SIM=host=pc98"}, {}, pc98 + good, 0},
      {{"ZEK_SIM=host=pc98"}, {"/LPT2"}, pc98 + good, 0},
      {{"ZEK_SIM=host=unknown"}, {"/P"}, card + good, 0},
      {{"ZEK_SIM=port=card"}, {"/p"}, card + good, 0},
      {{"ZEK_SIM=lag=5"}, {}, dosv + sim_line + "STB-BUSY loop = 5\r\n" + prompt, 0},
      {{"ZEK_SIM=board=absent"}, {}, dosv + sim_line + no_board + "STB-BUSY loop = 1\r\n" + prompt, 0},
      {{"ZEK_SIM=board=stuck-set"}, {}, dosv + sim_line + no_board + "STB-BUSY loop = 1\r\n" + prompt, 0},
      {{"ZEK_SIM=port=card"}, {}, dosv + sim_line + no_board + "STB-BUSY loop = 1\r\n" + prompt, 0},
      {{"ZEK_SIM=host=unknown"}, {}, "Err:使用機種が不明です｡\r\n", 1},
      {{"ZEK_SIM=com1=0"}, {}, "Err:使用機種が不明です｡\r\n", 1},
      {{}, {"/LPT3"}, "Err:ﾌﾟﾘﾝﾀ ﾎﾟｰﾄが使えません｡\r\n", 1},
  };
  for (const StartCase& c : cases) {
    // A new directory for each row, so no file from an earlier run is picked up.
    test::TempCwd cwd;
    ZekRun run = run_zek(c.env, c.args);
    std::string what = (c.env.empty() ? "" : c.env[0]) + " " + (c.args.empty() ? "" : c.args[0]);
    EXPECT_EQ(board_lines(run.out), c.lines) << what;
    EXPECT_EQ(run.code, c.code) << what;
  }
}

TEST(BoardStartUp, ConfigurationLptOutOfRangeUnlessTheSwitchOverrides) {
  test::TempCwd cwd;
  // The number in the file counts from 0, unlike the switch: LPT 3 is out of range here, while
  // /LPT3 is a valid number whose port is missing and gets the other message.
  test::write_file("zek.CFG", "ZEK configuration data 98-05-16\nLPT 3\n");
  ZekRun run = run_zek({}, {});
  EXPECT_EQ(board_lines(run.out), "Err:ﾌﾟﾘﾝﾀ ﾎﾟｰﾄ指定番号(LPT1～3)が間違っています｡\r\n");
  EXPECT_EQ(run.code, 1);
  // The same file is still in place; the switch wins over it.
  ZekRun overridden = run_zek({}, {"/LPT1"});
  EXPECT_EQ(overridden.code, 0);
  EXPECT_NE(overridden.out.find("  DOS/V LPT1   Port address"), std::string::npos);
  // A PC-9801 has one fixed set of addresses, so the number that stops a DOS/V host does no harm.
  ZekRun pc98 = run_zek({"ZEK_SIM=host=pc98"}, {});
  EXPECT_EQ(pc98.code, 0);
  EXPECT_NE(pc98.out.find("  PC-9801   Port address"), std::string::npos);
}

TEST(BoardStartUp, SettingsThatAreNotUnderstoodEndStartUp) {
  // The messages are compared in full, including the list of keys and the accepted values, so
  // adding a setting or a board state means changing the text here too. Each of these errors takes
  // the place of the port line and gives code 1.
  const StartCase cases[] = {
      {{"ZEK_SIM=host=dosv,colour=red"}, {},
       "Err:ZEK_SIM: unknown setting 'colour' (keys: host, lpt, com1, port, board, lag, time, chip, image, seed, weak, dead, pin)\r\n", 1},
      {{"ZEK_SIM=board=broken"}, {},
       "Err:ZEK_SIM: board=broken not understood: expected ok, absent, stuck-set, stuck-clear, no-off, no-timer or "
       "drop:N (N commands carried out, then no answer)\r\n",
       1},
      {{"ZEK_SIM=board=drop:x"}, {},
       "Err:ZEK_SIM: board=drop:x not understood: expected drop: and a decimal count of commands (0 to 4294967295), as "
       "in board=drop:500\r\n",
       1},
      {{"ZEK_MACHINE=vax"}, {}, "Err:ZEK_MACHINE=vax not understood: expected sim, parport or ioport\r\n", 1},
      {{"ZEK_TRACE=/nonexistent-dir/trace"}, {},
       "Err:ZEK_TRACE=/nonexistent-dir/trace: No such file or directory\r\n", 1},
  };
  for (const StartCase& c : cases) {
    test::TempCwd cwd;
    ZekRun run = run_zek(c.env, c.args);
    EXPECT_EQ(board_lines(run.out), c.lines) << c.env[0];
    EXPECT_EQ(run.code, c.code) << c.env[0];
  }
}

TEST(BoardStartUp, TraceHoldsTheCheckTheResetAndTheResetAtTheEnd) {
  test::TempCwd cwd;
  ZekRun run = run_zek({"ZEK_TRACE=trace.txt"}, {});
  EXPECT_EQ(run.code, 0);
  std::string expected;
  // The check strobes F0 once per cycle, a hundred cycles in all.
  for (int i = 0; i < 100; ++i) expected += "F0\n";
  // One reset follows the check and the other comes as the program ends, 102 lines in total.
  expected += "E0\nE0\n";
  EXPECT_EQ(test::read_file("trace.txt"), expected);

  // Without a board nothing is strobed, not even at the end.
  ZekRun missing = run_zek({"ZEK_TRACE=trace.txt", "ZEK_SIM=board=absent"}, {});
  EXPECT_EQ(missing.code, 0);
  // The first run left its 102 lines in this same file, so an empty result also shows that opening
  // the trace discards the old contents.
  EXPECT_EQ(test::read_file("trace.txt"), "");
}

}  // namespace
}  // namespace zek
