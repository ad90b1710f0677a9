// The console on a real terminal: a pseudo-terminal's far side types the keys;
// and its parts on their own, the framing of keys and the display.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "platform/console/console.h"
#include "platform/console/display.h"
#include "platform/console/key_decoder.h"
#include "platform/console/terminal.h"
#include "platform/program_ending.h"
#include "platform/typed_terminal.h"

namespace zek {
namespace {

// How a special key taken whole shows in the keys below.
const std::string special = "<special>";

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
    keys += k == key_special ? special : std::string(1, static_cast<char>(k));
    if (k == static_cast<unsigned char>(last)) break;
  }
  return keys;
}

struct KeyCase {
  const char* terminal;
  std::string typed;
  std::string keys;  // what the console gives for it, before the "q" typed after it
};

// Each is one key, which no prompt takes but a loop that any key stops sees.
TEST(TerminalKeys, SpecialKeysAreTakenWholeAsOneKey) {
  const KeyCase cases[] = {
      {"linux F1", "\x1b[[A", special},
      {"linux F3", "\x1b[[C", special},
      {"linux F5", "\x1b[[E", special},
      {"linux F6", "\x1b[17~", special},
      {"linux Delete", "\x1b[3~", special},
      {"xterm up", "\x1b[A", special},
      {"xterm F1", "\x1bOP", special},
      {"xterm shift F1 (SS3 with parameters)", "\x1bO1;2P", special},
      {"xterm shift F1 (short form)", "\x1bO2P", special},
      {"xterm ctrl up", "\x1b[1;5A", special},
      {"xterm ctrl shift F5", "\x1b[15;6~", special},
      {"xterm home (keypad)", "\x1bOH", special},
      {"xterm other keys", "\x1b[27;5;13~", special},
      {"xterm paste start", "\x1b[200~", special},
      {"rxvt F1", "\x1b[11~", special},
      {"rxvt shift up", "\x1b[a", special},
      {"rxvt ctrl up", "\x1bOa", special},
      {"rxvt shift insert", "\x1b[2$", special},
      {"rxvt shift F11", "\x1b[23$", special},
      {"rxvt ctrl insert", "\x1b[2^", special},
      {"rxvt ctrl shift insert", "\x1b[2@", special},
      {"rxvt meta up", "\x1b\x1b[A", special},
      {"two keys in one read", "\x1b[[B\x1b[5;3~", special + special},
      {"a key between them", "\x1b[Dx\x1bOQ", special + "x" + special},
      {"ESC then a letter", "\x1bx", "\x1bx"},
      {"a sequence cut by a control code", "\x1b[1\r", special + "\r"},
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
  // The rest of a sequence that comes a moment later still belongs to it;
  // the wait for it is made long here, so that a loaded machine that runs
  // the typing thread late does not cut the sequence.
  const int usual_wait = dev.sequence_rest_ms;
  dev.sequence_rest_ms = 5000;
  tty.type("\x1b[1;");
  std::thread rest([&tty] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    tty.type("5Aq");
  });
  EXPECT_EQ(keys_through(dev, 'q'), special + "q");
  rest.join();
  dev.sequence_rest_ms = usual_wait;
  // An ESC after which nothing comes is the ESC key; so is each of two.
  tty.type("\x1b");
  EXPECT_EQ(keys_through(dev, '\x1b'), "\x1b");
  tty.type("\x1b\x1b");
  EXPECT_EQ(keys_through(dev, '\x1b') + keys_through(dev, '\x1b'), "\x1b\x1b");
  tty.type("q");
  EXPECT_EQ(keys_through(dev, 'q'), "q");
}

// Every key the decoder has.
std::string decoded(KeyDecoder& decoder) {
  std::string keys;
  for (int k = decoder.next_key(); k >= 0; k = decoder.next_key())
    keys += k == key_special ? special : std::string(1, static_cast<char>(k));
  return keys;
}

