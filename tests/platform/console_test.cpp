#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/text.h"
#include "platform/console/wrap.h"
#include "platform/dos/exit.h"

namespace zek {
namespace {

struct Typed {
  std::string keys;
  std::string echo;    // exact screen bytes after the "="
  std::string line;    // line_buffer afterwards
  int16_t length;
};

std::string cp(const char* utf8) { return sj(utf8); }

TEST(LineEditor, ScriptedKeys) {
  const std::string kanji = cp("漢");     // two bytes
  const std::string kana = cp("ｱ");       // one byte
  const Typed cases[] = {
      {"ab\r", "ab\r\n", "ab", 2},
      {"ab\n", "ab\r\n", "ab", 2},
      {"\x1b", "\r\n", "", -1},
      {"ab\x1b", "ab\r\n", "", -1},
      {"\b\r", "\r\n", "", 0},                                  // backspace on an empty line writes nothing
      {"a\bb\r", "a\b \bb\r\n", "b", 1},
      {kanji + "\b\r", kanji + "\b \b\b \b\r\n", "", 0},        // two bytes, two columns
      {"a" + kanji + "\b\b\r", "a" + kanji + "\b \b\b \b\b \b\r\n", "", 0},
      {kana + "\b\r", kana + "\b \b\r\n", "", 0},               // one byte, one column
      {kanji + kana + "\b\r", kanji + kana + "\b \b\r\n", kanji, 2},
      {"\tx\r", " x\r\n", " x", 2},                            // TAB is a blank
      {"   \r", "   \r\n", "   ", 3},
      {std::string("\x01\x03\x1a") + "z\r", "z\r\n", "z", 1},   // control codes ignored
      {"\x7f\r", "\x7f\r\n", "\x7f", 1},                        // 0x7F is a character here
      {"\xff\x41\r", "A\r\n", "A", 1},                          // 0xFF prefix stores the second byte only
  };
  for (const Typed& c : cases) {
    ScriptDevice dev(c.keys);
    Console con(dev);
    EditedLine typed = input_line(con);
    EXPECT_EQ(typed.end, c.length < 0 ? LineEnd::cancelled : LineEnd::entered) << c.keys;
    EXPECT_EQ(typed.length, c.length < 0 ? 0 : c.length) << c.keys;
    EXPECT_EQ(dev.output(), "=" + c.echo) << c.keys;
    EXPECT_EQ(std::string(con.line_buffer), c.line) << c.keys;
  }
}

TEST(LineEditor, RefusedKeyRingsAndInsertsNothing) {
  ScriptDevice dev(std::string("ca") + static_cast<char>(key_refused) + "f\r");
  Console con(dev);
  EditedLine typed = input_line(con);
  EXPECT_TRUE(typed.entered());
  EXPECT_EQ(typed.length, 3);
  EXPECT_STREQ(con.line_buffer, "caf");
  EXPECT_EQ(dev.take_output(), "=ca\af\r\n");
}

// In a script nobody hears the bell: the line, read to its end, is refused,
// so that a name or a command other than the one written is never used.
TEST(LineEditor, InAScriptARefusedKeyRefusesItsLine) {
  ScriptDevice dev(std::string("ca") + static_cast<char>(key_refused) + "f.bin\rnext\r");
  dev.set_key_source(KeySource::script);
  Console con(dev);
  EXPECT_EQ(input_line(con).end, LineEnd::refused);
  EXPECT_EQ(dev.take_output(), "=ca\af.bin\r\n");
  EditedLine next = input_line(con);
  EXPECT_TRUE(next.entered());
  EXPECT_STREQ(con.line_buffer, "next");
}

// The end of the input inside a line ends the program as a failed command
// would; between lines it ends it cleanly.
TEST(LineEditor, TheEndOfTheInputInsideALineIsAFailure) {
  for (const char* keys : {"W 0,7FFF", ""}) {
    ScriptDevice dev(keys);
    dev.set_key_source(KeySource::script);
    Console con(dev);
    try {
      input_line(con);
      ADD_FAILURE() << keys;
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.code, exit_line_cut_off) << keys;
    }
    EXPECT_FALSE(con.in_line);
    try {
      read_key(con);
      ADD_FAILURE() << keys;
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.code, 0) << keys;
    }
  }
}

TEST(LineEditor, LengthLimits) {
  // 158 single bytes, then more keys are ignored without echo.
  {
    ScriptDevice dev(std::string(160, 'x') + "\r");
    Console con(dev);
    EXPECT_EQ(input_line(con).length, 158);
    EXPECT_EQ(dev.output(), "=" + std::string(158, 'x') + "\r\n");
  }
  // With 157 bytes a double-byte character is still taken: 159 bytes.
  {
    const std::string kanji = cp("漢");
    ScriptDevice dev(std::string(157, 'x') + kanji + kanji + "y\r");
    Console con(dev);
    EXPECT_EQ(input_line(con).length, 159);
    EXPECT_EQ(std::string(con.line_buffer), std::string(157, 'x') + kanji);
    EXPECT_EQ(dev.output(), "=" + std::string(157, 'x') + kanji + "\r\n");
  }
}

