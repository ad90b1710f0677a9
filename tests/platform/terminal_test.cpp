// The console on a real terminal: a pseudo-terminal's far side types the keys.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/console/console.h"
#include "platform/console/terminal.h"
#include "platform/program_ending.h"
#include "platform/typed_terminal.h"

namespace zek {
namespace {

// The keys the console gives until it gives `last`, or what it gave within two seconds.
std::string keys_through(TerminalDevice& dev, char last) {
  std::string keys;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < deadline) {
    int k = dev.poll_key();
    if (k < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    keys += static_cast<char>(k);
    if (k == static_cast<unsigned char>(last)) break;
  }
  return keys;
}

struct KeyCase {
  const char* terminal;
  std::string typed;
  std::string keys;  // what the console gives for it, before the "q" typed after it
};

TEST(TerminalKeys, SpecialKeysAreDroppedWhole) {
  const KeyCase cases[] = {
      {"linux F1", "\x1b[[A", ""},
      {"linux F3", "\x1b[[C", ""},
      {"linux F5", "\x1b[[E", ""},
      {"linux F6", "\x1b[17~", ""},
      {"linux Delete", "\x1b[3~", ""},
      {"xterm up", "\x1b[A", ""},
      {"xterm F1", "\x1bOP", ""},
      {"xterm shift F1 (SS3 with parameters)", "\x1bO1;2P", ""},
      {"xterm shift F1 (short form)", "\x1bO2P", ""},
      {"xterm ctrl up", "\x1b[1;5A", ""},
      {"xterm ctrl shift F5", "\x1b[15;6~", ""},
      {"xterm home (keypad)", "\x1bOH", ""},
      {"xterm other keys", "\x1b[27;5;13~", ""},
      {"xterm paste start", "\x1b[200~", ""},
      {"rxvt F1", "\x1b[11~", ""},
      {"rxvt shift up", "\x1b[a", ""},
      {"rxvt ctrl up", "\x1bOa", ""},
      {"rxvt shift insert", "\x1b[2$", ""},
      {"rxvt shift F11", "\x1b[23$", ""},
      {"rxvt ctrl insert", "\x1b[2^", ""},
      {"rxvt ctrl shift insert", "\x1b[2@", ""},
      {"rxvt meta up", "\x1b\x1b[A", ""},
      {"two keys in one read", "\x1b[[B\x1b[5;3~", ""},
      {"a key between them", "\x1b[Dx\x1bOQ", "x"},
      {"ESC then a letter", "\x1bx", "\x1bx"},
      {"a sequence cut by a control code", "\x1b[1\r", "\r"},
  };
  TypedTerminal tty;
  TerminalDevice dev(tty.in(), tty.out(), ConsoleEncoding::utf8);
  for (const KeyCase& c : cases) {
    tty.type(c.typed + "q");
    EXPECT_EQ(keys_through(dev, 'q'), c.keys + "q") << c.terminal;
  }
}

TEST(TerminalKeys, TypedTextIsTakenExactlyOrRefused) {
  const std::string refused(1, static_cast<char>(key_refused));
  const KeyCase cases[] = {
      {"half-width katakana", "ｱ", "\xB1"},
      {"a kanji", "漢", "\x8A\xBF"},
      {"a character with no CP932 form", "caf\xC3\xA9", "caf" + refused},
      {"a character cut short", "c\xC3" "d", "c" + refused + "d"},
      {"a stray continuation byte", "\x80x", refused + "x"},
      {"bytes no character begins with", "\xC0\xFF", refused + refused},
      {"an emoji (four bytes, no CP932 form)", "\xF0\x9F\x98\x80", refused},
  };
  TypedTerminal tty;
  TerminalDevice dev(tty.in(), tty.out(), ConsoleEncoding::utf8);
  for (const KeyCase& c : cases) {
    tty.type(c.typed + "q");
    EXPECT_EQ(keys_through(dev, 'q'), c.keys + "q") << c.terminal;
  }
}

TEST(TerminalKeys, SequenceInPiecesAndTheLoneEsc) {
  TypedTerminal tty;
  TerminalDevice dev(tty.in(), tty.out(), ConsoleEncoding::utf8);
  // The rest of a sequence that comes a moment later still belongs to it.
  tty.type("\x1b[1;");
  std::thread rest([&tty] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    tty.type("5Aq");
  });
  EXPECT_EQ(keys_through(dev, 'q'), "q");
  rest.join();
  // An ESC after which nothing comes is the ESC key; so is each of two.
  tty.type("\x1b");
  EXPECT_EQ(keys_through(dev, '\x1b'), "\x1b");
  tty.type("\x1b\x1b");
  EXPECT_EQ(keys_through(dev, '\x1b') + keys_through(dev, '\x1b'), "\x1b\x1b");
  tty.type("q");
  EXPECT_EQ(keys_through(dev, 'q'), "q");
}

// Standard input from a pipe: a script.
class PipedKeys {
 public:
  explicit PipedKeys(const std::string& keys) {
    if (pipe(fds_) != 0 || write(fds_[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
      throw std::runtime_error("no pipe");
    sink_ = open("/dev/null", O_WRONLY);
  }
  ~PipedKeys() {
    close(fds_[0]);
    close(fds_[1]);
    close(sink_);
  }
  int in() const { return fds_[0]; }
  int out() const { return sink_; }

 private:
  int fds_[2] = {-1, -1};
  int sink_ = -1;
};

TEST(TerminalScript, PollsOfRunningCommandsTakeNoKey) {
  PipedKeys keys("xy");
  TerminalDevice dev(keys.in(), keys.out(), ConsoleEncoding::utf8);
  Console con(dev);
  EXPECT_TRUE(dev.scripted());
  EXPECT_FALSE(key_ready(con));
  EXPECT_EQ(read_key(con), 'x');
  EXPECT_TRUE(key_waiting(con));
  EXPECT_EQ(read_key(con), 'y');
}

TEST(TerminalScript, SignalIsNoticedAtAPollThatTakesNoKey) {
  EXPECT_EXIT(
      {
        PipedKeys keys("x");
        TerminalDevice dev(keys.in(), keys.out(), ConsoleEncoding::utf8);
        Console con(dev);
        raise(SIGTERM);
        test::end_as_the_program([&] { key_ready(con); });
      },
      ::testing::ExitedWithCode(128 + SIGTERM), "");
}

// A signal that comes after the last look at the flag and before the wait
// for a key has begun (here: held pending up to the wait) ends the wait at
// once; it is not left until a key comes.
TEST(TerminalScript, SignalJustBeforeTheWaitForAKeyEndsIt) {
  EXPECT_EXIT(
      {
        PipedKeys keys("");
        TerminalDevice dev(keys.in(), keys.out(), ConsoleEncoding::utf8);
        Console con(dev);
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        sigprocmask(SIG_BLOCK, &term, nullptr);
        raise(SIGTERM);
        alarm(5);  // a wait that misses it would end here, by SIGALRM
        test::end_as_the_program([&] { read_key(con); });
      },
      ::testing::ExitedWithCode(128 + SIGTERM), "");
}

}  // namespace
}  // namespace zek