TEST(TerminalKeyDecoding, BytesBecomeKeysAsTheInputSpeaks) {
  const std::string refused(1, static_cast<char>(key_refused));
  const struct {
    const char* input;
    bool from_terminal;
    ConsoleEncoding encoding;
    std::string bytes;
    std::string keys;
  } cases[] = {
      {"a terminal: a special key is one key, Backspace is 8", true, ConsoleEncoding::utf8, "a\x1b[A\x7f" "b", "a" + special + "\x08" "b"},
      {"a script: ESC and 0x7F are its bytes", false, ConsoleEncoding::utf8, "a\x1b[A\x7f", "a\x1b[A\x7f"},
      {"a UTF-8 script: characters become CP932", false, ConsoleEncoding::utf8, "漢\xC3\xA9", "\x8A\xBF" + refused},
      {"a CP932 terminal: bytes as they are", true, ConsoleEncoding::cp932, "\x8A\xBF\xB1\x80", "\x8A\xBF\xB1\x80"},
      {"the end: a cut sequence is one special key", true, ConsoleEncoding::utf8, "x\x1b[1;", "x" + special},
      {"the end: a cut character is refused", true, ConsoleEncoding::utf8, "x\xE6\xBC", "x" + refused},
      {"the end: ESC ESC is two ESC keys", true, ConsoleEncoding::utf8, "\x1b\x1b", "\x1b\x1b"},
  };
  for (const auto& c : cases) {
    KeyDecoder decoder(c.from_terminal, c.encoding);
    decoder.add_bytes(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(decoder.decode(false), DecodeEnd::all_taken) << c.input;
    EXPECT_EQ(decoded(decoder), c.keys) << c.input;
    EXPECT_FALSE(decoder.has_bytes()) << c.input;
  }
}

// While more may follow, a key the bytes read end inside of waits for the
// next read; a special key is taken as it stands once its rest fails to come.
TEST(TerminalKeyDecoding, AKeyCutByTheEndOfAReadWaitsForItsRest) {
  KeyDecoder decoder(true, ConsoleEncoding::utf8);
  auto add = [&](std::string_view bytes) { decoder.add_bytes(bytes.data(), bytes.size()); };
  // A character in two reads.
  add("a\xE6\xBC");
  EXPECT_EQ(decoder.decode(true), DecodeEnd::all_taken);
  EXPECT_EQ(decoded(decoder), "a");
  EXPECT_TRUE(decoder.has_bytes());
  add("\xA2");
  EXPECT_EQ(decoder.decode(true), DecodeEnd::all_taken);
  EXPECT_EQ(decoded(decoder), "\x8A\xBF");
  // A special key in two reads.
  add("b\x1b[1;");
  EXPECT_EQ(decoder.decode(true), DecodeEnd::cut_sequence);
  EXPECT_EQ(decoded(decoder), "b");
  add("5Ac");
  EXPECT_EQ(decoder.decode(true), DecodeEnd::all_taken);
  EXPECT_EQ(decoded(decoder), special + "c");
  // A special key whose rest never comes, and two ESC keys.
  add("\x1b[1");
  EXPECT_EQ(decoder.decode(true), DecodeEnd::cut_sequence);
  decoder.take_cut_sequence();
  EXPECT_EQ(decoded(decoder), special);
  add("\x1b\x1b");
  EXPECT_EQ(decoder.decode(true), DecodeEnd::cut_sequence);
  decoder.take_cut_sequence();
  EXPECT_EQ(decoder.decode(true), DecodeEnd::cut_sequence);
  decoder.take_cut_sequence();
  EXPECT_EQ(decoder.decode(true), DecodeEnd::all_taken);
  EXPECT_EQ(decoded(decoder), "\x1b\x1b");
  EXPECT_FALSE(decoder.has_bytes());
}

TEST(TerminalDisplay, Cp932IsShownAsUtf8) {
  const struct {
    const char* what;
    std::string cp932;
    std::string shown;
    size_t taken;
  } cases[] = {
      {"ASCII", "Ab1\r\n", "Ab1\r\n", 5},
      {"half-width katakana", "\xB1\xDF", "ｱﾟ", 2},
      {"kanji", "\x88\x9F\x8A\xBF", "亜漢", 4},
      {"bytes no character has", "\x80\xA0\xFD", "???", 3},
      {"a lead byte before a byte no trail can be", "\x81\x20", "? ", 2},
      {"a lead byte at the end waits", "a\x88", "a", 1},
  };
  for (const auto& c : cases) {
    std::string shown;
    EXPECT_EQ(cp932_to_display(c.cp932.data(), c.cp932.size(), shown), c.taken) << c.what;
    EXPECT_EQ(shown, c.shown) << c.what;
  }
}

// The display writes into a pipe; what has reached its far end is read back.
class DisplayPipe {
 public:
  DisplayPipe() {
    if (pipe(fds_) != 0 || fcntl(fds_[0], F_SETFL, O_NONBLOCK) != 0) throw std::runtime_error("no pipe");
  }
  ~DisplayPipe() {
    close(fds_[0]);
    close(fds_[1]);
  }
  int out() const { return fds_[1]; }
  std::string written() const {
    std::string bytes;
    char buf[4096];
    for (ssize_t n; (n = read(fds_[0], buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<size_t>(n));
    return bytes;
  }

 private:
  int fds_[2] = {-1, -1};
};

TEST(TerminalDisplay, OutputWaitsForTheFlushAndALeadByteForItsTrail) {
  DisplayPipe utf8_pipe;
  Display utf8(utf8_pipe.out(), ConsoleEncoding::utf8);
  utf8.write("x\x88", 2);
  EXPECT_EQ(utf8_pipe.written(), "");
  utf8.flush();
  EXPECT_EQ(utf8_pipe.written(), "x");
  utf8.write("\x9F", 1);
  utf8.flush();
  EXPECT_EQ(utf8_pipe.written(), "亜");
  // A CP932 console gets the bytes as they are, a lead byte at the end too.
  DisplayPipe cp932_pipe;
  Display cp932(cp932_pipe.out(), ConsoleEncoding::cp932);
  cp932.write("x\x88", 2);
  cp932.flush();
  EXPECT_EQ(cp932_pipe.written(), "x\x88");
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
