// The one-shot command line read into a request, or refused with its line,
// before anything is sent to the board.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rom/catalogue.h"
#include "shell/oneshot/request.h"

namespace zek {
namespace {

std::vector<std::string> line(std::vector<std::string> words) {
  words.insert(words.begin(), "zek");
  return words;
}

TEST(OneShotRequest, OptionsAreTaken) {
  RomCatalogue rom;
  ParsedRequest w = parse_request(
      line({"write", "-t", "256", "--split", "1", "--offset", "8000", "--pulse", "100", "--add", "2", "--no-verify",
            "/E3", "in.hex"}),
      rom);
  ASSERT_FALSE(w.refusal) << *w.refusal;
  EXPECT_EQ(w.request.row->value, Word::write);
  EXPECT_STREQ(rom.rom_types[*w.request.type].title, "27256");
  EXPECT_EQ(w.request.split, SplitMode::odd);
  EXPECT_TRUE(w.request.split_given);
  EXPECT_EQ(w.request.offset, 0x8000);
  EXPECT_EQ(w.request.pulse, 100);
  EXPECT_EQ(w.request.add, 2);
  EXPECT_EQ(w.request.ems_units, 3);
  EXPECT_FALSE(w.request.verify_after);
  EXPECT_EQ(w.request.file, "in.hex");

  // The full type name in any case; a blank check takes no file.
  ParsedRequest b = parse_request(line({"blank", "--type", "27c256"}), rom);
  EXPECT_TRUE(b.refusal) << "27C256 is no type of the catalogue";
  b = parse_request(line({"blank", "--type", "n32a"}), rom);
  ASSERT_FALSE(b.refusal) << *b.refusal;
  EXPECT_TRUE(b.request.file.empty());
  EXPECT_TRUE(parse_request(line({"read", "-h"}), rom).request.help);
}

TEST(OneShotRequest, RefusalsNameTheProblem) {
  struct Case {
    std::vector<std::string> words;
    const char* refusal;
  };
  const Case cases[] = {
      {{"write", "a.hex"}, "zek write: -t TYPE is needed (zek types lists them)"},
      {{"write", "-t"}, "zek write: -t needs a value"},
      {{"write", "-t", "27C256", "a.hex"}, "zek write: no ROM type 27C256 (zek types lists them)"},
      {{"read", "-t", "256"}, "zek read: a file is needed"},
      {{"read", "-t", "256", "a", "b"}, "zek read: one file only"},
      {{"blank", "-t", "256", "x.bin"}, "zek blank: takes no file"},
      {{"write", "-t", "256", "--split", "2", "a"}, "zek write: --split takes 0 or 1 (16-bit) or A, B, C, D (32-bit), not 2"},
      {{"write", "-t", "256", "--offset", "1G", "a"}, "zek write: --offset takes a hexadecimal address, not 1G"},
      {{"write", "-t", "256", "--pulse", "49", "a"}, "zek write: --pulse takes a width of 50 to 50000 us, not 49"},
      {{"write", "-t", "256", "--pulse", "1e3", "a"}, "zek write: --pulse takes a width of 50 to 50000 us, not 1e3"},
      {{"write", "-t", "256", "--pulse", "0000000100", "a"},
       "zek write: --pulse takes a width of 50 to 50000 us, not 0000000100"},
      {{"write", "-t", "256", "--add", "5", "a"}, "zek write: --add takes a multiple of 0 to 4, not 5"},
      {{"write", "-t", "256", "/E99999", "a"}, "zek write: /E takes a count of 64 KB units, not 99999"},
      {{"verify", "-t", "256", "--no-verify", "a"}, "zek verify: unknown option --no-verify (see zek verify -h)"},
      {{"write", "-t", "256", "--bogus", "a"}, "zek write: unknown option --bogus (see zek write -h)"},
  };
  RomCatalogue rom;
  for (const Case& c : cases) {
    ParsedRequest parsed = parse_request(line(c.words), rom);
    ASSERT_TRUE(parsed.refusal) << c.refusal;
    EXPECT_EQ(*parsed.refusal, c.refusal);
  }
}

}  // namespace
}  // namespace zek
