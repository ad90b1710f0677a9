// The one-shot command line read into a request, or refused with its line,
// before anything is sent to the board.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "rom/catalogue.h"
#include "shell/oneshot/request.h"

namespace zek {
namespace {

// Puts the program name in front as argument 0, so the tests list just what a user types after it.
// The vector is taken by value because it is changed.
std::vector<std::string> line(std::vector<std::string> words) {
  words.insert(words.begin(), "zek");
  return words;
}

TEST(OneShotRequest, OptionsAreTaken) {
  RomCatalogue rom;
  ParsedRequest w = parse_request(line({"write", "-t", "256", "--split", "1", "--offset", "8000", "--pulse", "100",
                                        "--add", "2", "--no-verify", "--ems", "3", "--port", "2", "-q", "--json",
                                        "--format", "s28", "--config", "my.cfg", "in.hex"}),
                                  rom);
  // Asserted, not just expected: after a refusal the optional fields read below, such as the type,
  // may be empty, and reading them would be undefined.
  ASSERT_FALSE(w.refusal) << *w.refusal;
  const Request& r = w.request;
  EXPECT_EQ(r.row->value, Word::write);
  // The type is kept as an index into this catalogue, and "256" is accepted as a short form of
  // 27256.
  EXPECT_STREQ(rom.rom_types[*r.type].title, "27256");
  EXPECT_EQ(r.split, SplitMode::odd);
  EXPECT_TRUE(r.split_given);
  EXPECT_EQ(r.offset, 0x8000u);
  EXPECT_EQ(r.pulse, 100);
  EXPECT_EQ(r.add, 2);
  EXPECT_EQ(r.ems_units, 3);
  // Port numbers are typed from 1 but stored from 0.
  EXPECT_EQ(r.lpt_index, 1);
  EXPECT_FALSE(r.port_device);
  EXPECT_TRUE(r.quiet);
  EXPECT_TRUE(r.json);
  EXPECT_EQ(r.format, FileFormat::srecord);
  // One word sets two fields: s28 is the S-record format with data records of type S2.
  EXPECT_EQ(r.srec_type, 2);
  EXPECT_EQ(r.config, "my.cfg");
  EXPECT_FALSE(r.verify_after);
  EXPECT_EQ(r.file, "in.hex");

  // The full type name in any case; a blank check takes no file.
  EXPECT_TRUE(parse_request(line({"blank", "--type", "27c256"}), rom).refusal) << "27C256 is no type of the catalogue";
  // A device path already counts from 0, so parport2 gives index 2, where the plain number 2 gives
  // index 1. port_device records which of the two forms was used.
  ParsedRequest b = parse_request(line({"blank", "--type", "n32a", "--port", "/dev/parport2"}), rom);
  ASSERT_FALSE(b.refusal) << *b.refusal;
  EXPECT_TRUE(b.request.file.empty());
  EXPECT_EQ(b.request.lpt_index, 2);
  EXPECT_TRUE(b.request.port_device);
  EXPECT_TRUE(parse_request(line({"read", "-h"}), rom).request.help);
}

// Whether the chip is read follows from -t alone. Without it the words that are no options are the
// files, kept in order even when options stand between them; --dat may be repeated and collects
// its values in the same way.
TEST(OneShotRequest, IdentifyTakesFilesOrTheChip) {
  RomCatalogue rom;
  ParsedRequest files = parse_request(line({"identify", "--dat", "a.xml", "x.bin", "--dat", "dats", "--split", "1", "-",
                                            "--json"}),
                                      rom);
  ASSERT_FALSE(files.refusal) << *files.refusal;
  EXPECT_FALSE(files.request.reads_chip());
  EXPECT_EQ(files.request.dats, (std::vector<std::string>{"a.xml", "dats"}));
  EXPECT_EQ(files.request.files, (std::vector<std::string>{"x.bin", "-"}));
  EXPECT_EQ(files.request.split, SplitMode::odd);
  ParsedRequest chip = parse_request(line({"identify", "-t", "2764", "--passes", "99", "--split", "A"}), rom);
  ASSERT_FALSE(chip.refusal) << *chip.refusal;
  EXPECT_TRUE(chip.request.reads_chip());
  EXPECT_EQ(chip.request.passes, 99u);
  EXPECT_TRUE(chip.request.dats.empty());
  EXPECT_EQ(parse_request(line({"read", "-t", "256", "--passes=3", "o.bin"}), rom).request.passes, 3u);
  EXPECT_EQ(parse_request(line({"read", "-t", "256", "o.bin"}), rom).request.passes, 1u);
}

// The forms getopt_long gives, each to the same request.
TEST(OneShotRequest, EveryFormOfAnOptionReadsAlike) {
  // The type may be joined to its option, the hexadecimal prefix may be absent or in either case,
  // and the file may stand before, between or after the options. Each form has to give type 27256,
  // offset 8000 and the file a.hex.
  const std::vector<std::vector<std::string>> forms = {
      {"write", "-t", "256", "--offset", "0x8000", "a.hex"},
      {"write", "-t256", "--offset=0X8000", "a.hex"},
      {"write", "--type", "256", "--offset", "8000", "a.hex"},
      {"write", "--type=256", "a.hex", "--offset", "8000"},
      {"write", "a.hex", "--type=27256", "--offset=0x8000"},
      {"write", "--ty=256", "--off", "8000", "a.hex"},  // an unambiguous prefix
  };
  RomCatalogue rom;
  for (const std::vector<std::string>& f : forms) {
    ParsedRequest p = parse_request(line(f), rom);
    ASSERT_FALSE(p.refusal) << *p.refusal;
    EXPECT_STREQ(rom.rom_types[*p.request.type].title, "27256") << f[1];
    EXPECT_EQ(p.request.offset, 0x8000u) << f[1];
    EXPECT_EQ(p.request.file, "a.hex") << f[1];
  }
  // Lower-case hex, and below zero modulo 2^32.
  EXPECT_EQ(parse_request(line({"verify", "-t", "256", "--offset", "7fff", "a"}), rom).request.offset, 0x7FFFu);
  // The word after --offset is its value even though it starts with a dash. -100 becomes 2^32 -
  // 0x100, that is FFFFFF00.
  EXPECT_EQ(parse_request(line({"verify", "-t", "256", "--offset", "-100", "a"}), rom).request.offset, 0xFFFFFF00u);
}

// The name is passed on byte for byte: a leading slash, a dash after "--" and bytes that are not
// valid UTF-8 stay as they were typed.
TEST(OneShotRequest, PathsAreTakenAsGiven) {
  struct Case {
    std::vector<std::string> words;
    const char* file;
  };
  const Case cases[] = {
      {{"write", "-t", "256", "/export/a.bin"}, "/export/a.bin"},  // no DOS switch
      {{"write", "-t", "256", "/e5"}, "/e5"},
      {{"write", "-t", "256", "-"}, "-"},                    // standard input
      {{"write", "-t", "256", "--", "-t"}, "-t"},            // -- ends the options
      {{"read", "-t", "256", "--", "--json"}, "--json"},
      {{"write", "-t", "256", "donn\xC3\xA9" "es.bin"}, "donn\xC3\xA9" "es.bin"},
      {{"write", "-t", "256", "bad\xFF.bin"}, "bad\xFF.bin"},  // not UTF-8: still the same bytes
  };
  RomCatalogue rom;
  for (const Case& c : cases) {
    ParsedRequest p = parse_request(line(c.words), rom);
    ASSERT_FALSE(p.refusal) << *p.refusal;
    EXPECT_EQ(p.request.file, c.file);
    // The single dash alone means a pipe; other names that start with a dash are ordinary files.
    EXPECT_EQ(p.request.piped(), std::string(c.file) == "-");
  }
}

TEST(OneShotRequest, RefusalsNameTheProblem) {
  struct Case {
    std::vector<std::string> words;
    const char* refusal;  // its first line
  };
  // A number has to be well formed as a whole and in range before it is stored. 100000010 needs 33
  // bits; cut to 32 it would pass as 10. "0x" has no digits, and a pulse is plain decimal, so 1e3
  // and 0x100 are refused. When several options do not belong to the word, the message names the
  // first: blank reports --pulse, not --add.
  const Case cases[] = {
      {{"write", "a.hex"}, "zek write: -t TYPE is needed (zek types lists them)"},
      {{"write", "a.hex", "-t"}, "zek write: -t needs a value"},
      {{"write", "a.hex", "--offset"}, "zek write: --offset needs a value"},
      {{"write", "-t", "27C256", "a.hex"}, "zek write: no ROM type 27C256 (zek types lists them)"},
      {{"read", "-t", "256"}, "zek read: a file is needed"},
      {{"read", "-t", "256", "a", "b"}, "zek read: one file only"},
      {{"blank", "-t", "256", "x.bin"}, "zek blank: takes no file"},
      {{"write", "-t", "256", "--split", "2", "a"}, "zek write: --split takes 0 or 1 (16-bit) or A, B, C, D (32-bit), not 2"},
      {{"write", "-t", "256", "--offset", "1G", "a"},
       "zek write: --offset takes a hexadecimal address of at most 32 bits, not 1G"},
      {{"write", "-t", "256", "--offset", "100000010", "a"},
       "zek write: --offset takes a hexadecimal address of at most 32 bits, not 100000010"},
      {{"write", "-t", "256", "--offset", "0x", "a"},
       "zek write: --offset takes a hexadecimal address of at most 32 bits, not 0x"},
      {{"write", "-t", "256", "--pulse", "49", "a"}, "zek write: --pulse takes a width of 50 to 50000 us, not 49"},
      {{"write", "-t", "256", "--pulse", "1e3", "a"}, "zek write: --pulse takes a width of 50 to 50000 us, not 1e3"},
      {{"write", "-t", "256", "--pulse", "0x100", "a"}, "zek write: --pulse takes a width of 50 to 50000 us, not 0x100"},
      {{"write", "-t", "256", "--add", "5", "a"}, "zek write: --add takes a multiple of 0 to 4, not 5"},
      {{"write", "-t", "256", "--ems", "99999", "a"}, "zek write: --ems takes a count of 64 KB units, not 99999"},
      {{"write", "-t", "256", "--port", "4", "a"},
       "zek write: --port takes an LPT number 1 to 3 or /dev/parport0 to 2, not 4"},
      {{"read", "-t", "256", "--format", "elf", "a"}, "zek read: --format takes bin, hex, srec, s19, s28 or s37, not elf"},
      {{"write", "-t", "256", "--bogus", "a"}, "zek write: unknown option --bogus (see zek write -h)"},
      {{"write", "-t", "256", "-x", "a"}, "zek write: unknown option -x (see zek write -h)"},
      {{"write", "--p", "1", "-t", "256", "a"}, "zek write: unknown option --p (see zek write -h)"},  // --pulse or --port
      // Options of other words: refused with the word's usage.
      {{"verify", "-t", "256", "--no-verify", "a"}, "zek verify: verify takes no --no-verify"},
      {{"read", "-t", "256", "--offset", "100", "a"}, "zek read: read takes no --offset"},
      {{"blank", "-t", "256", "--split", "1"}, "zek blank: blank takes no --split"},
      {{"blank", "-t", "256", "--pulse", "100", "--add", "3"}, "zek blank: blank takes no --pulse"},
      {{"types", "--json"}, "zek types: types takes no --json"},
      {{"read", "-t", "256", "--passes", "0", "a"}, "zek read: --passes takes a count of 1 to 99, not 0"},
      {{"read", "-t", "256", "--passes", "100", "a"}, "zek read: --passes takes a count of 1 to 99, not 100"},
      {{"verify", "-t", "256", "--passes", "3", "a"}, "zek verify: verify takes no --passes"},
      {{"read", "-t", "256", "--dat", "x.dat", "a"}, "zek read: read takes no --dat"},
      // identify: files, or -t TYPE to read the chip, not both; a chip's options need the chip.
      {{"identify"}, "zek identify: a file or -t TYPE is needed"},
      {{"identify", "--dat", "d"}, "zek identify: a file or -t TYPE is needed"},
      {{"identify", "-t", "256", "a.bin"}, "zek identify: -t TYPE reads the chip: give no file with it"},
      {{"identify", "--passes", "3", "a.bin"}, "zek identify: --passes is for -t TYPE, which reads the chip"},
      {{"identify", "--port", "2", "a.bin"}, "zek identify: --port is for -t TYPE, which reads the chip"},
      {{"identify", "-t", "256", "--offset", "10"}, "zek identify: identify takes no --offset"},
  };
  RomCatalogue rom;
  for (const Case& c : cases) {
    ParsedRequest parsed = parse_request(line(c.words), rom);
    ASSERT_TRUE(parsed.refusal) << c.refusal;
    // A refusal may go on with a usage text. Without a line break find returns npos, and substr
    // then takes the whole string.
    EXPECT_EQ(parsed.refusal->substr(0, parsed.refusal->find('\n')), c.refusal);
    // The usage follows only when a known option belongs to other words. The two dashes in the
    // search text keep "takes no file" out of this group.
    const bool with_usage = std::string(c.refusal).find(" takes no --") != std::string::npos;
    EXPECT_EQ(parsed.refusal->find("\nusage: zek " + c.words[0]) != std::string::npos, with_usage) << *parsed.refusal;
  }
}

// The parser keeps no state between calls, and POSIXLY_CORRECT (which stops
// getopt at the first argument that is no option) changes nothing.
TEST(OneShotRequest, TheParserIsAFunctionOfItsArguments) {
  RomCatalogue rom;
  const std::vector<std::string> after = line({"verify", "a.hex", "-t", "256", "--offset", "10"});
  // This parse stops at -t, which lacks its value, after -q has been taken. Anything it left
  // behind would show in the next call.
  ASSERT_FALSE(parse_request(line({"write", "-q", "-t"}), rom).request.json);  // a refusal part-way
  // In the next arguments the file comes before -t and --offset. A parser that obeyed this
  // variable would stop at a.hex and miss both.
  setenv("POSIXLY_CORRECT", "1", 1);
  ParsedRequest p = parse_request(after, rom);
  // Removed before the first assertion, because a failing ASSERT leaves the test at once and the
  // variable would stay set for later tests.
  unsetenv("POSIXLY_CORRECT");
  ASSERT_FALSE(p.refusal) << *p.refusal;
  EXPECT_EQ(p.request.offset, 0x10u);
  // The -q of the refused call must not carry over.
  EXPECT_FALSE(p.request.quiet);
  ParsedRequest again = parse_request(after, rom);
  ASSERT_FALSE(again.refusal) << *again.refusal;
  EXPECT_EQ(again.request.file, "a.hex");
}

TEST(OneShotRequest, AnUnknownWordIsToldFromAFile) {
  // Stands in for the file system: "image" is the one path that exists.
  auto exists = [](const std::string& path) { return path == "image"; };
  struct Case {
    std::vector<std::string> words;
    bool unknown;
  };
  // A first word is unknown only if several signs agree: it is no word of the list, no existing
  // file, has no dot or slash as a file's name would, does not itself start with a dash, and an
  // option such as -t follows. "burn x" lacks the option, so it is left to the older start-up
  // form.
  const Case cases[] = {
      {{"burn", "-t", "256", "x"}, true},
      {{"burn", "x"}, false},              // a start-up file and its offset
      {{"burn"}, false},
      {{"image", "-t", "256"}, false},     // an existing file
      {{"a.hex", "-t", "256"}, false},     // a file's name
      {{"dir/x", "-t", "256"}, false},
      {{"write", "-t", "256", "x"}, false},  // a word
      {{"-k", "-t"}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_unknown_word(line(c.words), exists), c.unknown) << c.words[0];
}

// Each word's help lists exactly the options it takes, within 80 columns.
TEST(OneShotRequest, TheUsageListsTheWordsOptions) {
  for (const WordRow& row : word_list()) {
    const std::string usage = usage_text(row);
    size_t start = 0;
    // The step moves start past the line break just found, so end - start is the length of one
    // line without its break.
    for (size_t end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1)
      EXPECT_LE(end - start, 80u) << usage.substr(start, end - start);  // CP932: a byte a column
    for (const OptionRow& o : option_rows) {
      // An option that takes a value is searched with a blank after its name, so it counts as
      // listed only when something follows it on the line.
      const bool listed = usage.find(std::string("--") + o.name + (o.value ? " " : "")) != std::string::npos;
      // Compared for equality, so the test fails both for an option taken but not listed and for
      // one listed but not taken.
      EXPECT_EQ(listed, (row.takes & option_bit(o.option)) != 0) << row.word << " --" << o.name;
    }
  }
  for (const std::string& l : one_shot_help_lines()) EXPECT_LE(l.size(), 80u) << l;
}

}  // namespace
}  // namespace zek
