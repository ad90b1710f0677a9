// The simulated board and PC against the hardware they stand for.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "sim/board_model.h"
#include "sim/pc.h"

namespace zek::sim {
namespace {

struct Bench {
  Clock clock;
  Board board{clock};
  // One command as the host latches it.
  void command(uint8_t byte) {
    board.drive_data(byte);
    board.drive_strobe(true);
    board.drive_strobe(false);
  }
  bool status_for(uint8_t selection) {
    board.drive_data(selection);
    return board.read_status();
  }
};

TEST(SimBoard, LatchCounterSuppliesAndLines) {
  Bench t;
  t.command(0x05);
  t.command(0x1A);
  EXPECT_EQ(t.board.state().latch, 0xA5);
  t.command(0x0F);
  EXPECT_EQ(t.board.state().latch, 0xAF);  // each nibble on its own

  for (int i = 0; i < 3; ++i) t.command(0x50);
  t.command(0x40);
  EXPECT_EQ(t.board.state().address, 3u * 1024 + 1);
  t.command(0x20);
  t.command(0x40);  // held clear until 0x30
  EXPECT_EQ(t.board.state().address, 0u);
  t.command(0x30);
  t.command(0x40);
  EXPECT_EQ(t.board.state().address, 1u);

  // Each select bit on its own byte pair; the supplies switched apart from their levels.
  const struct {
    uint8_t a, b;
    uint16_t vcc_mv, vpp_mv;
  } levels[] = {
      {0xA0, 0xA2, 5000, 12500}, {0xA1, 0xA2, 6000, 12500}, {0xA0, 0xA3, 6250, 12500}, {0xA1, 0xA3, 6500, 12500},
      {0xA4, 0xA6, 6500, 12500}, {0xA5, 0xA6, 6500, 13000}, {0xA4, 0xA7, 6500, 21000}, {0xA5, 0xA7, 6500, 25000},
  };
  for (const auto& l : levels) {
    t.command(l.a);
    t.command(l.b);
    EXPECT_EQ(t.board.state().vcc_level_mv(), l.vcc_mv);
    EXPECT_EQ(t.board.state().vpp_level_mv(), l.vpp_mv);
  }
  EXPECT_FALSE(t.board.state().vcc_on());
  for (uint8_t on = 0x81; on <= 0x9F; on = static_cast<uint8_t>(on + 2)) t.command(on);
  EXPECT_EQ(t.board.state().lines, 0xFFFF);
  t.command(0x90);
  EXPECT_FALSE(t.board.state().data_output());
  EXPECT_TRUE(t.board.state().line(7));
  t.command(0x82);
  EXPECT_TRUE(t.board.state().vcc_on());
  EXPECT_FALSE(t.board.state().vpp_on());

  // Bytes without a meaning change nothing.
  BoardState before = t.board.state();
  for (uint8_t b : {0x70, 0xB0, 0xC5, 0xDF, 0xE1, 0xF0, 0xFF}) t.command(b);
  EXPECT_EQ(t.board.state().lines, before.lines);
  EXPECT_EQ(t.board.state().latch, before.latch);
  EXPECT_EQ(t.board.state().address, before.address);

  t.command(0xE0);  // everything off and cleared
  EXPECT_EQ(t.board.state().lines, 0);
  EXPECT_EQ(t.board.state().latch, 0);
  EXPECT_EQ(t.board.state().address, 0u);
  EXPECT_EQ(t.board.state().vcc_select, 0);
  EXPECT_EQ(t.board.state().vpp_select, 0);
  EXPECT_EQ(t.board.state().timer_select, 0);
}

TEST(SimBoard, TheSixteenTimerDurations) {
  for (uint8_t k = 0; k < 16; ++k) {
    Bench t;
    for (uint8_t bit = 0; bit < 4; ++bit) t.command(static_cast<uint8_t>(0xA8 + 2 * bit + ((k >> bit) & 1)));
    EXPECT_TRUE(t.status_for(0x80)) << "no run started: over";
    t.command(0x60);
    uint64_t start = t.clock.now();
    t.clock.advance(uint64_t{board_timer_us[k]} * 1000 - 1);
    EXPECT_TRUE(t.board.timer_running()) << int{k};
    t.clock.advance(1);
    EXPECT_FALSE(t.board.timer_running()) << int{k};

    // A poll of a running timer skips virtual time to the run's end.
    t.command(0x60);
    start = t.clock.now();
    t.board.drive_data(0x80);
    EXPECT_TRUE(t.board.read_status());
    EXPECT_EQ(t.clock.now() - start, uint64_t{board_timer_us[k]} * 1000) << int{k};
  }
  Bench reset;
  reset.command(0x60);
  reset.command(0xE0);
  EXPECT_FALSE(reset.board.timer_running());
}

TEST(SimBoard, RealTimeTimerWaitsForTheClock) {
  Clock clock(true);
  Board board(clock);
  auto command = [&](uint8_t byte) {
    board.drive_data(byte);
    board.drive_strobe(true);
    board.drive_strobe(false);
  };
  command(0xA9);  // code 9: 10 ms
  command(0xAA);
  command(0xAC);
  command(0xAF);
  command(0x60);
  board.drive_data(0x80);
  EXPECT_FALSE(board.read_status());  // a poll does not skip real time
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(board.read_status());
}

TEST(SimBoard, StatusSelections) {
  struct Socket final : SocketDevice {
    uint8_t pins = 0xFF;
    std::vector<uint8_t> seen;
    uint8_t data_pins(const BoardState&, uint64_t) override { return pins; }
    void command_done(uint8_t command, const BoardState&, uint64_t) override { seen.push_back(command); }
  } socket;
  Bench t;
  for (uint8_t s = 0; s < 8; ++s) EXPECT_FALSE(t.status_for(static_cast<uint8_t>(s << 4))) << "empty socket: all 1";
  t.board.plug(&socket);
  socket.pins = 0b1010'0110;
  for (uint8_t s = 0; s < 8; ++s)
    EXPECT_EQ(t.status_for(static_cast<uint8_t>(s << 4)), ((socket.pins >> s) & 1) == 0) << int{s};
  EXPECT_FALSE(t.status_for(0xE0));
  EXPECT_TRUE(t.status_for(0xF0));

  // The latch drives the pins through the data output; a low driven by either wins.
  t.command(0x03);
  t.command(0x1F);
  t.command(0x91);
  EXPECT_EQ(t.board.socket_pins(), 0b1010'0110 & 0xF3);
  EXPECT_EQ(socket.seen, (std::vector<uint8_t>{0x03, 0x1F, 0x91}));
}

TEST(SimBoard, StrobeLoopBackLagsEachEdge) {
  Bench t;
  t.board.lags = {3, 1};
  t.board.drive_data(0xF0);
  t.board.drive_strobe(true);
  std::vector<bool> seen;
  for (int i = 0; i < 5; ++i) seen.push_back(t.board.read_status());
  EXPECT_EQ(seen, (std::vector<bool>{true, true, true, false, false}));
  t.board.drive_strobe(false);
  seen.clear();
  for (int i = 0; i < 3; ++i) seen.push_back(t.board.read_status());
  EXPECT_EQ(seen, (std::vector<bool>{false, true, true}));
  // Reads of other selections take time too.
  t.board.drive_strobe(true);
  for (int i = 0; i < 3; ++i) t.status_for(0xE0);
  EXPECT_FALSE(t.status_for(0xF0));
}

TEST(SimBoard, Faults) {
  Bench set;
  set.board.fault = BoardFault::stuck_set;
  EXPECT_TRUE(set.status_for(0xE0));
  EXPECT_TRUE(set.status_for(0x00));
  Bench clear;
  clear.board.fault = BoardFault::stuck_clear;
  EXPECT_FALSE(clear.status_for(0xF0));
  EXPECT_FALSE(clear.status_for(0x80));

  Bench no_off;
  no_off.board.fault = BoardFault::no_off;
  no_off.board.lags = {0};
  no_off.board.drive_data(0xF0);
  EXPECT_TRUE(no_off.board.read_status());
  no_off.board.drive_strobe(true);
  EXPECT_FALSE(no_off.board.read_status());
  no_off.board.drive_strobe(false);
  EXPECT_FALSE(no_off.board.read_status());

  Bench no_timer;
  no_timer.board.fault = BoardFault::no_timer;
  no_timer.command(0x60);
  no_timer.clock.advance(uint64_t{1} << 40);
  EXPECT_FALSE(no_timer.status_for(0x80));

  // Three commands carried out, then no answer: nothing more latched, the
  // status line clear whatever it selects, the lines as they were.
  Bench drop;
  drop.board.drop_after = 3;
  drop.command(0x81);
  drop.command(0x8F);
  EXPECT_TRUE(drop.status_for(0xF0));
  drop.command(0x60);
  EXPECT_TRUE(drop.board.dropped());
  drop.clock.advance(uint64_t{1} << 40);
  EXPECT_FALSE(drop.status_for(0x80));  // the run is long over
  EXPECT_FALSE(drop.status_for(0xF0));
  drop.command(0xE0);
  drop.command(0x83);
  EXPECT_EQ(drop.board.commands_latched(), 3u);
  EXPECT_EQ(drop.board.state().lines, 0x0081);
  EXPECT_EQ(drop.board.last_command(), 0x60);
}

TEST(SimPc, MemoryOfEachHost) {
  Pc dosv;
  EXPECT_EQ(dosv.peek(0x40, 0), 0xF8);
  EXPECT_EQ(dosv.peek(0x40, 1), 0x03);
  EXPECT_EQ(dosv.peek(0x40, 8), 0x78);
  EXPECT_EQ(dosv.peek(0x40, 9), 0x03);
  EXPECT_EQ(dosv.peek(0x0000, 0x0408), 0x78);  // the same byte by another segment:offset
  EXPECT_EQ(dosv.peek(0x40, 0x0A), 0x00);
  EXPECT_NE(dosv.peek(0xF990, 4), 0xA0);

  SimSettings pc98_settings;
  pc98_settings.host = HostModel::pc98;
  Pc pc98(pc98_settings);
  for (uint16_t i = 0; i < 14; ++i) EXPECT_EQ(pc98.peek(0xF990, static_cast<uint16_t>(4 + 4 * i)), 0xA0 + i);
  EXPECT_EQ(pc98.peek(0x40, 0), 0x00);
}

TEST(SimPc, PortsOfEachHost) {
  // DOS/V: control bit 0 is the strobe, status bit 7 the board's line.
  Pc dosv;
  dosv.out(0x378, 0xF0);
  EXPECT_EQ(dosv.in(0x378), 0xF0);
  EXPECT_EQ(dosv.board().data_lines(), 0xF0);
  EXPECT_EQ(dosv.in(0x379) & 0x80, 0x80);
  EXPECT_EQ(dosv.in(0x37A) & 0x3F, 0x0C);
  dosv.out(0x37A, 0x0D);
  EXPECT_TRUE(dosv.board().strobe());
  dosv.out(0x37A, 0x2C);  // bit 5 turns the port around: the board sees nothing driven
  EXPECT_FALSE(dosv.board().strobe());
  EXPECT_EQ(dosv.board().data_lines(), 0xFF);
  EXPECT_EQ(dosv.in(0x40), 0xFF);  // no 8255 on a PC/AT
  EXPECT_EQ(dosv.in(0x1D0), 0xFF);

  // PC-9801: 8255 bit-reset 0x0E is the strobe on, bit-set 0x0F off; status bit 2.
  SimSettings s98;
  s98.host = HostModel::pc98;
  Pc pc98(s98);
  pc98.out(0x40, 0xE0);
  EXPECT_EQ(pc98.board().data_lines(), 0xE0);
  EXPECT_EQ(pc98.in(0x42) & 0x04, 0x00);
  pc98.out(0x46, 0x0E);
  EXPECT_TRUE(pc98.board().strobe());
  EXPECT_EQ(pc98.in(0x44) & 0x80, 0x00);
  pc98.out(0x46, 0x0F);
  EXPECT_FALSE(pc98.board().strobe());
  pc98.out(0x46, 0x0C);  // port C bit 6: not the strobe
  EXPECT_FALSE(pc98.board().strobe());
  EXPECT_EQ(pc98.in(0x378), 0xFF);

  // The card: data out and status in at 0x1D0, bit 0; strobe 1 and 0 at 0x1D2.
  SimSettings card_settings;
  card_settings.port = Plug::card;
  Pc card(card_settings);
  card.out(0x1D0, 0xF0);
  EXPECT_EQ(card.in(0x1D0) & 0x01, 0x01);
  card.out(0x1D2, 0x01);
  EXPECT_TRUE(card.board().strobe());
  card.out(0x1D2, 0x00);
  EXPECT_FALSE(card.board().strobe());
  EXPECT_EQ(card.board().data_lines(), 0xF0);
  card.out(0x378, 0x55);
  EXPECT_EQ(card.board().data_lines(), 0xF0) << "LPT1 is empty";

  // Each access costs virtual time.
  EXPECT_EQ(card.clock().now(), card.port_accesses() * port_access_ns);
}

}  // namespace
}  // namespace zek::sim
