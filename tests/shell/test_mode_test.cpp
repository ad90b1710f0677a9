#include "shell/commands/test_mode_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "board/rig.h"
#include "platform/dos/exit.h"
#include "support/temp_dir.h"

namespace zek {
namespace {

using Bytes = std::vector<uint8_t>;

// The listing, as the console shows it: cells of 15 columns, a half-width
// katakana one column and a kanji two.
const std::string listing =
    "\r\n--- ﾃｽﾄﾓｰﾄﾞ ---\r\n"
    "1:Vcc 5.0v     2:Vcc 6.0v     3:Vcc 6.25v    4:Vcc 6.5v     5:Vcc off      \r\n"
    "6:Vpp 12.5v    7:Vpp 13v      8:Vpp 21v      9:Vpp 25v      0:Vpp off      \r\n"
    "A:ｱﾄﾞﾚｽ出力    D:ﾃﾞｰﾀ出力     I:ﾃﾞｰﾀ入力     T:ﾀｲﾏｰﾃｽﾄ      P:ﾎﾟｰﾄ制御     \r\n"
    "U:ｱﾄﾞﾚｽｶｳﾝﾀup  R:全ﾘｾｯﾄ       \r\n"
    "ESC:終了       ?:ﾍﾙﾌﾟ\r\n";
const std::string prompt = "* test mode=";
const std::string error_line = "\a ---Err.\r\n";

// Keys typed by a user who waits: a group of keys may first let a number of
// polls find nothing, so a running loop makes that many more passes before it
// sees the key. A prompt's read takes a held-back key at once.
struct Keys {
  std::string text;          // UTF-8; typed as its CP932 bytes
  uint32_t quiet_polls = 0;  // polls that find nothing before the first of them
};

class PacedKeys final : public ConsoleDevice {
 public:
  void add(const Keys& keys) {
    std::string bytes = utf8_to_cp932(keys.text).value();
    for (size_t i = 0; i < bytes.size(); ++i)
      keys_.push_back({static_cast<uint8_t>(bytes[i]), i == 0 ? keys.quiet_polls : 0});
  }
  std::string take_output() { return std::exchange(output_, {}); }

  void write(const char* bytes, size_t count) override { output_.append(bytes, count); }
  void flush() override {}
  int poll_key() override {
    if (keys_.empty()) return -1;
    if (keys_.front().quiet_polls > 0) {
      --keys_.front().quiet_polls;
      return -1;
    }
    return wait_key();
  }
  int wait_key() override {
    if (keys_.empty()) return -1;
    uint8_t byte = keys_.front().byte;
    keys_.pop_front();
    return byte;
  }
  bool input_ended() override { return keys_.empty(); }

 private:
  struct Key {
    uint8_t byte;
    uint32_t quiet_polls;
  };
  std::deque<Key> keys_;
  std::string output_;
};

class TestMode : public ::testing::Test {
 protected:
  // Runs the mode on the keys; returns what it showed after its opening listing.
  std::string run(std::initializer_list<Keys> keys) {
    for (const Keys& k : keys) dev.add(k);
    EXPECT_EQ(hardware_test_mode(rig.b, con, state), CommandResult::none);
    std::string shown = cp932_to_utf8(dev.take_output()).value_or("<not CP932>");
    EXPECT_EQ(shown.substr(0, listing.size()), listing);
    return shown.substr(std::min(shown.size(), listing.size()));
  }

  // Runs one exchange between two test prompts, then leaves with ESC.
  // Returns what the exchange showed; `sent` takes the commands it sent
  // (leaving resets the board, which the run must end with).
  std::string exchange(const Keys& keys, Bytes& sent) {
    std::string shown = run({keys, {"\x1b"}});
    sent = rig.latched();
    EXPECT_FALSE(sent.empty());
    if (!sent.empty()) {
      EXPECT_EQ(sent.back(), 0xE0) << "leaving resets the board";
      sent.pop_back();
    }
    const std::string ending = prompt + "\r\n";
    EXPECT_EQ(shown.substr(0, prompt.size()), prompt);
    EXPECT_GE(shown.size(), prompt.size() + ending.size());
    if (shown.size() < prompt.size() + ending.size()) return shown;
    EXPECT_EQ(shown.substr(shown.size() - ending.size()), ending);
    return shown.substr(prompt.size(), shown.size() - prompt.size() - ending.size());
  }

