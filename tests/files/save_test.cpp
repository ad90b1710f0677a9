// Saving buffer ranges: the record layouts, the closing records, the range
// limits of each format and write failures.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files/files_fixture.h"

namespace zek::test {
namespace {

TEST(SaveIntelHex, RecordLayouts) {
  struct Case {
    // The name, then the first and last address in hex, both included: "0 1F" is 32 bytes.
    const char* line;
    std::string file;
  };
  const std::string end = ":00000001FF\r\n";
  auto rec = [](uint16_t a, const std::vector<uint8_t>& d, uint8_t type = 0) { return ihex(a, type, d); };
  // The expected data: the test buffer holds at each address the low eight bits of that address.
  auto bytes = [](uint32_t a, uint32_t n) {
    std::vector<uint8_t> v;
    for (uint32_t i = 0; i < n; ++i) v.push_back(static_cast<uint8_t>(a + i));
    return v;
  };
  // Records end at multiples of 20 hex, whatever the start. A save of 10 to 4F is therefore split
  // into 16, 32 and 16 bytes, not two full records. In the last case segment 1000 stands for base
  // 10000, and the record after it starts again at address 0.
  const Case cases[] = {
      {"T.HEX 0 1F", rec(0, bytes(0, 32)) + end},
      {"T.HEX 10 4F", rec(0x10, bytes(0x10, 16)) + rec(0x20, bytes(0x20, 32)) + rec(0x40, bytes(0x40, 16)) + end},
      {"T.HEX 5 5", rec(5, bytes(5, 1)) + end},
      {"T.HEX FFE0 FFFF", rec(0xFFE0, bytes(0xFFE0, 32)) + end},  // no segment records up to 0xFFFF
      // Past 0xFFFF: a segment record for every 64 KB block, block 0 included.
      {"T.HEX FFF0 1000F", ":020000020000FC\r\n" + rec(0xFFF0, bytes(0xFFF0, 16)) + ":020000021000EC\r\n" +
                               rec(0, bytes(0x10000, 16)) + end},
  };
  for (const Case& c : cases) {
    Saver p;
    EXPECT_EQ(p.save(c.line), SaveOutcome::saved) << c.line;
    EXPECT_EQ(read_file("T.HEX"), c.file) << c.line;
  }
}

TEST(SaveIntelHex, RangeEndingAbove1MegabyteIsRefused) {
  // The buffer reaches to 11FFFF, so the range exists and only the format can refuse it.
  Saver p(960, 4);  // 896 KB + 256 KB
  EXPECT_EQ(p.save("T.HEX F0000 100000"), SaveOutcome::failed);
  EXPECT_EQ(p.screen, "Save : T.HEX (HEX data)  0F0000-100000 (65537 bytes)\nErr:HEX address area. (100000)\n");
  EXPECT_EQ(read_file("T.HEX"), "");
  // One byte less is accepted, which fixes FFFFF as the last address that can be saved.
  EXPECT_EQ(p.save("T.HEX F0000 FFFFF"), SaveOutcome::saved);
}

// The closing type follows the data type: S9 for S1, S8 for S2 and S7 for S3. Without a forced
// type the end address decides, so .MOT ending at 10000 needs S2, while .S28 stays S2 even for two
// bytes at 0. In the first record the count 07 is two address bytes, four data bytes and the
// checksum.
TEST(SaveSRecord, RecordTypesAndClosingRecords) {
  struct Case {
    const char* line;
    const char* name;
    std::string first_record;
    std::string closing;
    // Data records only. FFF8 to 10000 is nine bytes but two records, as the first one stops at
    // the 32-byte boundary.
    size_t records;
  };
  auto bytes = [](uint32_t a, uint32_t n) {
    std::vector<uint8_t> v;
    for (uint32_t i = 0; i < n; ++i) v.push_back(static_cast<uint8_t>(a + i));
    return v;
  };
  const Case cases[] = {
      {"TEST.S 0 3", "TEST.S", "S107000000010203F2\r\n", "S9030000FC\r\n", 1},
      {"TEST.S19 0 FFFF", "TEST.S19", srec(1, 0, bytes(0, 32)), "S9030000FC\r\n", 0x800},
      {"TEST.MOT FFF8 10000", "TEST.MOT", srec(2, 0xFFF8, bytes(0xFFF8, 8)), "S804000000FB\r\n", 2},
      {"TEST.S37 FFF8 10000", "TEST.S37", srec(3, 0xFFF8, bytes(0xFFF8, 8)), "S70500000000FA\r\n", 2},
      {"TEST.S28 0 1", "TEST.S28", "S2060000000001F8\r\n", "S804000000FB\r\n", 1},
  };
  for (const Case& c : cases) {
    Saver p;
    EXPECT_EQ(p.save(c.line), SaveOutcome::saved) << c.line;
    std::string file = read_file(c.name);
    EXPECT_EQ(file.substr(0, file.find('\n') + 1), c.first_record) << c.line;
    // Must stop the test here: with a shorter file the subtraction below would wrap and substr
    // would throw.
    ASSERT_GE(file.size(), c.closing.size()) << c.line;
    EXPECT_EQ(file.substr(file.size() - c.closing.size()), c.closing) << c.line;
    auto lines = std::count(file.begin(), file.end(), '\n');
    // The one extra line is the closing record, which leaves no room for a header record.
    EXPECT_EQ(lines, static_cast<long>(c.records + 1)) << c.line;
    EXPECT_EQ(std::count(file.begin(), file.end(), '\r'), lines) << c.line;
  }
}

TEST(SaveSRecord, ForcedTypeThatCannotHoldTheEndIsRefused) {
  Saver p(960, 257);  // more than 16 MB
  ASSERT_GT(p.f.buf.buffer_size(), 0x1000000u);
  // The limit is the width of the address field: two bytes reach FFFF for S1, three reach FFFFFF
  // for S2. Both refusals name the end address.
  EXPECT_EQ(p.save("A.S19 FFF0 10000"), SaveOutcome::failed);
  EXPECT_NE(p.screen.find("\nErr:HEX address area. (010000)\n"), std::string::npos);
  EXPECT_EQ(read_file("A.S19"), "");
  EXPECT_EQ(p.save("A.S28 FFFFF0 1000000"), SaveOutcome::failed);
  EXPECT_NE(p.screen.find("\nErr:HEX address area. (1000000)\n"), std::string::npos);
  EXPECT_EQ(p.save("A.S28 FFFFF0 FFFFFF"), SaveOutcome::saved);
  // Chosen from the end, the type is as wide as it has to be.
  EXPECT_EQ(p.save("A.S FFFFF0 1000000"), SaveOutcome::saved);
  EXPECT_EQ(read_file("A.S").substr(0, 2), "S3");
  EXPECT_EQ(save_file(p.f.buf, p.f.report, "A.S", 0xFFFFF0, 0x1000000).srec_type, 3);
}

TEST(SaveBinary, WritesInPiecesStraightFromTheBuffer) {
  Saver p;
  EXPECT_EQ(p.save("OUT.BIN 100 8100"), SaveOutcome::saved);
  EXPECT_EQ(p.screen, "Save : OUT.BIN (Binary data)  000100-008100 (32769 bytes)\n");
  // Saved a second time, directly, because Saver's save gives only the outcome and not the number
  // of calls.
  EXPECT_EQ(save_file(p.f.buf, p.f.report, "OUT.BIN", 0x100, 0x8100).io_calls, 2u);
  std::string file = read_file("OUT.BIN");
  EXPECT_EQ(file, p.f.bytes(0x100, 32769));
}

TEST(SaveBinary, PiecesStopAtTheBlockEndAndWindowEnds) {
  Saver p(960, 2);
  // Marks 16 bytes on each side of E0000, where the main block ends, so that a piece taken from
  // the wrong side shows up.
  p.f.put_bytes(0xDFFF0, std::string(0x20, 'e'));
  EXPECT_EQ(p.save("E.BIN DFFF0 F000F"), SaveOutcome::saved);
  // The four pieces are 10, 8000, 8000 and 10 hex bytes long.
  EXPECT_EQ(save_file(p.f.buf, p.f.report, "E.BIN", 0xDFFF0, 0xF000F).io_calls, 4u);
  EXPECT_EQ(read_file("E.BIN"), p.f.bytes(0xDFFF0, 0x10020));
}

TEST(SaveFailures, AreReportedAndNeverOk) {
  struct Case {
    const char* what;
    const char* line;
    SaveOutcome result;
    const char* error;  // the last lines on the screen
  };
  // The text rows show how far the save had got when the failure was noticed, which can be past
  // the last data byte: 000010 for a range of 0 to F. The binary row shows the start of the piece.
  const Case cases[] = {
      {"cannot be created", "nodir/T.HEX 0 F", SaveOutcome::not_created,
       "\nErr:File write err.\n(No such file or directory)"},
      {"name with no counterpart", "\x81.HEX 0 F", SaveOutcome::not_created,
       "\nErr:File write err.\n(the name has no form in the locale's encoding)"},
      {"disk full at the closing record", "full.hex 0 F", SaveOutcome::failed, "Err:File write err. (000010)"},
      {"disk full in the middle", "full.s 0 1FFFF", SaveOutcome::failed, "Err:File write err. (006920)"},
      {"disk full, binary", "full.bin 0 F", SaveOutcome::failed, "Err:File write err. (000000)"},
  };
  for (const Case& c : cases) {
    Saver p;
    {
      // Lives only in this block, so the disk limit is gone before the results are checked.
      FullDisk full;
      EXPECT_EQ(p.save(c.line), c.result) << c.what;
    }
    EXPECT_TRUE(p.screen.ends_with(std::string(c.error) + "\n")) << c.what << "\n" << p.screen;
    // Nothing of a failed save is left behind.
    EXPECT_EQ(directory_names(), std::set<std::string>{}) << c.what;
  }
}

TEST(SaveFailures, ReadOnlyDirectory) {
  // Root writes anywhere: the save then runs in a child without privileges.
  Saver p;
  // The child gives up root and must still be able to enter the test's directory.
  ASSERT_EQ(::chmod(p.f.dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::mkdir("ro", 0555), 0);
  // Checks made in the child would not reach the parent's test result, so the child reports
  // through its exit code: 10 if it could not drop its privileges, 11 for a wrong result.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first, since after setuid the process may no longer change it.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(10);
    SaveOutcome r = p.save("ro/T.S 0 F");
    ::_exit(r == SaveOutcome::not_created && p.screen.ends_with("\nErr:File write err.\n(Permission denied)\n") ? 0 : 11);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(::access("ro/T.S", F_OK), -1);
}

}  // namespace
}  // namespace zek::test
