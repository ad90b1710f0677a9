// The settings and utility commands through the command loop: X, T, A, ! and ?.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstring>
#include <string>

#include "platform/console/console_device.h"
#include "shell/buffer_zek.h"
#include "shell/menu.h"
#include "support/temp_dir.h"

namespace zek {
namespace {

using test::BufferZek;
using test::crlf;
using test::read_file;
using test::TempCwd;

// One pass of the loop on the keys: the screen after the prompt, "\n" for "\r\n".
std::string run(BufferZek& t, const std::string& keys) {
  std::string out;
  for (char c : t.run(keys))
    if (c != '\r') out += c;
  return out;
}

TEST(ChangeRomType, Names) {
  const std::string list =
      "X-change ROM type (32...801)\n"
      "     N32    N32A      32     32A      64     64A     128    128A\n"
      "     256     512     101     201     401     801\n"
      "X-change ROM type (32...801)=";
  struct Case {
    const char* line;
    const char* closing;  // after the echoed line
    uint16_t type_after;
  };
  const Case cases[] = {
      {"512\r", "", 9},        {"n32a\r", "", 1},        {"801\r", "", 13},
      {"27512\r", "????\n", 8}, {" 512\r", "????\n", 8}, {"\r", "", 8},
      {"\x1b", "", 8},
  };
  for (const Case& c : cases) {
    BufferZek t;
    std::string typed = c.line[0] == '\x1b' || c.line[0] == '\r' ? "" : std::string(c.line, std::strlen(c.line) - 1);
    EXPECT_EQ(run(t, std::string("X") + c.line), list + typed + "\n" + c.closing) << c.line;
    EXPECT_EQ(t.z.rom.current_rom_type, c.type_after) << c.line;
  }
}

TEST(PulseSettings, PulseWidthAndAddPulseOfTheCurrentTypeOnly) {
  struct Case {
    char key;
    const char* line;
    bool accepted;
    int value_after;
  };
  const Case cases[] = {
      {'T', "50", true, 50},     {'T', "50000", true, 50000}, {'T', "500us", true, 500}, {'T', "+700", true, 700},
      {'T', "49", false, 1000},  {'T', "50001", false, 1000}, {'T', "70000", false, 1000},
      {'T', "1F4", false, 1000},  // decimal: the F ends the number at 1
      {'T', "", true, 1000},     {'A', "0", true, 0},         {'A', "4", true, 4},       {'A', "+3", true, 3},
      {'A', "5", false, 1},      {'A', "-1", false, 1},       {'A', "many", true, 0},     {'A', "", true, 1},
  };
  for (const Case& c : cases) {
    BufferZek t;
    const char* head = c.key == 'T' ? "T-PGM pulse width\n50～50000uS : 27256 (1000uS)="
                                    : "A-PGM add pulse\n+0～+4 : 27256 (+1)=";
    EXPECT_EQ(run(t, std::string(1, c.key) + c.line + "\r"),
              std::string(head) + c.line + "\n" + (c.accepted ? "" : "????\n"))
        << c.key << c.line;
    const RomType& current = t.z.rom.current();
    EXPECT_EQ(c.key == 'T' ? int{current.tpw} : int{current.add}, c.value_after) << c.key << c.line;
    // The other types keep their own settings.
    EXPECT_EQ(t.z.rom.rom_types[9].tpw, 1000);
    EXPECT_EQ(t.z.rom.rom_types[9].add, 1);
  }
  BufferZek esc;
  run(esc, "T123\x1b");
  EXPECT_EQ(esc.z.rom.current().tpw, 1000);
}

TEST(ExecuteCommand, RunsTheLineThroughTheInterpreterAndGoesOn) {
  TempCwd dir;
  BufferZek t;
  t.z.shell.interpreter = InterpreterChoice{.comspec = nullptr, .shell = "/bin/sh"};
  EXPECT_EQ(run(t, "!echo made > out.txt\r"), "!-execute ｢command｣=echo made > out.txt\n");
  EXPECT_EQ(read_file("out.txt"), "made\n");
  // A failing command, an ESC and an interpreter that ends at once: the loop goes on quietly.
  EXPECT_EQ(run(t, "!exit 7\r"), "!-execute ｢command｣=exit 7\n");
  EXPECT_EQ(run(t, "!rm out.txt\x1b"), "!-execute ｢command｣=rm out.txt\n");
  EXPECT_EQ(read_file("out.txt"), "made\n");
  t.z.shell.interpreter = InterpreterChoice{.comspec = "/bin/true", .shell = nullptr};
  EXPECT_EQ(run(t, "!\r"), "!-execute ｢command｣=\n");
}

// In a script a line with a key the console refused is never acted on: the
// command ends with "????" before it sets, runs, checks or saves anything;
// an empty refused line does not quit.
TEST(TextParameters, ARefusedLineEndsTheCommandUnused) {
  TempCwd dir;
  const char* const lines[] = {"X512", "T700", "A3", "!echo ran > ran.txt", "Z", "QS", "Q"};
  for (const char* line : lines) {
    BufferZek t;
    t.dev.set_key_source(KeySource::script);
    t.z.shell.interpreter = InterpreterChoice{.comspec = nullptr, .shell = "/bin/sh"};
    std::string screen;
    ASSERT_NO_THROW(screen = run(t, std::string(line) + static_cast<char>(key_refused) + "\r")) << line;
    const std::string closing = std::string(line + 1) + "\a\n????\n";
    ASSERT_GE(screen.size(), closing.size()) << line;
    EXPECT_EQ(screen.substr(screen.size() - closing.size()), closing) << line;
    EXPECT_EQ(screen.find("Save CFG"), std::string::npos) << line;
    EXPECT_EQ(t.z.rom.current_rom_type, 8) << line;
    EXPECT_EQ(t.z.rom.current().tpw, 1000) << line;
    EXPECT_EQ(t.z.rom.current().add, 1) << line;
    EXPECT_EQ(read_file("ran.txt"), "") << line;
  }
}

TEST(ExecuteCommand, InterpreterChoice) {
  struct Case {
    InterpreterChoice choice;
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      {{.comspec = "/opt/cmd", .shell = "/bin/zsh"}, "/opt/cmd", "/bin/sh"},
      {{.comspec = nullptr, .shell = "/bin/zsh"}, "/bin/zsh", "/bin/sh"},
      {{.comspec = "", .shell = nullptr}, "/bin/sh", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(interpreter_path(c.choice, 0), c.first);
    EXPECT_EQ(interpreter_path(c.choice, 1), c.second);
  }
  // A COMSPEC that cannot be started falls back to /bin/sh.
  TempCwd dir;
  std::optional<int> status = run_interpreter({.comspec = "/nonexistent/cmd", .shell = nullptr}, "echo fell back > f.txt");
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_EQ(read_file("f.txt"), "fell back\n");
}

TEST(HardwareTest, EntersTheTestModeAndKeepsItsValuesBetweenVisits) {
  BufferZek t;
  std::string first = run(t, "*A1234\r\x1b");
  EXPECT_EQ(first.rfind("*-hardware test\n--- ﾃｽﾄﾓｰﾄﾞ ---\n", 0), 0u) << first;
  EXPECT_NE(first.find("* test mode=A:ｱﾄﾞﾚｽ出力 (000000)=1234\n* test mode=\n"), std::string::npos) << first;
  std::string again = run(t, "*A\x1b\x1b");
  EXPECT_NE(again.find("A:ｱﾄﾞﾚｽ出力 (001234)="), std::string::npos) << again;
}

TEST(ShowHelp, EveryRowWithItsDescriptionAtColumn40) {
  BufferZek t(DosConfig{.conv_paragraphs = test::conv_448k});
  t.z.board.host_kind = HostKind::dosv;
  t.z.board.port_data = 0x378;
  t.z.board.port_status = 0x379;
  t.z.board.port_ctrl = 0x37A;
  t.z.memory.dump_start = 0x100;
  t.z.memory.dump_end = 0x1FF;
  std::string screen = run(t, "?");
  const std::string expected =
      "?-Help\n"
      "    Quit (ret to MS-DOS)                MS-DOSに戻る\n"
      "    Byte swap                           ﾒﾓﾘｰ H/L ﾊﾞｲﾄ交換\n"
      "    Check memory                        ﾒﾓﾘｰﾁｪｯｸ  a1～a2  a3 (Sum)\n"
      "    Dump memory :000100,0001FF          ﾒﾓﾘｰﾀﾞﾝﾌﾟ a1～a2\n"
      "    Fill memory                         ﾃﾞｰﾀｰﾌｨﾙ  a1～a2←d\n"
      "    Move memory                         ﾒﾓﾘｰ移動  a1～a2→a3\n"
      "    Set memory :000000                  ﾃﾞｰﾀｰｾｯﾄ (｢.｣で終わる)\n"
      "    Put file  (name.typ start,end)      ﾌｧｲﾙ書き込み (ﾊﾞｲﾅﾘｰﾌｧｲﾙのみ)\n"
      "    Read file (name.typ bias,ROM)       ﾌｧｲﾙ読み込み (ﾊﾞｲﾅﾘｰ,HEX,SR)\n"
      "    Y-copy ROM :000000,000000           ROMﾃﾞｰﾀ読み出し (/0 偶数ｱﾄﾞﾚｽ)\n"
      "    Write ROM :000000,000000            ROMﾃﾞｰﾀ書き込み (/1 奇数ｱﾄﾞﾚｽ)\n"
      "    Verify ROM :000000,000000           ROMﾍﾞﾘﾌｧｲ\n"
      "    Z-check ROM                         ROM消去ﾁｪｯｸ\n"
      "    X-change ROM type (32...801)        ROMﾀｲﾌﾟ変更 (ｽﾍﾟｰｽｷｰでも可能)\n"
      "    T-PGM pulse width                   ﾗｲﾄﾊﾟﾙｽ幅(μS) (ROMﾀｲﾌﾟごと)\n"
      "    A-PGM add pulse                     追加書き込みﾊﾟﾙｽ倍数\n"
      "    !-execute ｢command｣                 MS-DOS ｢COMMAND.COM｣の実行\n"
      "    *-hardware test                     基板のﾃｽﾄ,調整\n"
      "    ?-Help                              この表示\n"
      "  Memory size : main:448k EMS:0k total:448k  (0-6FFFF-6FFFF)\n"
      "  DOS/V LPT1   Port address : data:0378 status:0379 ctrl:037A\n";
  EXPECT_EQ(screen, expected);
}

}  // namespace
}  // namespace zek