  test::Rig rig;
  PacedKeys dev;
  Console con{dev};
  TestModeState state;
};

TEST_F(TestMode, ListingIsFourLinesOfFifteenColumnCells) {
  show_test_help(con);
  EXPECT_EQ(dev.take_output(), utf8_to_cp932(listing).value());
}

TEST_F(TestMode, KeysSendTheirCommandBytes) {
  Bytes set_fffff = {0x20, 0x30};
  set_fffff.insert(set_fffff.end(), 1023, 0x50);
  set_fffff.insert(set_fffff.end(), 1023, 0x40);
  const std::string port = "P:ﾎﾟｰﾄ制御 (80～FF x0:off,x1:on)=";
  struct Case {
    const char* keys;
    std::string screen;
    Bytes bytes;
  };
  const Case cases[] = {
      {"1", "1:Vcc 5.0v\r\n", {0xA0, 0xA2, 0x81}},
      {"2", "2:Vcc 6.0v\r\n", {0xA1, 0xA2, 0x81}},
      {"3", "3:Vcc 6.25v\r\n", {0xA0, 0xA3, 0x81}},
      {"4", "4:Vcc 6.5v\r\n", {0xA1, 0xA3, 0x81}},
      {"5", "5:Vcc off\r\n", {0x80}},
      {"6", "6:Vpp 12.5v\r\n", {0xA4, 0xA6, 0x83}},
      {"7", "7:Vpp 13v\r\n", {0xA5, 0xA6, 0x83}},
      {"8", "8:Vpp 21v\r\n", {0xA4, 0xA7, 0x83}},
      {"9", "9:Vpp 25v\r\n", {0xA5, 0xA7, 0x83}},
      {"0", "0:Vpp off\r\n", {0x82}},
      {"DFF\r", "D:ﾃﾞｰﾀ出力 (00)=FF\r\n", {0x0F, 0x1F, 0x91}},
      {"d5a\r", "D:ﾃﾞｰﾀ出力 (00)=5a\r\n", {0x0A, 0x15, 0x91}},
      {"D\r", "D:ﾃﾞｰﾀ出力 (00)=\r\n", {0x00, 0x10, 0x91}},
      {"A400\r", "A:ｱﾄﾞﾚｽ出力 (000000)=400\r\n", {0x20, 0x30, 0x50}},
      {"AFFFFF\r", "A:ｱﾄﾞﾚｽ出力 (000000)=FFFFF\r\n", set_fffff},
      {"a\r", "A:ｱﾄﾞﾚｽ出力 (000000)=\r\n", {0x20, 0x30}},
      {"P91\r", port + "91\r\n", {0x91}},
      {"P1E0\r", port + "1E0\r\n", {0xE0}},
      {"P5\r", port + "5\r\n", {0x05}},
      {"P\r", port + "\r\n", {}},
      {"P,91\r", port + ",91\r\n", {}},
      {"R\r", "R:全ﾘｾｯﾄ=\r\nALL RESET\r\n", {0xE0}},
      {"Rno\r", "R:全ﾘｾｯﾄ=no\r\nALL RESET\r\n", {0xE0}},
      {"\r", "\r\n", {}},
      {"?", listing, {}},
      // ESC inside a prompt returns to the test prompt quietly.
      {"R\x1b", "R:全ﾘｾｯﾄ=\r\n", {}},
      {"A\x1b", "A:ｱﾄﾞﾚｽ出力 (000000)=\r\n", {}},
      {"D\x1b", "D:ﾃﾞｰﾀ出力 (00)=\r\n", {}},
      {"P\x1b", port + "\r\n", {}},
      {"T\x1b", "T:ﾀｲﾏｰﾃｽﾄ (μs)=\r\n", {}},
      {"T\r", "T:ﾀｲﾏｰﾃｽﾄ (μs)=\r\n", {}},
  };
  for (const Case& c : cases) {
    state = TestModeState{};
    Bytes sent;
    EXPECT_EQ(exchange({c.keys}, sent), c.screen) << c.keys;
    EXPECT_EQ(sent, c.bytes) << c.keys;
  }
}

TEST_F(TestMode, RefusalsShowTheErrorLineAndSendNothing) {
  struct Case {
    const char* keys;
    std::string screen;
  };
  const Case cases[] = {
      {"A100000\r", "A:ｱﾄﾞﾚｽ出力 (000000)=100000\r\n" + error_line},
      {"A-1\r", "A:ｱﾄﾞﾚｽ出力 (000000)=-1\r\n" + error_line},
      {"A12G\r", "A:ｱﾄﾞﾚｽ出力 (000000)=12G\r\n" + error_line},
      {"D100\r", "D:ﾃﾞｰﾀ出力 (00)=100\r\n" + error_line},
      {"D-1\r", "D:ﾃﾞｰﾀ出力 (00)=-1\r\n" + error_line},
      {"P#1A\r", "P:ﾎﾟｰﾄ制御 (80～FF x0:off,x1:on)=#1A\r\n" + error_line},
      {"x", "X" + error_line},
      {"*", "*" + error_line},
      {"ｱ", "ｱ" + error_line},
      // A double-byte key is one character, even when its trail byte is a key.
      {"ア", "ア" + error_line},
  };
  for (const Case& c : cases) {
    Bytes sent;
    EXPECT_EQ(exchange({c.keys}, sent), c.screen) << c.keys;
    EXPECT_EQ(sent, Bytes{}) << c.keys;
    EXPECT_EQ(state.test_address, 0u) << c.keys;
    EXPECT_EQ(state.test_data, 0u) << c.keys;
  }
}

TEST_F(TestMode, AddressAndDataAreRememberedAcrossRefusalsAndReentry) {
  std::string shown = run({{"A400\rA100000\rA\rD5A\rD100\r"}, {"\x1b"}});
  EXPECT_NE(shown.find("(000400)=100000\r\n" + error_line + prompt + "A:ｱﾄﾞﾚｽ出力 (000400)=\r\n"),
            std::string::npos)
      << shown;
  EXPECT_EQ(rig.latched(), (Bytes{0x20, 0x30, 0x50, 0x20, 0x30, 0x50, 0x0A, 0x15, 0x91, 0xE0}));
  EXPECT_EQ(state.test_address, 0x400u);
  EXPECT_EQ(state.test_data, 0x5Au);

  shown = run({{"A\rD\r"}, {"\x1b"}});
  EXPECT_EQ(shown, prompt + "A:ｱﾄﾞﾚｽ出力 (000400)=\r\n" + prompt + "D:ﾃﾞｰﾀ出力 (5A)=\r\n" + prompt + "\r\n");
  EXPECT_EQ(rig.latched(), (Bytes{0x20, 0x30, 0x50, 0x0A, 0x15, 0x91, 0xE0}));
}

TEST_F(TestMode, EscResetsTheBoardAndLeaves) {
  dev.add({"16DFF\r"});
  dev.add({"\x1b"});
  dev.add({"1"});  // a key after ESC belongs to the command loop
  EXPECT_EQ(hardware_test_mode(rig.b, con, state), CommandResult::none);
  const sim::BoardState& s = rig.pc.board().state();
  EXPECT_FALSE(s.vcc_on());
  EXPECT_FALSE(s.vpp_on());
  EXPECT_FALSE(s.data_output());
  EXPECT_EQ(rig.latched().back(), 0xE0);
  std::string shown = cp932_to_utf8(dev.take_output()).value();
  EXPECT_EQ(shown.substr(shown.size() - prompt.size() - 2), prompt + "\r\n");
  EXPECT_FALSE(dev.input_ended());
}

TEST_F(TestMode, TimerRunsForTheDecimalValueEachPass) {
  struct Case {
    const char* line;
    std::vector<uint32_t> runs_us;
  };
  const Case cases[] = {
      {"1000000", {300000, 300000, 300000, 100000}},
      {"500", {500}},
      {"  +120", {100, 50}},
      {"1F4", {50}},  // decimal: 1, then a non-digit
      {"#100", {50}},
      {"abc", {50}},
      {"-5", {50}},
  };
  for (const Case& c : cases) {
    rig.pc.board().timer_runs_us.clear();
    Bytes sent;
    // The key that ends the loop is taken and does nothing else.
    std::string shown = exchange({std::string("T") + c.line + "\r1"}, sent);
    EXPECT_EQ(shown, std::string("T:ﾀｲﾏｰﾃｽﾄ (μs)=") + c.line + "\r\n\r   0\r\n") << c.line;
    EXPECT_EQ(rig.pc.board().timer_runs_us, c.runs_us) << c.line;
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 0x81), 0) << c.line;
  }
}

