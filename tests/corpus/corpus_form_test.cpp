// The corpus's stored forms: escaped texts, hex dumps, digests and the
// references between variants must give back every byte, and a difference
// must be found where it is, or the replay compares something other than
// what was recorded.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "corpus/corpus.h"

namespace zek::test::corpus {

namespace fs = std::filesystem;

namespace {

TEST(CorpusForm, EscapedTextGivesBackEveryByte) {
  // The loop yields all 256 values in rising order, so no lead byte from 0xC2 up is followed by a
  // continuation byte and everything from 0x80 up must go through a \xNN escape.
  std::string every_byte;
  for (int i = 0; i < 256; ++i) every_byte += static_cast<char>(i);
  const std::string samples[] = {
      every_byte,
      "27256 (12.5v)=\r\n# OK.\a\r\n",
      "\xEF\xBE\x83\xEF\xBE\x9E 全角 \x83\x65\x83\x58\x83\x67",  // UTF-8 and CP932 side by side
      "\\x41\\r\\",                                              // backslashes that look like escapes
      "\xE3\x81",                                                // a character cut off
      "no end of line",
  };
  for (const std::string& bytes : samples) {
    for (Form form : {Form::text, Form::line, Form::keys}) {
      const std::string text = escape(bytes, form);
      // In the line and keys forms unescape drops a raw newline, so a newline in the bytes
      // survives only as a written \n; in the text form the raw newline is the data itself.
      EXPECT_EQ(unescape(text, form), bytes) << text;
      // Argument, environment and step files hold one entry a line and are split at newlines
      // before unescaping, so a raw one would cut an entry in two.
      if (form == Form::line) {
        EXPECT_EQ(text.find('\n'), std::string::npos) << text;
      }
    }
  }
  // \302\205 is well-formed UTF-8 for U+0085, but a C1 control counts as no character, so both
  // bytes are written in hex while é stays readable.
  EXPECT_EQ(escape("\r\n\033\177\302\205é", Form::line), "\\r\\n\\e\\x7F\\xC2\\x85é");
}

TEST(CorpusForm, LargeFilesAndOutputsAreDigestedAndTheChangeIsLocated) {
  Session s;
  s.files = {{"same.bin", std::string(64, '\0')}, {"changed.bin", "old"}};
  Outcome o;
  o.status = 0;
  // 40000 bytes exceed the 12 KB kept whole for output, so the record holds stdout.digest in place
  // of stdout.
  o.out = std::string(20000, 'a') + std::string(20000, 'b');
  // Only same.bin equals its input. The 0x01 bytes rule out text for changed.bin, and image.bin
  // fails because each 0xFF would take four characters escaped.
  o.left = {{"same.bin", std::string(64, '\0')},
            {"changed.bin", std::string(40, '\x01')},
            {"new.hex", ":00000001FF\n"},
            {"image.bin", std::string(0x8000, '\xFF') + "programmed"}};
  const Record r = record_of(s, o);
  EXPECT_EQ(r.count("stdout.digest"), 1u);
  EXPECT_EQ(r.count("files/same.bin"), 0u);
  EXPECT_EQ(r.count("files/changed.bin.hexdump"), 1u);
  EXPECT_EQ(r.at("files/new.hex"), ":00000001FF\n");
  // An erased image dumps as its repeated row once.
  EXPECT_LT(r.at("files/image.bin.hexdump").size(), 300u) << r.at("files/image.bin.hexdump");
  // The listing is stored because the set of names differs from the inputs'; a changed size alone
  // would not bring it in.
  EXPECT_EQ(r.count("left"), 1u);

  Outcome changed = o;
  // The digest blocks are 4096 bytes here, and 30000 / 4096 is 7 and a remainder, so the change
  // lies in the block at 7 * 4096 = 28672.
  changed.out[30000] = 'c';
  // The changed outcome is passed too, since a digest holds only hashes and the excerpt shown must
  // come from the raw output.
  const std::string difference = first_difference(r, record_of(s, changed), changed);
  EXPECT_NE(difference.find("stdout.digest: first difference in the block at byte 28672"), std::string::npos)
      << difference;
  EXPECT_EQ(first_difference(r, record_of(s, o), o), "");
}

TEST(CorpusForm, SessionFoldersReadBackAsWritten) {
  char pattern[] = "/tmp/zek-corpus-form-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  Session s;
  // Family and name are not stored in the folder; read_session takes them from its caller.
  s.family = "memory";
  s.name = "sample";
  s.args = {"a b", "-k", "\xE3\x83\x87.bin"};
  s.env = {"ZEK_SIM=chip=2732,image=chip.bin", "LC_ALL=C.UTF-8"};
  // Each \r or \n ends a line in the keys file. As these keys end in one, write_session adds no
  // newline of its own.
  s.keys = "F0,F,1\rD0,F\r\x1b\bQ\r\n";
  // The dump shows rows 000000, 000010 and 000020, then "*" and the end offset 001000, from which
  // undump knows how many erased rows to restore.
  s.files = {{"chip.bin", std::string(0x1000, '\xFF').replace(0x10, 3, "abc")},
             {"in.hex", ":00000001FF\r\n"},
             {"sub/in.bin", std::string("\0\1\2", 3)}};
  write_session(dir + "/piped", s);
  Session back = read_session(dir + "/piped", "memory", "sample");
  EXPECT_EQ(back.args, s.args);
  EXPECT_EQ(back.env, s.env);
  EXPECT_EQ(back.keys, s.keys);
  // Files come back sorted by stored name, so the inputs above are listed in that order for the
  // comparison by index.
  ASSERT_EQ(back.files.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(back.files[i].name, s.files[i].name);
    EXPECT_EQ(back.files[i].bytes, s.files[i].bytes) << s.files[i].name;
  }
  s.at_terminal = true;
  // The first space ends the step's word, so the prompt may contain one itself; the \r in the keys
  // is escaped, and a skip is written as its word alone.
  s.steps = {{Step::Kind::prompt, "27256 (12.5v)="},
             {Step::Kind::send, "Y0,FF\rx"},
             {Step::Kind::skip, ""},
             {Step::Kind::signal, "15"}};
  // A separate folder is needed because read_session decides between terminal and piped by whether
  // a steps file exists.
  write_session(dir + "/terminal", s);
  back = read_session(dir + "/terminal", "memory", "sample");
  ASSERT_TRUE(back.at_terminal);
  ASSERT_EQ(back.steps.size(), s.steps.size());
  for (size_t i = 0; i < s.steps.size(); ++i) {
    EXPECT_EQ(back.steps[i].kind, s.steps[i].kind);
    EXPECT_EQ(back.steps[i].text, s.steps[i].text);
  }
  fs::remove_all(dir);
}

TEST(CorpusForm, AVariantReadsTheItemsItSharesFromAnEarlierOne) {
  char pattern[] = "/tmp/zek-corpus-form-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  const Record ja = {{"status", "0\n"}, {"stdout", "ja\n"}, {"trace", "E0\n"}};
  const Record hints = {{"status", "0\n"}, {"stdout", "ja\nhint: x\n"}, {"trace", "E0\n"}};
  const Record en = {{"status", "2\n"}, {"stdout", "ja\nhint: x\n"}, {"trace", "E0\n"}};
  write_record((dir / "ja").string(), ja, {});
  write_record((dir / "ja-hints").string(), hints, {{"ja", ja}});
  // The first earlier variant with an equal item is the one named: trace refers to ja, though
  // ja-hints has it too, and stdout to ja-hints, as ja's differs.
  write_record((dir / "en").string(), en, {{"ja", ja}, {"ja-hints", hints}});
  EXPECT_FALSE(fs::exists(dir / "en" / "trace"));
  EXPECT_FALSE(fs::exists(dir / "en" / "stdout"));
  EXPECT_TRUE(fs::exists(dir / "en" / "status"));
  EXPECT_EQ(read_record((dir / "ja-hints").string()), hints);
  // Reading en follows two levels: its same file leads to the sibling ja-hints, whose own status
  // and trace are in turn taken from ja.
  EXPECT_EQ(read_record((dir / "en").string()), en);
  fs::remove_all(dir);
}

}  // namespace

}  // namespace zek::test::corpus
