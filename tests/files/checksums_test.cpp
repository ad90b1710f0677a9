// The checksums of an image: the published check values, a run fed in
// pieces, and the figures of the system's own checksum tools over a file.
#include "files/checksums.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace zek::test {
namespace {

// Each test turns raw bytes into a CRC32, a SHA-1 and a 16-bit byte sum, then holds them against
// figures reached another way, comparing the first two mostly as lower-case hex text. Strings
// reach the checksum code through a view that owns nothing, so the string must outlive the call; a
// temporary such as data.substr(0, 1) lasts just to the end of its statement. The tool comparison
// works on a relative file name, so the temporary directory has to be entered before the image is
// written.
std::span<const uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

struct Vector {
  std::string input;
  const char* crc32;
  const char* sha1;
  uint16_t sum;
};

TEST(Checksums, KnownVectors) {
  // The sums can be worked by hand: "abc" is 0x61 + 0x62 + 0x63 = 0x126, and the 300 bytes leave
  // 76500 - 65536 = 10964.
  const std::vector<Vector> vectors = {
      {"", "00000000", "da39a3ee5e6b4b0d3255bfef95601890afd80709", 0},
      {"abc", "352441c2", "a9993e364706816aba3e25717850c26c9cd0d89d", 0x126},
      {"123456789", "cbf43926", "f7c3bc1d808e04732adf679965ccc34ca7ae3441", 0x1DD},
      // The sum wraps at 16 bits: 300 x FF is 76500.
      {std::string(300, '\xFF'), "1c0a1881", "3613f1da2e1f23c915820c02738cfadf38db98cd", 76500 % 65536},
  };
  for (const Vector& v : vectors) {
    // The lengths 0, 3, 9 and 300 all differ, so the length alone tells which vector failed.
    SCOPED_TRACE(v.input.size());
    const Checksums c = checksums_of(bytes_of(v.input));
    EXPECT_EQ(crc32_text(c.crc32), v.crc32);
    EXPECT_EQ(sha1_text(c.sha1), v.sha1);
    EXPECT_EQ(c.sum, v.sum);
  }
}

TEST(Checksums, PiecesGiveTheWholeAndResultLeavesTheRunGoing) {
  std::string data(10000, '\0');
  std::mt19937 gen(3);
  for (char& ch : data) ch = static_cast<char>(gen());
  ChecksumRun run;
  run.add(bytes_of(data.substr(0, 1)));
  // Taking a result here must not close the run: SHA-1 padding left in its state would spoil the
  // final comparison. The cuts after 1 and 4001 bytes both fall inside a 64-byte SHA-1 block.
  const Checksums first = run.result();
  EXPECT_EQ(first, checksums_of(bytes_of(data.substr(0, 1))));
  run.add(bytes_of(data.substr(1, 4000)));
  run.add(bytes_of(data.substr(4001)));
  EXPECT_EQ(run.result(), checksums_of(bytes_of(data)));
}

TEST(Checksums, ParsesHexOfEitherCaseAndRefusesTheRest) {
  uint32_t crc = 0;
  EXPECT_TRUE(parse_crc32("CBF43926", crc));
  EXPECT_EQ(crc, 0xCBF43926u);
  for (const char* bad : {"cbf4392", "cbf439260", "cbf4392g", " bf43926", ""})
    EXPECT_FALSE(parse_crc32(bad, crc)) << bad;
  // A refused text leaves the value of the last good parse in place.
  EXPECT_EQ(crc, 0xCBF43926u);
  Sha1 sha{};
  EXPECT_TRUE(parse_sha1("A9993E364706816ABA3E25717850C26C9CD0D89D", sha));
  EXPECT_EQ(sha1_text(sha), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_FALSE(parse_sha1("a9993e364706816aba3e25717850c26c9cd0d89", sha));
  EXPECT_FALSE(parse_sha1("a9993e364706816aba3e25717850c26c9cd0d89x", sha));
}

// The first word a command prints for the file; empty when the tool is absent.
std::string tool_figure(const std::string& tool, const std::string& file) {
  if (std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) != 0) return {};
  FILE* pipe = popen((tool + " " + file).c_str(), "r");
  if (pipe == nullptr) return {};
  char word[64] = {};
  // The width 63 leaves room for the terminator in word.
  const int got = std::fscanf(pipe, "%63s", word);
  pclose(pipe);
  return got == 1 ? word : "";
}

TEST(Checksums, EqualTheSystemToolsOverAFile) {
  TempCwd dir;
  std::string image(32768, '\0');
  std::mt19937 gen(7);
  for (char& ch : image) ch = static_cast<char>(gen());
  write_file("image.bin", image);
  const Checksums c = checksums_of(bytes_of(image));
  const std::string sha = tool_figure("sha1sum", "image.bin");
  const std::string crc = tool_figure("crc32", "image.bin");
  // One tool is enough to run the test; it is skipped just when both are absent.
  if (sha.empty() && crc.empty()) GTEST_SKIP() << "neither sha1sum nor crc32 is installed";
  if (!sha.empty()) {
    EXPECT_EQ(sha, sha1_text(c.sha1));
  }
  if (!crc.empty()) {
    EXPECT_EQ(crc, crc32_text(c.crc32));
  }
}

}  // namespace
}  // namespace zek::test