TEST_F(TestMode, TimerCountsPassesUntilAKeyUpTo9999) {
  std::string shown = run({{"T0\r"}, {"x", 2}, {"\x1b"}});
  EXPECT_EQ(shown, prompt + "T:ﾀｲﾏｰﾃｽﾄ (μs)=0\r\n\r   0\r   1\r   2\r\n" + prompt + "\r\n");
  EXPECT_EQ(rig.pc.board().timer_runs_us, (std::vector<uint32_t>{50, 50, 50}));

  shown = run({{"T0\r"}, {"x", 10000}, {"\x1b"}});
  EXPECT_NE(shown.find("\r9998\r9999\r   0\r\n" + prompt), std::string::npos);
}

TEST_F(TestMode, AddressUpCountsFromZeroWithoutClearingTheCounter) {
  std::string shown = run({{"A400\rU"}, {"x", 2}, {"\x1b"}});
  EXPECT_NE(shown.find("U:ｱﾄﾞﾚｽｶｳﾝﾀup\r\n\r000000\r000001\r000002\r\n" + prompt + "\r\n"), std::string::npos)
      << shown;
  EXPECT_EQ(rig.latched(), (Bytes{0x20, 0x30, 0x50, 0x40, 0x40, 0x40, 0xE0}));
}

TEST_F(TestMode, AddressUpShowsFFFFFThenZero) {
  std::string shown = run({{"U"}, {"x", 0x100001}, {"\x1b"}});
  // Two passes more than 0x100000: 000000 .. 0FFFFF, 000000, 000001.
  EXPECT_NE(shown.find("\r0FFFFE\r0FFFFF\r000000\r000001\r\n" + prompt), std::string::npos);
  Bytes sent = rig.latched();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), 0x40), 0x100002);
}