TEST(Console, TextAndFormat) {
  ScriptDevice dev;
  Console con(dev);
  put_text(con, "a\nb\r\nc");
  EXPECT_EQ(dev.take_output(), "a\r\nb\r\r\nc");
  EXPECT_EQ(print_fmt(con, "%s", "?-Help"), 6);
  EXPECT_EQ(print_fmt(con, "\r%06lX", 0x1234ul), 7);  // counted without the added carriage returns
  EXPECT_EQ(print_fmt(con, "x\n"), 2);
  EXPECT_EQ(dev.take_output(), "?-Help\r001234x\r\n");
  // One call formats at most 255 characters.
  EXPECT_EQ(print_fmt(con, "%s", std::string(300, 'y').c_str()), 255);
  EXPECT_EQ(dev.take_output(), std::string(255, 'y'));
}

TEST(Console, KeyPollingHoldsTheKey) {
  ScriptDevice dev;
  Console con(dev);
  EXPECT_FALSE(key_ready(con));
  dev.add_keys("k");
  EXPECT_TRUE(key_ready(con));
  EXPECT_TRUE(key_ready(con));  // still held until read
  EXPECT_EQ(read_key(con), 'k');
  EXPECT_FALSE(key_ready(con));
  // A NUL byte never reaches a reader.
  dev.add_keys(std::string("\0m", 2));
  EXPECT_FALSE(key_ready(con));
  EXPECT_EQ(read_key(con), 'm');
  // Double-byte keys and the 0xFF prefix combine two bytes.
  dev.add_keys("\x88\x9f\xff\x10");
  EXPECT_EQ(read_key(con), 0x889F);
  EXPECT_EQ(read_key(con), 0xFF10);
}

TEST(Console, ScriptKeysBelongToPromptsNotToPolls) {
  ScriptDevice dev("ab\x88\x9f");
  dev.set_key_source(KeySource::script);
  Console con(dev);
  // The poll of a running command sees none of them, and takes none.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(key_ready(con));
  // A loop that a key ends sees the next one, and the read gets it.
  EXPECT_TRUE(key_waiting(con));
  EXPECT_FALSE(key_ready(con));  // held for the read, still not the running command's
  EXPECT_EQ(read_key(con), 'a');
  EXPECT_EQ(read_key(con), 'b');
  EXPECT_EQ(read_key(con), 0x889F);
  // At the end of the input such a loop ends, and the read ends the program.
  EXPECT_TRUE(key_waiting(con));
  EXPECT_FALSE(key_ready(con));
  try {
    read_key(con);
    FAIL() << "the end of the input did not end the program";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 0);
  }
}

TEST(Console, KeyboardKeysReachBothPolls) {
  ScriptDevice dev;
  Console con(dev);
  EXPECT_TRUE(key_waiting(con));  // nothing typed and nothing more to come
  dev.add_keys("k");
  EXPECT_TRUE(key_ready(con));
  EXPECT_TRUE(key_waiting(con));
  EXPECT_EQ(read_key(con), 'k');
}


// The word wrapper: a text that fits stays as it is; a longer one breaks at
// blanks, its continuations indented; a word longer than a line stands alone.
TEST(WordWrap, BreaksAtBlanks) {
  struct Case {
    std::string text;
    size_t width;
    size_t indent;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"fits  as  it is", 15, 2, {"fits  as  it is"}},
      {"one two three four", 9, 2, {"one two", "  three", "  four"}},
      {"  lead blanks stay here", 12, 4, {"  lead", "    blanks", "    stay", "    here"}},
      {"hint: averyveryverylongword and more", 12, 6, {"hint:", "      averyveryverylongword", "      and", "      more"}},
      {"exactly ten", 10, 0, {"exactly", "ten"}},
      {"a b", 1, 0, {"a", "b"}},
      // Several lines: each wrapped on its own, the later ones under their own text.
      {"Err:one two three\n  four five six\n", 12, 2, {"Err:one two", "  three", "  four five", "    six"}},
      {"short\n  lines\n", 12, 2, {"short\n  lines\n"}},
  };
  for (const Case& c : cases) EXPECT_EQ(wrap_words(c.text, c.width, c.indent), c.lines) << c.text;
}

// A hint that comes while a line is edited waits for the line's end.
TEST(WordWrap, AHintWaitsForTheLineBeingEdited) {
  struct HintingDevice final : ConsoleDevice {
    Console* con = nullptr;
    std::string keys = "ab\r";
    std::string out;
    size_t at = 0;
    void write(const char* bytes, size_t count) override { out.append(bytes, count); }
    void flush() override {}
    int poll_key() override { return wait_key(); }
    int wait_key() override {
      if (at == 1) print_hint(*con, "said mid-line");
      return at < keys.size() ? static_cast<unsigned char>(keys[at++]) : -1;
    }
    bool input_ended() override { return at >= keys.size(); }
  } dev;
  Console con(dev);
  dev.con = &con;
  con.hints = true;
  input_line(con);
  EXPECT_EQ(dev.out, "=ab\r\nhint: said mid-line\r\n");
}

}  // namespace
}  // namespace zek
