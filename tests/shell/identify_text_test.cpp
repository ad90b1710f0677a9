// The naming of images in words: matches with their DAT, set and ROM and
// whether SHA-1 confirmed them, a smaller size named, "no match" with the
// checksums, the DATs' errors with file and line, and the exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/exit_status.h"
#include "shell/identify_text.h"

namespace zek {
namespace {

// Three images, one for each outcome: a.bin is matched at its own size by two DATs, read.bin only
// at a smaller size, and stranger.bin not at all. A match's dat is an index into dats, so 0 is
// Test Boards and 1 is carts.
Identification sample() {
  Identification id;
  id.dats = {{.path = "d/boards.dat", .name = "Test Boards", .format = DatFormat::datafile, .used = true},
             {.path = "d/carts.xml", .name = "carts", .format = DatFormat::software_list, .used = true}};
  // The CRC32 begins with zeros and the SHA-1 has only its first and last bytes set, so a digit
  // dropped or bytes in the wrong order would show in the text.
  Checksums sums{.crc32 = 0x0012abcd, .sha1 = {}, .sum = 0};
  sums.sha1[0] = 0xAB;
  sums.sha1[19] = 0x01;
  id.images = {
      {.name = "a.bin",
       .lookups = {{.size = 8192, .sums = sums,
                    .matches = {{.dat = 0, .set = "board1", .rom = "prog.u2", .sha1_confirmed = true},
                                {.dat = 1, .set = "cart1", .rom = "low.bin", .sha1_confirmed = false}}}}},
      {.name = "read.bin",
       .lookups = {{.size = 32768, .sums = sums, .matches = {}},
                   {.size = 8192, .sums = sums,
                    .matches = {{.dat = 0, .set = "board1", .rom = "prog.u2", .sha1_confirmed = true}}}}},
      {.name = "stranger.bin", .lookups = {{.size = 100, .sums = sums, .matches = {}}}},
  };
  return id;
}

TEST(IdentifyText, MatchesAndNoMatch) {
  // Each match gives a line of its own. For read.bin the lookup at 32768 bytes found nothing, but
  // no line says so, because the one at 8192 did; that size is then named as 8 KB.
  EXPECT_EQ(identify_lines(sample()),
            (std::vector<std::string>{
                "a.bin: Test Boards: board1, prog.u2 (SHA-1 confirmed)",
                "a.bin: carts: cart1, low.bin (CRC32 only)",
                "read.bin as 8 KB: Test Boards: board1, prog.u2 (SHA-1 confirmed)",
                "stranger.bin: no match (100 bytes, CRC32 0012abcd, SHA-1 ab00000000000000000000000000000000000001)",
            }));
}

TEST(IdentifyText, ErrorsAndTheExitStatus) {
  Identification id = sample();
  EXPECT_EQ(identify_exit_status(id, false), exit_commands_failed) << "stranger.bin is not named";
  // Takes away stranger.bin, the only image without a match, so the status now depends on the flag
  // and the errors alone.
  id.images.pop_back();
  EXPECT_EQ(identify_exit_status(id, false), exit_done);
  EXPECT_EQ(identify_exit_status(id, true), exit_start_up_failed);
  // A line of 0 means the error belongs to the file as a whole, and its text leaves the number
  // out.
  id.errors = {{.file = "bad.dat", .line = 12, .what = "the game block is not closed"},
               {.file = "none.dat", .line = 0, .what = "no such file or directory"}};
  EXPECT_EQ(dat_error_lines(id), (std::vector<std::string>{"bad.dat:12: the game block is not closed",
                                                           "none.dat: no such file or directory"}));
  EXPECT_EQ(identify_exit_status(id, false), exit_start_up_failed) << "1 takes precedence";
}

}  // namespace
}  // namespace zek
