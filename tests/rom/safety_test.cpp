// The ROM commands leave the socket unpowered however they end: on a board
// that stops answering after N commands, at several N, each ends at the
// first wait given up, with the error lines, the power-off sent all the same
// and the outcome not_answering; a failure of the machine in the middle of a
// pulse unwinds through the power-off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/rig.h"
#include "rom/operations.h"
#include "shell/dialogue_report.h"
#include "support/temp_dir.h"

namespace zek {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t type_2764 = 4;
constexpr uint32_t rom_size = 0x2000;
const std::string timer_error = "\r\nErr:ﾎﾞｰﾄﾞのﾀｲﾏｰが終わりません｡\r\n";
const std::string board_error = "Err:ﾎﾞｰﾄﾞが応答しません｡\r\n";

struct Command {
  const char* key;
  RomOutcome (*run)(const RomJob&, RomState&);
};
const Command commands[] = {
    {"Y", [](const RomJob& j, RomState&) { return rom_copy(j); }},
    {"V", [](const RomJob& j, RomState&) { return rom_verify(j); }},
    {"Z", [](const RomJob& j, RomState&) { return rom_check(j); }},
    {"W", [](const RomJob& j, RomState& s) { return rom_write(j, s); }},
};

// A 2764 in the simulated socket, a buffer of its size with a pattern to
// write, and the program's own trace of the bytes it strobed, which goes on
// after the board has stopped carrying them out.
struct Bench {
  explicit Bench(const std::string& board) : rig(("chip=2764" + board).c_str()), memory(rom_size), buf(buffer_report, memory) {
    rig.b.overrun_limit_ms = 20;
    for (uint32_t a = 0; a < rom_size; ++a) memory[a] = static_cast<uint8_t>(a * 7 + (a >> 8));
    std::string error;
    EXPECT_TRUE(rig.b.trace.open("trace.txt", error)) << error;
  }
  RomOutcome run(const Command& c) {
    RomJob job{.board = rig.b,
               .buf = buf,
               .report = lines,
               .type = builtin_rom_types[type_2764],
               .range = {.data_start = 0, .data_end = rom_size - 1, .split_mode = SplitMode::every_byte}};
    return c.run(job, state);
  }
  Bytes sent() {
    rig.b.trace.flush();
    Bytes bytes;
    std::string text = test::read_file("trace.txt");
    for (size_t at = 0; at + 2 < text.size(); at += 3)
      bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(at, 2), nullptr, 16)));
    return bytes;
  }

  test::TempCwd dir;
  test::Rig rig;
  Bytes memory;
  DialogueBufferReport buffer_report{rig.con};
  BufferStore buf;
  RomState state;
  DialogueRomReport lines{rig.con, false};  // the loops' lines, as the dialogue shows them
};

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The bytes end with the power-off: the Vpp lines down, the reset, each wait
// by the board's timer only while it answered; nothing is switched on after.
bool ends_with_power_off(const Bytes& sent) {
  const Bytes vpp_down = {0x20, 0x30, 0x8C, 0x8A, 0x8E};
  const Bytes vpp_drop_run = {0xA9, 0xAA, 0xAC, 0xAE, 0x60};
  const Bytes power_down_run = {0xA8, 0xAB, 0xAD, 0xAF, 0x60};
  auto at = std::find_end(sent.begin(), sent.end(), vpp_down.begin(), vpp_down.end());
  if (at == sent.end()) return false;
  Bytes tail(at + static_cast<ptrdiff_t>(vpp_down.size()), sent.end());
  auto take = [&tail](const Bytes& part) {
    if (tail.size() < part.size() || !std::equal(part.begin(), part.end(), tail.begin())) return false;
    tail.erase(tail.begin(), tail.begin() + static_cast<ptrdiff_t>(part.size()));
    return true;
  };
  take(vpp_drop_run);
  if (!take({0xE0})) return false;
  take(power_down_run);
  return tail.empty();
}

