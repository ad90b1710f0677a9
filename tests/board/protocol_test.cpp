/*
 * Pins down the byte protocol between the host and the board: which command bytes each operation
 * strobes out, what state they leave in the simulated board, and how waits, reads and the trace
 * behave. A test drives a Rig, then looks at the bytes the board latched, its state, the port
 * access count or the console. latched() empties the record as it returns it, so a test that calls
 * it twice sees just the bytes in between. Waits are checked on two clocks: the simulated one for
 * runs that end, the real one for a timer that never does.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "board/protocol.h"
#include "board/rig.h"
#include "support/temp_dir.h"

namespace zek {
namespace {

using test::Rig;
using Bytes = std::vector<uint8_t>;

// The four timer-select commands and the start of one run with code k.
Bytes timer_run(unsigned k) {
  Bytes bytes;
  // Each select command carries one bit of k, lowest first: A8 or A9 for bit 0, up to AE or AF for
  // bit 3. Code 1 gives A9 AA AC AE and then 60, which starts the run; code 13 gives A9 AA AD AF
  // 60.
  for (unsigned bit = 0; bit < 4; ++bit) bytes.push_back(static_cast<uint8_t>(0xA8 + 2 * bit + ((k >> bit) & 1)));
  bytes.push_back(0x60);
  return bytes;
}

// Strings several runs together. The four selects are repeated for every run even when the code
// stays the same, so runs({15, 15, 15, 13}) is 20 bytes.
Bytes runs(std::initializer_list<unsigned> codes) {
  Bytes bytes;
  for (unsigned k : codes) {
    Bytes run = timer_run(k);
    bytes.insert(bytes.end(), run.begin(), run.end());
  }
  return bytes;
}

struct CommandCase {
  const char* what;
  std::function<void(Board&)> op;
  Bytes bytes;
};

TEST(BoardProtocol, CommandBytesOfEachOperation) {
  // 0x3FF is the longest stretch of single steps: 20 30 clears the counter and 1023 times 40
  // counts up. One address further, 0x400, a single 50 does the work.
  Bytes set_3ff = {0x20, 0x30};
  set_3ff.insert(set_3ff.end(), 1023, 0x40);
  // Values travel in pieces. A5 goes out as its low half 05 and then its high half 1A; level 2
  // goes out as A0 (bit 0 clear) and A3 (bit 1 set) before 81 switches the supply on. Waits are
  // rounded up to what the timer can run: 99 us takes two 50 us runs, 120 us takes 100 and 50, and
  // zero or a negative time still takes one run of the shortest length.
  const CommandCase cases[] = {
      {"write_data A5", [](Board& b) { board_write_data(b, 0xA5); }, {0x05, 0x1A}},
      {"reset_all", [](Board& b) { board_reset_all(b); }, {0xE0}},
      {"clear_address", [](Board& b) { board_clear_address(b); }, {0x20, 0x30}},
      {"next_address", [](Board& b) { board_next_address(b); }, {0x40}},
      {"set_address 0", [](Board& b) { board_set_address(b, 0); }, {0x20, 0x30}},
      {"set_address 400", [](Board& b) { board_set_address(b, 0x400); }, {0x20, 0x30, 0x50}},
      {"set_address 3FF", [](Board& b) { board_set_address(b, 0x3FF); }, set_3ff},
      {"select_vcc 2", [](Board& b) { board_select_vcc(b, 2); }, {0xA0, 0xA3, 0x81}},
      {"select_vpp 3", [](Board& b) { board_select_vpp(b, 3); }, {0xA5, 0xA7, 0x83}},
      {"command keeps the low 8 bits", [](Board& b) { board_command(b, 0x1E0); }, {0xE0}},
      {"wait_us 100", [](Board& b) { board_wait_us(b, 100); }, {0xA9, 0xAA, 0xAC, 0xAE, 0x60}},
      {"wait_us 0", [](Board& b) { board_wait_us(b, 0); }, runs({0})},
      {"wait_us -5", [](Board& b) { board_wait_us(b, -5); }, runs({0})},
      {"wait_us min", [](Board& b) { board_wait_us(b, INT32_MIN); }, runs({0})},
      {"wait_us 99", [](Board& b) { board_wait_us(b, 99); }, runs({0, 0})},
      {"wait_us 120", [](Board& b) { board_wait_us(b, 120); }, runs({1, 0})},
      {"wait_us 500000", [](Board& b) { board_wait_us(b, 500000); }, runs({15, 14})},
      {"wait_us 1000000", [](Board& b) { board_wait_us(b, 1000000); }, runs({15, 15, 15, 13})},
  };
  // The Rig turns an unrecognised host into the card, so host=unknown covers the card's way of
  // strobing.
  for (const char* host : {"", "host=pc98", "host=unknown"}) {
    for (const CommandCase& c : cases) {
      Rig rig(host);
      c.op(rig.b);
      EXPECT_EQ(rig.latched(), c.bytes) << c.what << " on " << host;
    }
  }
}

TEST(BoardProtocol, OperationsLeaveTheBoardInTheirState) {
  Rig rig;
  board_write_data(rig.b, 0xA5);
  // All twenty address bits set, so the single step further down has to wrap to 0.
  board_set_address(rig.b, 0xFFFFF);
  board_select_vcc(rig.b, 2);
  board_select_vpp(rig.b, 1);
  const sim::BoardState& s = rig.pc.board().state();
  EXPECT_EQ(s.latch, 0xA5);
  EXPECT_EQ(s.address, 0xFFFFFu);
  EXPECT_TRUE(s.vcc_on());
  EXPECT_EQ(s.vcc_level_mv(), 6250);
  EXPECT_TRUE(s.vpp_on());
  EXPECT_EQ(s.vpp_level_mv(), 13000);
  board_next_address(rig.b);
  EXPECT_EQ(rig.pc.board().state().address, 0u);  // the counter is 20 bits wide
  board_reset_all(rig.b);
  EXPECT_FALSE(rig.pc.board().state().vcc_on());
  EXPECT_FALSE(rig.pc.board().state().vpp_on());
}

TEST(BoardProtocol, WaitRunsTheTimerForTheRequestedTime) {
  struct Case {
    int32_t us;
    std::vector<uint32_t> runs_us;
  };
  const Case cases[] = {
      {0, {50}},          {60, {50, 50}},     {120, {100, 50}},
      {1000, {1000}},     {10000, {10000}},   {500000, {300000, 200000}},
      {1000000, {300000, 300000, 300000, 100000}},
  };
  for (const Case& c : cases) {
    Rig rig;
    uint64_t before = rig.pc.clock().now();
    board_wait_us(rig.b, c.us);
    EXPECT_EQ(rig.pc.board().timer_runs_us, c.runs_us) << c.us;
    uint64_t waited_ns = rig.pc.clock().now() - before;
    uint64_t wanted_ns = 0;
    for (uint32_t us : c.runs_us) wanted_ns += uint64_t{us} * 1000;
    // A lower bound in simulated nanoseconds: the 60 us case runs twice 50 us and must take at
    // least 100000 ns.
    EXPECT_GE(waited_ns, wanted_ns) << c.us;
    EXPECT_EQ(rig.pc.board().data_lines(), 0x80);  // the timer selection stays on the lines
  }
}

TEST(BoardProtocol, WaitOnATimerThatNeverEndsGivesUp) {
  Rig rig("board=no-timer");
  // Measured on the real clock, as giving up is; the test therefore lasts at least
  // timer_overrun_limit_ms.
  auto start = std::chrono::steady_clock::now();
  // 150 us would need a 100 us and a 50 us run. The second must not start once the first is given
  // up.
  board_wait_us(rig.b, 150);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(rig.screen(), "\r\nErr:ﾎﾞｰﾄﾞのﾀｲﾏｰが終わりません｡\r\n");
  EXPECT_EQ(rig.pc.board().timer_runs_us, std::vector<uint32_t>{100});  // the first run, then no more
  EXPECT_GE(took, std::chrono::milliseconds(timer_overrun_limit_ms));
  EXPECT_LT(took, std::chrono::milliseconds(timer_overrun_limit_ms + 2000));
}

TEST(BoardProtocol, AGivenUpWaitMarksTheBoardAndTheSwitchOffStillGoesOut) {
  using clock = std::chrono::steady_clock;
  // An answering board: the wait runs its time, and the switch-off drops Vpp,
  // times the drop with the board's timer and resets.
  Rig ok;
  EXPECT_EQ(board_wait_us(ok.b, 50), TimerWait::ran);
  board_select_vpp(ok.b, 0);
  ok.latched();
  board_switch_off(ok.b);
  // The order matters: 82 takes Vpp off, a 100 us timer run lets it fall, and only then does E0
  // reset the board.
  EXPECT_EQ(ok.latched(), (Bytes{0x82, 0xA9, 0xAA, 0xAC, 0xAE, 0x60, 0xE0}));
  EXPECT_FALSE(ok.b.not_answering);

  // A board whose timer never ends: the wait is given up and marks the board;
  // from then on the settles are timed by the host's clock, no run started.
  Rig lost("board=no-timer");
  // Shortens the limit for this board, which keeps the given-up wait brief.
  lost.b.overrun_limit_ms = 20;
  // One second needs four runs, the first of 300000 us.
  EXPECT_EQ(board_wait_us(lost.b, 1000000), TimerWait::given_up);
  EXPECT_TRUE(lost.b.not_answering);
  EXPECT_EQ(lost.pc.board().timer_runs_us, std::vector<uint32_t>{300000});  // the first run, no more
  lost.latched();
  auto start = clock::now();
  board_settle_us(lost.b, 30000);
  EXPECT_GE(clock::now() - start, std::chrono::milliseconds(30));
  board_switch_off(lost.b);
  // The same switch-off as on the answering board, less the five timer bytes.
  EXPECT_EQ(lost.latched(), (Bytes{0x82, 0xE0}));
  EXPECT_EQ(lost.screen(), "\r\nErr:ﾎﾞｰﾄﾞのﾀｲﾏｰが終わりません｡\r\n");
  show_board_lost(lost.con);
  EXPECT_EQ(lost.screen(), "Err:ﾎﾞｰﾄﾞが応答しません｡\r\n");

  // A settle whose own run is given up is not made longer on the host's clock.
  Rig first("board=no-timer");
  first.b.overrun_limit_ms = 20;
  start = clock::now();
  board_settle_us(first.b, 200000);
  EXPECT_TRUE(first.b.not_answering);
  // The bound is 370 ms. A settle that waited its 200 ms for the timer and then the same again on
  // the host's clock would take at least 400 ms and fail here.
  EXPECT_LT(clock::now() - start, std::chrono::milliseconds(200 + 20 + 150));
}

TEST(BoardProtocol, SwitchedOnFollowsTheLinesSinceTheLastReset) {
  struct Case {
    Bytes bytes;
    bool on;
  };
  // 81 and 9F switch on the first and the last of the sixteen lines; an even byte in that range
  // switches one off. The flag is set by any on byte and cleared by the reset E0, not by off
  // bytes: after 91 90 it stays set although that line is off again. The selects A1 A3 and the
  // other commands leave it alone.
  const Case cases[] = {
      {{0x81}, true},         {{0x9F}, true},         {{0x91, 0x90}, true},  // an off byte may leave others on
      {{0x83, 0xE0}, false},  {{0xE0, 0x8F}, true},   {{0x80, 0x82}, false},
      {{0xA1, 0xA3}, false},  {{0x60, 0x20, 0x1F}, false},
  };
  for (const Case& c : cases) {
    Rig rig;
    for (uint8_t byte : c.bytes) board_command(rig.b, byte);
    EXPECT_EQ(rig.b.switched_on, c.on) << testing::PrintToString(c.bytes);
  }
  // Without a host kind nothing reaches the board, so nothing is on.
  Rig none;
  none.b.host_kind = HostKind::unknown;
  board_command(none.b, 0x81);
  EXPECT_FALSE(none.b.switched_on);
}

TEST(BoardProtocol, ReadDataTakesBitSevenFirstAndInvertsTheStatus) {
  struct Socket final : sim::SocketDevice {
    // 0x1D changes under either mistake: read in the wrong bit order it would be B8, and without
    // the inversion E2. The 00 and FF results elsewhere in this test could not show a wrong order.
    uint8_t data_pins(const sim::BoardState&, uint64_t) override { return 0x1D; }
    void command_done(uint8_t, const sim::BoardState&, uint64_t) override {}
  } socket;
  for (const char* host : {"", "host=pc98", "host=unknown"}) {
    Rig rig(host);
    EXPECT_EQ(board_read_data(rig.b), 0xFF) << "an empty socket on " << host;
    rig.pc.board().plug(&socket);
    EXPECT_EQ(board_read_data(rig.b), 0x1D) << host;
    EXPECT_EQ(rig.pc.board().data_lines(), 0x00);
    EXPECT_TRUE(rig.latched().empty());  // selections are never strobed
  }
  // With the status line stuck, all eight bits read alike. Stuck clear gives FF, the same as an
  // empty socket, so a read cannot tell the two apart.
  Rig set("board=stuck-set");
  EXPECT_EQ(board_read_data(set.b), 0x00);
  Rig clear("board=stuck-clear");
  EXPECT_EQ(board_read_data(clear.b), 0xFF);
}

TEST(BoardProtocol, StrobeIsTheOnlyPartWithInterruptsMasked) {
  Rig rig;
  board_command(rig.b, 0x40);
  // Two edges, as the strobe goes on and off once per command.
  EXPECT_EQ(rig.pc.strobe_edges_masked(), 2u);
  EXPECT_EQ(rig.pc.strobe_edges_unmasked(), 0u);
  // Per command: data write, three settles of strobe_loops reads, and the
  // DOS/V strobe's read-modify-write at each edge.
  EXPECT_EQ(rig.pc.port_accesses(), 1u + 3 * 2 + 2 * 2);
}

TEST(BoardProtocol, DosvStrobeKeepsTheOtherControlBits) {
  Rig rig;
  rig.pc.out(0x37A, 0x0C | 0x02);
  board_command(rig.b, 0x40);
  // Bit 0 is the strobe and must be off again, while the bits of 0E set beforehand survive. The
  // mask leaves the top two bits out of the comparison.
  EXPECT_EQ(rig.pc.in(0x37A) & 0x3F, 0x0E);
  EXPECT_EQ(rig.latched(), Bytes{0x40});
}

TEST(BoardProtocol, WithoutHostKindNothingIsStrobed) {
  Rig rig;
  rig.b.host_kind = HostKind::unknown;
  uint64_t before = rig.pc.port_accesses();
  EXPECT_EQ(board_read_data(rig.b), 0);
  EXPECT_EQ(rig.pc.port_accesses(), before);  // not a single access
  board_command(rig.b, 0x40);
  EXPECT_EQ(rig.pc.port_accesses() - before, 1u + 2 * 2);  // the byte and the settles outside the pulse
  board_write_data(rig.b, 0xA5);
  EXPECT_EQ(rig.pc.board().data_lines(), 0x1A);  // the data port is still written
  board_select_vcc(rig.b, 3);
  // Must return although no timer run can be started.
  board_wait_us(rig.b, 300000);
  EXPECT_TRUE(rig.latched().empty());
  EXPECT_TRUE(rig.pc.board().timer_runs_us.empty());
  EXPECT_EQ(rig.pc.board().state().vcc_on(), false);
  EXPECT_EQ(rig.pc.strobe_edges_masked() + rig.pc.strobe_edges_unmasked(), 0u);
}

TEST(BoardProtocol, IoSettleReadsTheStatusPortCountTimes) {
  Rig rig;
  // Zero and negative counts read nothing.
  for (int16_t count : {0, -3, 1, 7}) {
    uint64_t before = rig.pc.port_accesses();
    io_settle(rig.b, count);
    EXPECT_EQ(rig.pc.port_accesses() - before, static_cast<uint64_t>(count > 0 ? count : 0));
  }
}

TEST(BoardTrace, WritesEachStrobedByteAsAHexLine) {
  test::TempCwd cwd;
  Rig rig;
  std::string error;
  ASSERT_TRUE(rig.b.trace.open("trace.txt", error)) << error;
  board_write_data(rig.b, 0xA5);
  board_select_vpp(rig.b, 0);
  rig.b.host_kind = HostKind::unknown;
  board_command(rig.b, 0x40);  // not strobed: not traced
  rig.b.trace.flush();
  // A5 gives 05 and 1A, Vpp level 0 gives A4, A6 and 83; the 40 is missing.
  EXPECT_EQ(test::read_file("trace.txt"), "05\n1A\nA4\nA6\n83\n");

  // Enough bytes to fill the buffer several times over, all in order.
  rig.b.host_kind = HostKind::dosv;
  for (int i = 0; i < 20000; ++i) board_command(rig.b, static_cast<uint16_t>(i));
  // Closing writes out what is still buffered, so it has to come before the file is read.
  rig.b.trace.close();
  std::string text = test::read_file("trace.txt");
  ASSERT_EQ(text.size(), (5 + 20000) * 3u);
  // A trace line is three characters, and the five earlier lines take 15. Command 0x1FF is traced
  // as FF because just the low byte is strobed.
  EXPECT_EQ(text.substr(15 + 3 * 0x1FF, 3), "FF\n");
  EXPECT_EQ(text.substr(15 + 3 * 19999, 3), "1F\n");  // 19999 = 0x4E1F
}

TEST(BoardTrace, UnopenablePathIsRefused) {
  Board b;
  std::string error;
  EXPECT_FALSE(b.trace.open("/nonexistent-dir/trace.txt", error));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_FALSE(b.trace.active());
}

}  // namespace
}  // namespace zek