TEST_F(TestMode, DataInputShowsEachChangeFromAFreshRead) {
  // The socket's byte by board read: a change is read again before it is shown.
  // A read of the data begins with selection 0x70 on the data lines.
  struct Socket final : sim::SocketDevice {
    explicit Socket(const sim::Board& b) : board(b) {}
    uint8_t data_pins(const sim::BoardState&, uint64_t) override {
      bool first_bit = board.data_lines() == 0x70;
      if (first_bit && !on_first_bit) ++reads;
      on_first_bit = first_bit;
      const uint8_t bytes[] = {0x12, 0x12, 0x34, 0x35};
      return bytes[std::min(reads == 0 ? 0 : reads - 1, std::size(bytes) - 1)];
    }
    void command_done(uint8_t, const sim::BoardState&, uint64_t) override {}
    const sim::Board& board;
    size_t reads = 0;
    bool on_first_bit = false;
  } socket(rig.pc.board());
  rig.pc.board().plug(&socket);
  Bytes sent;
  std::string shown = exchange({"Ix"}, sent);
  EXPECT_EQ(shown, "I:ﾃﾞｰﾀ入力\r\n12\r\n");  // a key at once: one read; the key does nothing else
  EXPECT_EQ(sent, Bytes{});

  socket.reads = 0;
  shown = run({{"i"}, {"1", 8}, {"\x1b"}});
  EXPECT_EQ(shown, prompt + "I:ﾃﾞｰﾀ入力\r\n12\r\n35\r\n" + prompt + "\r\n");
  EXPECT_EQ(rig.latched(), Bytes{0xE0});  // the key that ended the loop did nothing else
}

