// The DAT readers and the naming of images: a small DAT of each format,
// made here with a known image's checksums in it, names the image (SHA-1
// confirmed where listed); an unlisted image has none; a smaller size is
// looked up; a malformed DAT is named with its line and the others still
// count.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "files/dat/identify.h"
#include "rom/shape.h"
#include "support/temp_dir.h"

namespace zek::test {
namespace {

using Bytes = std::vector<uint8_t>;

// The generator's output is fixed by the standard, so one size and seed give the same bytes on
// every run; each 32-bit number is cut to its low byte.
Bytes random_image(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  for (uint8_t& x : b) x = static_cast<uint8_t>(gen());
  return b;
}

// An image together with the texts a DAT would list for it. The texts come from checksums_of, so
// these tests exercise the reading of DATs and the matching, not the checksum arithmetic.
struct Known {
  Bytes bytes;
  std::string crc;  // upper case, as some DATs write it
  std::string sha1;
  explicit Known(Bytes b) : bytes(std::move(b)) {
    // This reads the member, since the parameter b has already been moved from.
    const Checksums c = checksums_of(bytes);
    crc = crc32_text(c.crc32);
    for (char& ch : crc) ch = static_cast<char>(std::toupper(ch));
    sha1 = sha1_text(c.sha1);
  }
  std::string size() const { return std::to_string(bytes.size()); }
};

// Built on the first call and kept until the program ends, so references and views into its bytes
// stay valid across tests.
const Known& image_a() {
  static const Known k(random_image(8192, 1));
  return k;
}
const Known& image_b() {
  static const Known k(random_image(4096, 2));
  return k;
}
// Forty hexadecimal digits, so a reader accepts it as well formed and just the comparison with an
// image's real SHA-1 can turn it down.
const std::string wrong_sha1(40, 'a');

// The first ROM has image A's size but no checksum, so size alone must not make a match. Image B
// is listed twice with the right size and CRC32: chance.u3 adds a wrong SHA-1 and must drop out,
// while char.u4 lists none and must stay as an unconfirmed match. The sets are a game and a
// machine element, and both have to be read.
std::string datafile() {
  const Known& a = image_a();
  const Known& b = image_b();
  return "<?xml version=\"1.0\"?>\n<datafile>\n <header>\n  <name>Test Boards</name>\n </header>\n"
         " <game name=\"board1\">\n  <description>A board</description>\n"
         "  <rom name=\"nodump.u1\" size=\"8192\" status=\"nodump\"/>\n"
         "  <rom name=\"prog.u2\" size=\"" + a.size() + "\" crc=\"" + a.crc + "\" sha1=\"" + a.sha1 + "\"/>\n"
         " </game>\n <machine name=\"board2\">\n"
         "  <rom name=\"chance.u3\" size=\"" + b.size() + "\" crc=\"" + b.crc + "\" sha1=\"" + wrong_sha1 + "\"/>\n"
         "  <rom name=\"char.u4\" size=\"" + b.size() + "\" crc=\"" + b.crc + "\"/>\n </machine>\n</datafile>\n";
}

// One size is written in hexadecimal and the other in decimal: 0x2000 is image A's 8192 bytes and
// 4096 is image B's, together the data area's 12288. The ROMs lie two levels below the software
// element whose name the match must carry.
std::string software_list() {
  const Known& a = image_a();
  const Known& b = image_b();
  return "<?xml version=\"1.0\"?>\n<!DOCTYPE softwarelist SYSTEM \"softwarelist.dtd\">\n"
         "<softwarelist name=\"carts\" description=\"Cartridges\">\n <software name=\"cart1\">\n"
         "  <description>A cartridge</description>\n  <part name=\"cart\" interface=\"cart\">\n"
         "   <dataarea name=\"rom\" size=\"12288\">\n"
         "    <rom name=\"low.bin\" size=\"0x2000\" crc=\"" + a.crc + "\" sha1=\"" + a.sha1 + "\" offset=\"0\"/>\n"
         "    <rom name=\"high.bin\" size=\"" + b.size() + "\" crc=\"" + b.crc + "\" sha1=\"" + b.sha1 +
         "\" offset=\"0x2000\"/>\n   </dataarea>\n  </part>\n </software>\n</softwarelist>\n";
}

// Names appear both bare and quoted, and "prog 9.bin" holds a space that would split it without
// the quotes. The disk entry has no size or CRC32 and must not disturb the ROM before it.
std::string text_dat() {
  const Known& a = image_a();
  return "clrmamepro (\n\tname \"Text Boards\"\n\tdescription \"Boards in text\"\n)\n\n"
         "game (\n\tname board9\n\tdescription \"The ninth (rev A)\"\n"
         "\trom ( name \"prog 9.bin\" size " + a.size() + " crc " + a.crc + " sha1 " + a.sha1 + " )\n"
         "\tdisk ( name hd sha1 " + wrong_sha1 + " )\n)\n";
}

// A match with its DAT index replaced by that DAT's name, so expected results can be written as
// plain text and whole lists compared with ==.
struct Found {
  std::string dat;
  std::string set;
  std::string rom;
  bool confirmed;
  bool operator==(const Found&) const = default;
};

// Matches keep the order in which identify gave them, so the tests pin that order too. The at()
// calls throw on a missing image, lookup or DAT, which fails the test instead of reading out of
// range.
std::vector<Found> found(const Identification& id, size_t image, size_t lookup = 0) {
  std::vector<Found> out;
  for (const DatMatch& m : id.images.at(image).lookups.at(lookup).matches)
    out.push_back({id.dats.at(m.dat).name, m.set, m.rom, m.sha1_confirmed});
  return out;
}

TEST(DatIdentify, EachFormatNamesTheImage) {
  TempCwd dir;
  write_file("boards.dat", datafile());
  write_file("carts.xml", software_list());
  write_file("text.dat", text_dat());
  const std::vector<IdentifyImage> images = {{.name = "a.bin", .bytes = image_a().bytes},
                                             {.name = "b.bin", .bytes = image_b().bytes}};
  const std::vector<std::string> dats = {"boards.dat", "carts.xml", "text.dat"};
  const Identification id = identify(images, dats);
  // The message is evaluated just when the check fails, so front() is never called on an empty
  // list.
  EXPECT_TRUE(id.errors.empty()) << id.errors.front().what;
  // This must stop the test on failure, because the next lines index three DATs.
  ASSERT_EQ(id.dats.size(), 3u);
  EXPECT_EQ(id.dats[0].format, DatFormat::datafile);
  EXPECT_EQ(id.dats[1].format, DatFormat::software_list);
  EXPECT_EQ(id.dats[2].format, DatFormat::text);
  // Matches follow the order of the dats list. They also show that case is ignored, as the DATs
  // hold the CRC32 in upper case.
  EXPECT_EQ(found(id, 0), (std::vector<Found>{{"Test Boards", "board1", "prog.u2", true},
                                              {"carts", "cart1", "low.bin", true},
                                              {"Text Boards", "board9", "prog 9.bin", true}}));
  // A listed SHA-1 that differs takes the CRC32's match away; none listed, none confirmed.
  EXPECT_EQ(found(id, 1), (std::vector<Found>{{"Test Boards", "board2", "char.u4", false},
                                              {"carts", "cart1", "high.bin", true}}));
  EXPECT_TRUE(id.all_matched());
  EXPECT_EQ(id.images[0].lookups[0].sums, checksums_of(image_a().bytes));
}

TEST(DatIdentify, AnUnlistedImageAndASmallerChip) {
  TempCwd dir;
  write_file("boards.dat", datafile());
  // The 2764's image four times over, as a 27256 read gives it, looked up
  // at the size its shape shows too; a stranger; and the same CRC32 at
  // another size is no match.
  Bytes read;
  // Four copies of 8192 bytes make the 32768 that the first lookup reports.
  for (int i = 0; i < 4; ++i) read.insert(read.end(), image_a().bytes.begin(), image_a().bytes.end());
  const Bytes stranger = random_image(8192, 3);
  const std::vector<IdentifyImage> images = {
      {.name = "read.bin", .bytes = read, .also_sizes = {*smaller_chip_size(image_shape(read, builtin_rom_types[8]))}},
      {.name = "stranger.bin", .bytes = stranger},
      {.name = "short.bin", .bytes = std::span<const uint8_t>(image_a().bytes).first(4096)}};
  const std::vector<std::string> dats = {"boards.dat"};
  const Identification id = identify(images, dats);
  ASSERT_EQ(id.images.size(), 3u);
  // The whole image is looked up first, then each size in also_sizes, so index 1 below is the
  // 8192-byte lookup.
  ASSERT_EQ(id.images[0].lookups.size(), 2u);
  EXPECT_EQ(id.images[0].lookups[0].size, 32768u);
  EXPECT_TRUE(id.images[0].lookups[0].matches.empty());
  EXPECT_EQ(id.images[0].lookups[1].size, 8192u);
  EXPECT_EQ(found(id, 0, 1), (std::vector<Found>{{"Test Boards", "board1", "prog.u2", true}}));
  // One matching lookup is enough for an image, though its full size found nothing; all_matched
  // further down needs every image to match.
  EXPECT_TRUE(id.images[0].matched());
  EXPECT_FALSE(id.images[1].matched());
  // The checksums are filled in even when no DAT lists the image, so they can still be reported.
  EXPECT_EQ(id.images[1].lookups[0].sums, checksums_of(stranger));
  EXPECT_FALSE(id.images[2].matched());
  EXPECT_FALSE(id.all_matched());
}

TEST(DatIdentify, AMalformedDatIsNamedWithItsLineAndTheOthersCount) {
  struct Case {
    const char* what;
    std::string text;
    unsigned long line;
    std::string error;  // a part of the error's text
  };
  const Known& a = image_a();
  const std::string rom = "rom ( name p.bin size " + a.size() + " crc " + a.crc + " )";
  const std::string xml_rom = "<rom name=\"p.bin\" size=\"" + a.size() + "\" crc=\"" + a.crc + "\"/>";
  const Case cases[] = {
      {"unclosed XML", "<datafile>\n<game name=\"g\">\n" + xml_rom + "\n</datafile>\n", 4, "mismatch"},
      {"bad XML crc",
       "<datafile>\n<game name=\"g\">\n<rom name=\"x\" size=\"1\" crc=\"12345G78\"/>\n</game></datafile>", 3,
       "the crc \"12345G78\" of ROM \"x\" is not 8 hexadecimal digits"},
      {"bad XML size", "<softwarelist name=\"l\">\n<software name=\"s\"><part><dataarea>\n"
                       "<rom name=\"x\" size=\"big\" crc=\"0\"/></dataarea></part></software></softwarelist>", 3,
       "the size \"big\" of ROM \"x\" is not a number"},
      {"another XML", "<html>\n</html>\n", 1, "the root element <html> is neither <datafile> nor <softwarelist>"},
      {"unclosed block", "game (\n name g\n " + rom + "\n", 4, "the game block is not closed"},
      {"unclosed quote", "game (\n name \"g\n " + rom + " )\n", 2, "a quoted text is not closed"},
      {"stray close", "game ( name g " + rom + " )\n)\n", 2, "expected a block's name"},
      {"bad text sha1", "game ( name g\n rom ( name r size 1 crc 0 sha1 12 ) )\n", 2,
       "the sha1 \"12\" of ROM \"r\" is not 40 hexadecimal digits"},
      {"key without value", "game ( name g\n rom ( name r size ) )\n", 2, "the rom's size has no value"},
  };
  for (const Case& c : cases) {
    TempCwd dir;
    write_file("a-bad.dat", c.text);
    write_file("b-good.dat", text_dat());
    const std::vector<IdentifyImage> images = {{.name = "a.bin", .bytes = image_a().bytes}};
    // The bad DAT comes before the good one, so reading has to go on after a fault for the match
    // below to appear.
    const std::vector<std::string> dats = {"a-bad.dat", "b-good.dat", "missing.dat"};
    const Identification id = identify(images, dats);
    ASSERT_EQ(id.errors.size(), 2u) << c.what;
    // The missing file's error comes first although its path is last in the list. Its line is 0,
    // as there is no text to point into.
    EXPECT_EQ(id.errors[0].file, "missing.dat") << c.what;
    EXPECT_EQ(id.errors[0].line, 0u) << c.what;
    EXPECT_EQ(id.errors[1].file, "a-bad.dat") << c.what;
    EXPECT_EQ(id.errors[1].line, c.line) << c.what << ": " << id.errors[1].what;
    EXPECT_NE(id.errors[1].what.find(c.error), std::string::npos) << c.what << ": " << id.errors[1].what;
    // What the bad DAT gave before its fault is not counted; the good one is.
    EXPECT_EQ(found(id, 0), (std::vector<Found>{{"Text Boards", "board9", "prog 9.bin", true}})) << c.what;
    // The rejected DAT keeps its place in dats with used cleared, so the good one stays at index
    // 1.
    EXPECT_FALSE(id.dats[0].used);
    EXPECT_TRUE(id.dats[1].used);
  }
}

TEST(DatIdentify, ADirectoryGivesItsFilesInNameOrder) {
  TempCwd dir;
  std::filesystem::create_directory("dats");
  std::filesystem::create_directory("dats/sub");
  // Written in reverse name order, so a listing in order of creation would fail the comparison.
  write_file("dats/b.dat", "");
  write_file("dats/a.xml", "");
  write_file("one.dat", "");
  std::vector<DatError> errors;
  const std::vector<std::string> paths = {"dats", "one.dat", "none"};
  // The directory is replaced by its files at its own place in the list, ahead of one.dat, and its
  // subdirectory is not listed. The missing path yields an error and no entry.
  EXPECT_EQ(dat_files(paths, errors), (std::vector<std::string>{"dats/a.xml", "dats/b.dat", "one.dat"}));
  EXPECT_EQ(errors, (std::vector<DatError>{{.file = "none", .line = 0, .what = "no such file or directory"}}));
}

}  // namespace
}  // namespace zek::test
