#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/check.h"
#include "board/rig.h"

namespace zek {
namespace {

using test::Rig;

struct CheckCase {
  const char* settings;
  std::vector<uint16_t> lags;  // per strobe edge, taken in turn; empty: the settings' own
  int16_t loops;
  bool fails;
};

TEST(BoardCheck, FiguresAndFailures) {
  std::vector<uint16_t> total_399(200, 2);
  total_399[17] = 1;
  const CheckCase cases[] = {
      {"", {0}, 1, false},
      {"", {3, 5}, 4, false},  // total 800 over 200 edges
      {"", total_399, 1, false},
      {"", {2}, 2, false},  // total 400
      {"", {9999}, 9999, false},
      {"", {10000}, 1, true},  // the limit of counted reads is a failure
      {"", {3, 10000}, 1, true},
      {"host=pc98,lag=7", {}, 7, false},
      {"host=unknown,lag=1/2", {}, 1, false},  // the card
      {"board=stuck-set", {}, 1, true},
      {"board=stuck-clear", {}, 1, true},
      {"board=no-off", {}, 1, true},
      {"board=absent", {}, 1, true},
      {"host=pc98,board=absent", {}, 1, true},
      {"host=unknown,board=absent", {}, 1, true},
      {"lpt=378,278,port=lpt2", {}, 1, true},  // the board is on another port
  };
  for (const CheckCase& c : cases) {
    Rig rig(c.settings);
    if (!c.lags.empty()) rig.pc.board().lags = c.lags;
    HostKind kind = rig.b.host_kind;
    EXPECT_EQ(board_check(rig.b), c.loops) << c.settings;
    std::string error = c.fails ? "Err:回路がつながっていません｡\r\n" : "";
    EXPECT_EQ(rig.screen(), error + "STB-BUSY loop = " + std::to_string(c.loops) + "\r\n") << c.settings;
    EXPECT_EQ(rig.b.host_kind, c.fails ? HostKind::unknown : kind) << c.settings;
    EXPECT_EQ(rig.pc.strobe_edges_masked(), 0u) << "the check runs with interrupts enabled";
    if (!c.fails) {
      EXPECT_EQ(rig.latched(), std::vector<uint8_t>(100, 0xF0)) << c.settings;
      EXPECT_FALSE(rig.pc.board().strobe());
    }
  }
}

TEST(BoardCheck, NeverOffFailsInTheFirstCycleAfterTheLimit) {
  Rig rig("board=no-off,lag=0");
  board_check(rig.b);
  // Presence: 2 x (selection, 1000 settle, 1 read); strobe on (read-modify-
  // write), 1 read, 1000 settle; strobe off, 10000 counted reads, 1000 settle.
  EXPECT_EQ(rig.pc.port_accesses(), 2u * 1002 + (2 + 1 + 1000) + (2 + 10000 + 1000));
  EXPECT_EQ(rig.latched(), std::vector<uint8_t>{0xF0});
}

TEST(BoardCheck, MissingBoardCostsOnlyThePresenceTest) {
  Rig rig("board=absent");
  board_check(rig.b);
  EXPECT_EQ(rig.pc.port_accesses(), 2u * 1002);
  EXPECT_TRUE(rig.latched().empty());
}

}  // namespace
}  // namespace zek