// The loops on a board that stops answering after `drop` commands; the
// keys 1 and 6 first switch Vcc and Vpp on (six commands).
struct LostBoardLoop {
  const char* keys;  // after 1 and 6
  bool ended_by_key;  // the loop runs until a key, which comes after four quiet polls
  uint64_t drop;
  const char* shown;  // between the prompts, after 1 and 6
  CommandResult result;
};

TEST(TestModeOnALostBoard, TheTimerLoopEndsAtTheFirstWaitGivenUpAndTheOthersAtTheirKey) {
  const std::string timer_error = "\r\nErr:ﾎﾞｰﾄﾞのﾀｲﾏｰが終わりません｡\r\nErr:ﾎﾞｰﾄﾞが応答しません｡\r\n";
  const LostBoardLoop cases[] = {
      // The first run never answers; then the fourth (each pass is five commands).
      {"T1000\r", false, 6, "T:ﾀｲﾏｰﾃｽﾄ (μs)=1000\r\n\r   0", CommandResult::ng},
      {"T1000\r", false, 6 + 3 * 5 + 2, "T:ﾀｲﾏｰﾃｽﾄ (μs)=1000\r\n\r   0\r   1\r   2\r   3", CommandResult::ng},
      // No wait in them: they run until their key, reading and counting on.
      {"I", true, 6, "I:ﾃﾞｰﾀ入力\r\nFF\r\n", CommandResult::none},
      {"U", true, 6 + 2, "U:ｱﾄﾞﾚｽｶｳﾝﾀup\r\n\r000000\r000001\r000002\r000003\r000004\r\n", CommandResult::none},
  };
  for (const LostBoardLoop& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + " drop:" + std::to_string(c.drop));
    test::Rig rig(("board=drop:" + std::to_string(c.drop)).c_str());
    rig.b.overrun_limit_ms = 20;
    test::TempCwd dir;
    std::string error;
    ASSERT_TRUE(rig.b.trace.open("trace.txt", error)) << error;
    PacedKeys dev;
    Console con{dev};
    DialogueBoardReport report(con);
    rig.b.report = &report;
    TestModeState state;
    dev.add({std::string("16") + c.keys});
    if (c.ended_by_key) dev.add({"x", 4});
    dev.add({"\x1b", c.ended_by_key ? 0u : 10u});  // T: the loop must end before it sees ESC
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(hardware_test_mode(rig.b, con, state), c.result);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    std::string shown = cp932_to_utf8(dev.take_output()).value_or("<not CP932>");
    const std::string after_keys = prompt + "1:Vcc 5.0v\r\n" + prompt + "6:Vpp 12.5v\r\n" + prompt;
    ASSERT_NE(shown.find(after_keys), std::string::npos) << shown;
    std::string exchange = shown.substr(shown.find(after_keys) + after_keys.size());
    rig.b.trace.flush();
    std::string trace = test::read_file("trace.txt");
    if (c.result == CommandResult::ng) {
      // The loop switched the board off, Vpp first, the drop timed on the
      // host's clock; ESC's reset followed, at the next prompt.
      EXPECT_EQ(exchange, c.shown + timer_error + prompt + "\r\n");
      EXPECT_TRUE(trace.ends_with("60\n82\nE0\nE0\n")) << trace;
    } else {
      EXPECT_EQ(exchange, c.shown + prompt + "\r\n");
      EXPECT_EQ(trace.find("82\n"), std::string::npos);
    }
  }
}

TEST_F(TestMode, EndOfInputInsideALoopEndsTheProgram) {
  for (const char* keys : {"U", "I", "T5\r", ""}) {
    PacedKeys ending;
    Console ending_con{ending};
    ending.add({keys});
    EXPECT_THROW(hardware_test_mode(rig.b, ending_con, state), ProgramExit) << keys;
  }
}

}  // namespace
}  // namespace zek
