// The two renderings of what the board and the ROM loops report: the
// dialogue's console lines, and the one-shot commands' error lines, over the
// same reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "platform/console/console.h"
#include "platform/console/console_device.h"
#include "platform/console/text.h"
#include "platform/lang/language.h"
#include "shell/dialogue_report.h"
#include "shell/oneshot/progress.h"

namespace zek {
namespace {

// A verify that meets one differing byte, then loses the board; a key
// would be asked for once an address.
void lost_verify(RomReport& r) {
  r.loop_started(0, 0x1FFF);
  r.progress(0);
  r.mismatch(0x10, 0x5A, 0xFF);
  r.progress(0x1000);
  r.board_lost();
}

// A write that stops at a byte needing an erase, and one that is done.
void writes(RomReport& r) {
  r.loop_started(0x100, 0x1FF);
  r.progress(0x100);
  r.progress_end(0x120);
  r.needs_erase();
  r.loop_started(0, 0xFF);
  r.progress(0);
  r.progress_end(0xFF);
  r.written(3);
}

// A start-up on a port that answers nothing, and a timer that never ends.
void lost_board(BoardReport& r, const Board& b) {
  r.port_chosen(b);
  r.checked(1, false);
  r.timer_given_up();
}

std::string shown(ScriptDevice& dev) { return cp932_to_utf8(dev.take_output()).value_or("<not CP932>"); }

std::vector<std::string> in_utf8(std::vector<std::string> lines) {
  for (std::string& line : lines) line = cp932_to_utf8(line).value_or("<not CP932>");
  return lines;
}

TEST(ReportRendering, TheDialogueShowsItsOwnLines) {
  set_language(Language::japanese);
  ScriptDevice dev;
  Console con(dev);
  DialogueRomReport rom(con, false);
  lost_verify(rom);
  // The error begins a line of its own after the address shown.
  EXPECT_EQ(shown(dev), "\r000000\r000010:5A => FF\r\n\r001000\r\nErr:ﾎﾞｰﾄﾞが応答しません｡\r\n");
  writes(rom);
  EXPECT_EQ(shown(dev), "\r000100\r000120 - no erase. \r000000\r0000FF (max 3 pulse) ");
  EXPECT_FALSE(rom.stop_wanted()) << "no key was typed";

  Board b;
  b.host_kind = HostKind::dosv;
  b.port_data = 0x378;
  b.port_status = 0x379;
  b.port_ctrl = 0x37A;
  b.simulated = true;
  DialogueBoardReport board(con);
  lost_board(board, b);
  EXPECT_EQ(shown(dev),
            "  DOS/V LPT1   Port address : data:0378 status:0379 ctrl:037A\r\n"
            "  ｼﾐｭﾚｰｼｮﾝ: PCもﾎﾞｰﾄﾞも模擬です (ZEK_MACHINE=sim)\r\n"
            "Err:回路がつながっていません｡\r\n"
            "STB-BUSY loop = 1\r\n"
            "\r\nErr:ﾎﾞｰﾄﾞのﾀｲﾏｰが終わりません｡\r\n");
  board.port_refused(PortRefusal::bad_lpt);
  EXPECT_EQ(shown(dev), "Err:ﾌﾟﾘﾝﾀ ﾎﾟｰﾄ指定番号(LPT1～3)が間違っています｡\r\n");

  // After the timer's error line, which ends its line, no empty one.
  rom.loop_started(0, 0xFF);
  rom.progress(0x40);
  board.timer_given_up();
  rom.board_lost();
  EXPECT_EQ(shown(dev), "\r000040\r\nErr:ﾎﾞｰﾄﾞのﾀｲﾏｰが終わりません｡\r\nErr:ﾎﾞｰﾄﾞが応答しません｡\r\n");
}

TEST(ReportRendering, TheOneShotKeepsTheErrorsForItsSummary) {
  for (Language language : {Language::japanese, Language::english}) {
    set_language(language);
    const bool ja = language == Language::japanese;
    ProgressBar bar(false);
    OneShotReport report(bar);
    lost_verify(report);
    writes(report);
    EXPECT_FALSE(report.stop_wanted());
    EXPECT_EQ(in_utf8(report.take_errors()),
              std::vector<std::string>{ja ? "Err:ﾎﾞｰﾄﾞが応答しません｡" : "Err:The board does not answer."});
    Board b;
    lost_board(report, b);
    report.port_refused(PortRefusal::no_lpt);
    const std::vector<std::string> lines = in_utf8(report.take_errors());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], ja ? "Err:回路がつながっていません｡" : "Err:No board answers on the port.");
    EXPECT_EQ(lines[1], ja ? "Err:ﾎﾞｰﾄﾞのﾀｲﾏｰが終わりません｡" : "Err:The board's timer does not run out.");
    EXPECT_EQ(lines[2], ja ? "Err:ﾌﾟﾘﾝﾀ ﾎﾟｰﾄが使えません｡" : "Err:The printer port cannot be used.");
    EXPECT_TRUE(report.take_errors().empty()) << "taken once";
  }
  set_language(Language::japanese);
}

}  // namespace
}  // namespace zek