TEST(RomOnALostBoard, EachCommandEndsAtTheFirstWaitGivenUp) {
  for (const Command& c : commands) {
    // What the command strobes on a board that answers throughout.
    uint64_t all = 0;
    {
      Bench clean("");
      RomOutcome whole = std::string(c.key) == "V" ? RomOutcome::failed : RomOutcome::ok;  // V: the chip is erased
      EXPECT_EQ(clean.run(c), whole) << c.key;
      all = clean.rig.pc.board().commands_latched();
    }
    // In the power-up's reset, in its supply settle, in the loop, in the
    // power-off's Vpp drop, and after its last command (whose run's status
    // is read after it).
    for (uint64_t n : {uint64_t{0}, uint64_t{8}, all / 2, all - 8, all}) {
      SCOPED_TRACE(std::string(c.key) + " drop:" + std::to_string(n));
      Bench t(",board=drop:" + std::to_string(n));
      RomOutcome outcome = t.run(c);
      std::string screen = t.rig.screen();
      Bytes sent = t.sent();
      EXPECT_TRUE(t.rig.pc.violations().empty());
      EXPECT_EQ(outcome, RomOutcome::not_answering);
      const std::string tail = screen.substr(screen.size() > 200 ? screen.size() - 200 : 0);
      ASSERT_GE(sent.size(), n);
      auto from = sent.begin() + static_cast<ptrdiff_t>(n == 0 ? 0 : n - 1);
      if (n == all / 2 && std::string(c.key) != "W") {
        // Y, V and Z wait on no timer in their loop: the presence test at
        // address 1000 notices the board, and no run is started after it.
        // The error begins a line of its own after the address.
        EXPECT_EQ(count(screen, timer_error), 0u) << tail;
        EXPECT_TRUE(screen.ends_with("\r001000\r\n" + board_error)) << tail;
        EXPECT_EQ(std::count(from, sent.end(), 0x60), 0);
      } else {
        EXPECT_EQ(count(screen, timer_error), 1u) << tail;
        EXPECT_TRUE(screen.ends_with(timer_error + board_error)) << tail;
        // One run from the last command carried out on: the one given up.
        EXPECT_EQ(std::count(from, sent.end(), 0x60), 1);
      }
      EXPECT_TRUE(ends_with_power_off(sent)) << testing::PrintToString(Bytes(sent.end() - std::min<ptrdiff_t>(24, static_cast<ptrdiff_t>(sent.size())), sent.end()));
    }
  }
}

// A supply settle given up leaves the socket's lines down: Vpp never reaches
// the pin of a socket whose supplies may not have settled.
TEST(RomOnALostBoard, APowerUpGivenUpRaisesNoSocketLine) {
  Bench t(",board=drop:8");
  EXPECT_EQ(t.run(commands[3]), RomOutcome::not_answering);
  Bytes sent = t.sent();
  auto vpp_on = std::find(sent.begin(), sent.end(), 0x83);
  ASSERT_NE(vpp_on, sent.end());
  // After the supplies: their settle (one run given up), then the power-off.
  Bytes after(vpp_on + 1, sent.end());
  EXPECT_EQ(after, (Bytes{0xA9, 0xAB, 0xAD, 0xAF, 0x60, 0x20, 0x30, 0x8C, 0x8A, 0x8E, 0xE0}));
}

// The simulated PC, failing the first port write once the programming
// pulse is on, and every one after it while `for_good`.
class FailingPc final : public Machine {
 public:
  FailingPc(sim::Pc& pc, bool for_good) : pc_(pc), for_good_(for_good) {}
  uint8_t peek(uint16_t segment, uint16_t offset) override { return pc_.peek(segment, offset); }
  uint8_t in(uint16_t port) override { return pc_.in(port); }
  void out(uint16_t port, uint8_t value) override {
    if (failing_ || (!failed_ && pc_.board().state().line(pulse_line))) {
      failed_ = true;
      failing_ = for_good_;
      throw std::runtime_error("port write failed");
    }
    pc_.out(port, value);
  }
  void disable_interrupts() override { pc_.disable_interrupts(); }
  void enable_interrupts() override { pc_.enable_interrupts(); }

  static constexpr unsigned pulse_line = 13;  // the 2764's program pin

 private:
  sim::Pc& pc_;
  bool for_good_;
  bool failed_ = false;
  bool failing_ = false;
};

TEST(RomOnAFailure, AMachineFailingInAPulseUnwindsThroughThePowerOff) {
  // Once: the power-off on the way out reaches the board, Vpp first.
  {
    Bench t("");
    FailingPc failing(t.rig.pc, false);
    t.rig.b.machine = &failing;
    EXPECT_THROW(t.run(commands[3]), std::runtime_error);
    EXPECT_EQ(t.rig.pc.board().state().lines, 0);
    EXPECT_TRUE(t.rig.pc.violations().empty());
    Bytes sent = t.sent();
    const Bytes power_off = {0x20, 0x30, 0x8C, 0x8A, 0x8E, 0xA9, 0xAA, 0xAC, 0xAE,
                             0x60, 0xE0, 0xA8, 0xAB, 0xAD, 0xAF, 0x60};
    EXPECT_TRUE(sent.size() > power_off.size() && std::equal(power_off.rbegin(), power_off.rend(), sent.rbegin()));
  }
  // For good: the power-off cannot reach the board either, and the failure
  // still comes out of the command, not out of the guard's destructor.
  Bench t("");
  FailingPc failing(t.rig.pc, true);
  t.rig.b.machine = &failing;
  EXPECT_THROW(t.run(commands[3]), std::runtime_error);
  EXPECT_TRUE(t.rig.pc.board().state().line(FailingPc::pulse_line));
}

}  // namespace
}  // namespace zek
