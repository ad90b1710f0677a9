// Loading data files: the extension table, each reader's main paths and
// errors, the cases of bad input and the binary pieces.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/files_fixture.h"

namespace zek::test {
namespace {

// The rows fix how the extension is found. Only the part after the last dot counts, so "a.b.HEX"
// is HEX. A dot in a directory name does not count, so "dir.hex/TEST" is binary. The whole
// extension has to match, so "HEXX" is binary too. An srec_type of 0 means that the name forces no
// S-record type, as for .MOT and .S.
TEST(Extensions, ChooseTheFormatWithoutRegardToCase) {
  struct Case {
    const char* name;
    FileFormat format;
    uint16_t srec_type;
  };
  const Case cases[] = {
      {"TEST.hex", FileFormat::intel_hex, 0}, {"TEST.S19", FileFormat::srecord, 1},
      {"t.s28", FileFormat::srecord, 2},      {"t.S37", FileFormat::srecord, 3},
      {"TEST.MOT", FileFormat::srecord, 0},   {"TEST.SR", FileFormat::srecord, 0},
      {"a.s", FileFormat::srecord, 0},        {"a.S68", FileFormat::srecord, 0},
      {"TEST.ROM", FileFormat::binary, 0},    {"TEST", FileFormat::binary, 0},
      {"dir.hex/TEST", FileFormat::binary, 0}, {"a.b.HEX", FileFormat::intel_hex, 0},
      {"TEST.HEXX", FileFormat::binary, 0},
  };
  for (const Case& c : cases) {
    const ExtensionRow& row = find_extension(c.name);
    EXPECT_EQ(row.format, c.format) << c.name;
    EXPECT_EQ(row.srec_type, c.srec_type) << c.name;
  }
}

// One file to load and what must follow from it. A row is run on a buffer of its own, so an
// expected byte of FF says that the load stored nothing at that address.
struct TextCase {
  const char* what;
  const char* name;
  std::string content;
  // Signed, as a load may also move records down: -10 hex takes a record at 30 to 20.
  int32_t offset;
  const char* result_line;  // the line after "Read : ..."
  uint32_t at;              // where to look in the buffer
  std::string expect;       // the bytes there afterwards
};

// Takes ints because a value such as 0xFF would not fit a signed char in a braced list. The bytes
// are appended one by one, so zeros stay in the string instead of ending it.
std::string b(std::initializer_list<int> bytes) {
  std::string s;
  for (int x : bytes) s.push_back(static_cast<char>(x));
  return s;
}

// A record with its type changed and its checksum left as it was: the HEX
// type byte is the two digits after the count and address, the S-record
// type the digit after the S.
std::string retyped(std::string record, const char* type) {
  // A HEX line has the colon, two count digits and four address digits before its type, which puts
  // the type at index 7.
  const size_t at = record[0] == ':' ? 7 : 1;
  // As many digits are replaced as the new type has, so the line keeps its length and its count
  // stays true to the data that follows.
  return record.replace(at, std::strlen(type), type);
}

// Each row isolates one rule of the two text readers. After a digit or checksum error the address
// shown is one past the last byte stored, or 0 if there was none: two bytes stored at 10 and then
// a wrong checksum give 000012. After a refusal for space it is the address the record asked for.
// Bytes stored before the error stay in the buffer, which is why failed rows also look at its
// contents.
std::vector<TextCase> text_cases() {
  const std::string end = ":00000001FF\r\n";
  // Used for the damaged record: turning type 00 into 10 raises the sum of the line by 10 hex, so
  // the old checksum no longer fits. The first record fills 0 to F, and the error is then shown at
  // 000010.
  const std::vector<uint8_t> sixteen(16, 0x11);
  // Addresses are the sum of both bases, the record's address and the offset. With type 04 giving
  // 10000, type 02 giving 1000 times 16, a record at 20 and an offset of 100, the byte lands at
  // 20120. The sum wraps at 32 bits: 8 less 10 hex is FFFFFFF8, which must be refused as outside
  // the buffer. The byte count adds up what the records carry, so it can exceed the range when
  // they overlap and fall short of it when they leave gaps.
  return {
      {"data then end record", "t.hex", ihex(0x30, 0, {1, 2, 3}) + end, 0, "000030-000032 (3 bytes)", 0x30,
       b({1, 2, 3, 0xFF})},
      {"the offset is added", "t.hex", ihex(0x30, 0, {1, 2, 3}) + end, 0x1000, "001030-001032 (3 bytes)", 0x1030,
       b({1, 2, 3})},
      {"a negative offset moves down", "t.hex", ihex(0x30, 0, {1}) + end, -0x10, "000020-000020 (1 bytes)", 0x20,
       b({1})},
      {"records after an end record load too", "t.hex", ihex(0, 0, {7}) + end + ihex(0x100, 0, {8}) + end, 0,
       "000000-000100 (2 bytes)", 0x100, b({8})},
      {"segment base applies to later records", "t.hex", ihex(0, 2, {0x10, 0x00}) + ihex(0, 0, {0x55}) + end, 0x20,
       "010020-010020 (1 bytes)", 0x10020, b({0x55})},
      {"type 04 gives address bits 16 to 31", "t.hex", ihex(0, 4, {0, 1}) + ihex(0x10, 0, {9}) + end, 0,
       "010010-010010 (1 bytes)", 0x10010, b({9})},
      {"type 04 of 0000 changes nothing", "t.hex", ihex(0, 4, {0, 0}) + ihex(0x10, 0, {9}) + end, 0,
       "000010-000010 (1 bytes)", 0x10, b({9})},
      {"type 04 and 02 bases add, with the offset", "t.hex",
       ihex(0, 4, {0, 1}) + ihex(0, 2, {0x10, 0}) + ihex(0x20, 0, {7}) + end, 0x100, "020120-020120 (1 bytes)",
       0x20120, b({7})},
      {"a later type 04 replaces the base", "t.hex",
       ihex(0, 4, {0, 2}) + ihex(0, 0, {1}) + ihex(0, 4, {0, 0}) + ihex(0, 0, {2}) + end, 0,
       "000000-020000 (2 bytes)", 0x20000, b({1})},
      {"type 04 beyond the buffer", "t.hex", ihex(0, 4, {0, 0x0E}) + ihex(0x10, 0, {1}) + end, 0,
       "Err:Buffer area over. (0E0010)", 0x10, b({0xFF})},
      {"type 04 with a count of 4", "t.hex", ihex(0, 4, {0, 1, 0, 0}) + ihex(0x10, 0, {1}) + end, 0,
       "Err:Hex data err. (000000)", 0x10, b({0xFF})},
      {"text between records is skipped", "t.hex", "; made by hand\r\n" + ihex(0x40, 0, {4}) + "junk\n" + end, 0,
       "000040-000040 (1 bytes)", 0x40, b({4})},
      {"overlapping records count twice", "t.hex", ihex(0, 0, {1, 2}) + ihex(1, 0, {3, 4}) + end, 0,
       "000000-000002 (4 bytes)", 0, b({1, 3, 4})},
      {"a record runs on over 64 KB", "t.hex", ihex(0xFFFF, 0, {5, 6}), 0, "00FFFF-010000 (2 bytes)", 0xFFFF,
       b({5, 6})},
      {"a zero-count data record is no data", "t.hex", ihex(0x20, 0, {}) + end, 0, "Err:No data. (000000)", 0x20,
       b({0xFF})},
      {"only an end record", "t.hex", end, 0, "Err:No data. (000000)", 0, b({0xFF})},
      {"empty text file", "t.hex", "", 0, "Err:No data. (000000)", 0, b({0xFF})},
      {"lower-case digits", "t.hex", ":0100000aff\r\n", 0, "Err:Hex data err. (000000)", 0, b({0xFF})},
      {"lower-case data digits: the record is stored first", "t.hex", ":020030000a0bB9\r\n", 0,
       "Err:Hex data err. (000032)", 0x30, b({0x00, 0x00})},
      {"checksum off by one", "t.hex", ihex(0, 0, {1}) + ihex(0x10, 0, {2, 3}, 1) + end, 0,
       "Err:Sum check err. (000012)", 0, b({1})},
      {"segment record with a count of 4", "t.hex", ihex(0, 2, {0x10, 0, 0, 0}) + end, 0,
       "Err:Hex data err. (000000)", 0, b({0xFF})},
      {"segment record checksum", "t.hex", ihex(0, 2, {0x10, 0x00}, 1) + end, 0, "Err:Sum check err. (000000)", 0,
       b({0xFF})},
      {"a data record typed 10 by damage fails its checksum", "t.hex",
       ihex(0, 0, sixteen) + retyped(ihex(0x10, 0, sixteen), "10") + ihex(0x20, 0, sixteen) + end, 0,
       "Err:Sum check err. (000010)", 0x10, b({0xFF})},
      {"an end record's checksum is tested", "t.hex", ihex(0, 0, {1}) + ":00000001FE\r\n", 0,
       "Err:Sum check err. (000001)", 0, b({1})},
      {"a bad digit in a start address record", "t.hex", ihex(0x40, 0, {4}) + ":0400000500000a00FF\r\n", 0,
       "Err:Hex data err. (000041)", 0x40, b({4})},
      {"a start address record is read to its checksum", "t.hex", ihex(0, 5, {0, 0, 1, 0}) + ihex(0x50, 0, {5}) + end,
       0, "000050-000050 (1 bytes)", 0x50, b({5})},
      {"file ends inside a data record", "t.hex", ihex(0x10, 0, {1}) + ":04002000AABBC", 0,
       "Err:Hex data err. (000022)", 0x20, b({0xAA, 0xBB, 0xFF})},
      {"file ends inside the checksum", "t.hex", ihex(0x10, 0, {1}) + ":01002000ABC", 0,
       "Err:Hex data err. (000021)", 0x20, b({0xAB})},
      {"file ends inside a header", "t.hex", ihex(0x10, 0, {1}) + ":0400", 0, "Err:Hex data err. (000011)", 0x10,
       b({1})},
      {"record past the buffer", "t.hex", ihex(0, 2, {0xE0, 0x00}) + ihex(0, 0, {1}) + end, 0,
       "Err:Buffer area over. (0E0000)", 0, b({0xFF})},
      {"record across the buffer's end stores nothing", "t.hex", ihex(0xFFFF, 0, {1, 2}) + end, 0xD0000,
       "Err:Buffer area over. (0DFFFF)", 0xDFFFF, b({0xFF})},
      {"record wrapping past the top of the address space", "t.hex", ihex(0x08, 0, std::vector<uint8_t>(16, 0x77)),
       -0x10, "Err:Buffer area over. (FFFFFFF8)", 0, b({0xFF})},

      {"S1 with header, count and closing records", "t.s19",
       srec(0, 0, {'h', 'i'}) + srec(1, 0x1234, {0xA1, 0xA2}) + srec(5, 1, {}) + srec(9, 0, {}), 0,
       "001234-001235 (2 bytes)", 0x1234, b({0xA1, 0xA2})},
      {"S2 address", "t.mot", srec(2, 0x012345, {0xB1}) + srec(8, 0, {}), 0, "012345-012345 (1 bytes)", 0x12345,
       b({0xB1})},
      {"S3 address and offset", "t.S37", srec(3, 0x00054321, {0xC1}) + srec(7, 0, {}), 0x10,
       "054331-054331 (1 bytes)", 0x54331, b({0xC1})},
      {"records after a closing record load too", "t.sr", srec(1, 0, {1}) + srec(9, 0, {}) + srec(1, 2, {2}), 0,
       "000000-000002 (2 bytes)", 0, b({1, 0xFF, 2})},
      {"S-record empty file", "t.s", "", 0, "Err:No data. (000000)", 0, b({0xFF})},
      {"only a closing record", "t.s", srec(9, 0, {}), 0, "Err:No data. (000000)", 0, b({0xFF})},
      {"S then a non-digit", "t.s", "Some comment\r\n" + srec(1, 0, {1}), 0, "Err:Hex data err. (000000)", 0,
       b({0xFF})},
      {"S-record lower-case digits: the record is stored first", "t.s", "S1050000aabbcc\r\n", 0,
       "Err:Hex data err. (000002)", 0, b({0, 0, 0xFF})},
      {"S-record checksum off by one", "t.s", srec(1, 0, {1}) + srec(1, 0x10, {2, 3}, -1), 0,
       "Err:Sum check err. (000012)", 0, b({1})},
      {"S1 count shorter than its address", "t.s", srec(1, 0x40, {1}) + "S1020040BD\r\n", 0,
       "Err:Hex data err. (000041)", 0x40, b({1, 0xFF})},
      {"S3 count shorter than its address", "t.s37", "S30400000000FB\r\n", 0, "Err:Hex data err. (000000)", 0,
       b({0xFF})},
      {"S-record file ends inside a record", "t.s", srec(1, 0x50, {1}) + "S1050060AB", 0,
       "Err:Hex data err. (000061)", 0x60, b({0xAB, 0xFF})},
      {"S-record file ends before the checksum", "t.s", srec(1, 0x50, {1}) + "S1040060AB", 0,
       "Err:Hex data err. (000061)", 0x60, b({0xAB})},
      {"S-record file ends after the S", "t.s", srec(1, 0x50, {1}) + "S", 0, "Err:Hex data err. (000051)", 0x50,
       b({1})},
      {"an S4 line is no record the format defines", "t.s", srec(1, 0, {1}) + retyped(srec(1, 0x10, {2}), "4"), 0,
       "Err:Hex data err. (000001)", 0x10, b({0xFF})},
      {"an S1 line changed to S9 has a data record's count", "t.s",
       srec(1, 0, {1}) + retyped(srec(1, 0x10, {2, 3}), "9") + srec(9, 0, {}), 0, "Err:Hex data err. (000001)", 0x10,
       b({0xFF, 0xFF})},
      {"an S3 line changed to S7 has a data record's count", "t.s37", srec(3, 0x20, {2}) + retyped(srec(3, 0x30, {3}), "7"),
       0, "Err:Hex data err. (000021)", 0x30, b({0xFF})},
      {"S-record past the buffer", "t.s", srec(2, 0xE0000, {1}), 0, "Err:Buffer area over. (0E0000)", 0, b({0xFF})},
  };
}

TEST(TextReaders, MainPathsAndErrors) {
  for (const TextCase& c : text_cases()) {
    // A new buffer for each row, since the FF checks would otherwise see bytes left by the row
    // before.
    Files f;
    std::string screen = f.load(c.name, c.content, c.offset);
    // The word on the screen is chosen through the same extension table, and two choices are
    // enough because no row has a binary name.
    const char* format = find_extension(c.name).format == FileFormat::intel_hex ? "HEX data" : "S record data";
    EXPECT_EQ(no_cr(screen), std::string("Read : ") + c.name + " (" + format + ")\n" + c.result_line + "\n") << c.what;
    // The first letter tells the two kinds of row apart: errors start with "Err:", and the ranges
    // in the table all start with the digit 0. A new row whose range began with E would be taken
    // for an error.
    EXPECT_EQ(f.outcome, c.result_line[0] == 'E' ? LoadOutcome::failed : LoadOutcome::loaded) << c.what;
    EXPECT_EQ(f.bytes(c.at, static_cast<uint32_t>(c.expect.size())), c.expect) << c.what;
  }
}

// The segment value F000 puts the last record at F0000, past the buffer's last address DFFFF. The
// range is widened before the record is refused, while the count grows only with bytes stored, so
// the two disagree after a failure and callers must not derive one from the other.
TEST(TextReaders, FailedLoadLeavesTheRangeAsWidened) {
  Files f;
  f.load("t.hex", ihex(0x10, 0, {1}) + ihex(0, 2, {0xF0, 0}) + ihex(0, 0, {2}));
  EXPECT_EQ(f.outcome, LoadOutcome::failed);
  ASSERT_TRUE(f.loaded.range_set);
  EXPECT_EQ(f.loaded.first, 0x10u);
  EXPECT_EQ(f.loaded.last, 0xF0000u);  // the refused record's range counts
  EXPECT_EQ(f.loaded.count, 1u);
}

// A load from a descriptor in the format given marks the addresses it
// stored: the records of a text file, each address once, and all of a
// binary file.
TEST(HeldBytes, ALoadMarksTheAddressesItStored) {
  struct Case {
    const char* what;
    FileFormat format;
    std::string content;
    uint32_t offset;
    // Must be in ascending order and without repeats: its size is compared with the count, and its
    // first and last entries give the neighbours to test.
    std::vector<uint32_t> held;
  };
  const Case cases[] = {
      {"HEX with a gap and a byte given twice", FileFormat::intel_hex,
       ihex(0x10, 0, {1, 2}) + ihex(0x7FF0, 0, {3}) + ihex(0x11, 0, {4}) + ihex(0, 1, {}), 0, {0x10, 0x11, 0x7FF0}},
      {"S-record at an offset", FileFormat::srecord, srec(1, 0x20, {5, 6}), 0x100, {0x120, 0x121}},
      {"binary", FileFormat::binary, std::string(3, '\x7'), 0x8000, {0x8000, 0x8001, 0x8002}},
  };
  for (const Case& c : cases) {
    Files f;
    write_file("in", c.content);
    // Starts empty for each case, so marks from one load cannot satisfy the next.
    HeldBytes held;
    // The format is passed in, so the name "in", which has no extension, plays no part.
    LoadResult r = load_descriptor(f.buf, f.report, open("in", O_RDONLY), c.format, c.offset, &held);
    ASSERT_EQ(r.outcome, LoadOutcome::loaded) << c.what;
    // Together with the check of each address this rules out stray marks: in the first case 11 is
    // stored twice but counted once, which makes 3.
    EXPECT_EQ(held.count, c.held.size()) << c.what;
    for (uint32_t a : c.held) EXPECT_TRUE(held.holds(a)) << c.what << " " << a;
    // The addresses just outside the stored ones must stay unmarked. For the binary case these are
    // 7FFF and 8003.
    EXPECT_FALSE(held.holds(c.held.front() - 1)) << c.what;
    EXPECT_FALSE(held.holds(c.held.back() + 1)) << c.what;
  }
}

TEST(TextReaders, ReadThroughALargeBuffer) {
  Files f;
  std::string content;
  // 4096 records of 45 characters each, 16 data bytes to a record. The addresses stop at FFF0, so
  // they fit the 16-bit field and no base record is needed.
  for (uint32_t a = 0; a < 0x10000; a += 16) content += ihex(static_cast<uint16_t>(a), 0, std::vector<uint8_t>(16, 0x3C));
  f.load("big.hex", content);
  EXPECT_EQ(f.outcome, LoadOutcome::loaded);
  EXPECT_EQ(f.loaded.count, 0x10000u);
  // About 180 KB of text: a handful of read calls, not one per character.
  EXPECT_LE(f.loaded.io_calls, content.size() / data_file_buffer_size + 2);
}

TEST(TextReaders, HugeBinaryGarbageFailsSoundly) {
  // Random bytes with colons and S letters sprinkled in, as a non-text file
  // loaded under a text name: an error line, nothing stored outside the buffer.
  std::string garbage(3 << 20, '\0');
  // A fixed seed gives the same garbage on every run, so a failure can be repeated.
  uint32_t x = 12345;
  for (char& c : garbage) {
    x = x * 1103515245 + 12345;
    // The upper bits are used because the low bits of such a generator repeat after very few
    // steps.
    c = static_cast<char>(x >> 16);
  }
  // The same bytes go through both text readers, as the name alone chooses between them.
  for (const char* name : {"g.hex", "g.s"}) {
    Files f;
    std::string screen = no_cr(f.load(name, garbage));
    EXPECT_EQ(f.outcome, LoadOutcome::failed) << name;
    // The newline in front makes sure that the error stands on a line of its own after the "Read
    // :" line.
    EXPECT_NE(screen.find("\nErr:"), std::string::npos) << name;
  }
}

TEST(TextReaders, ReadErrorIsReported) {
  // A handle the read service refuses: opened for writing only.
  Files f;
  write_file("w.hex", ihex(0, 0, {1}));
  // The reader is set up by hand, without load_file, so no "Read :" line comes before the error
  // and the screen holds the error alone.
  FileReader r(f.buf, f.report, 0);
  // The open itself succeeds; it is the first read that fails, for root as well, because the
  // descriptor has no read access.
  file_attach(r.file, ::open("w.hex", O_WRONLY), false);
  EXPECT_EQ(load_intel_hex(r), LoadOutcome::failed);
  file_close(r.file);
  EXPECT_EQ(no_cr(f.screen()), "Err:File read err. (000000)\n");
}

// 32769 is 8001 hex, one byte more than a full piece of 8000, so the load has to go on with a
// second piece and ends at address 8000.
TEST(BinaryReader, ReadsInPiecesStraightIntoTheBuffer) {
  Files f;
  std::string data(32769, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  EXPECT_EQ(no_cr(f.load("t.rom", data)), "Read : t.rom (Binary data)\n000000-008000 (32769 bytes)\n");
  EXPECT_EQ(f.bytes(0, 32769), data);
  EXPECT_EQ(f.loaded.io_calls, 2u);  // 32768 and 1 bytes
}

// The loads share one buffer and build on each other: the x bytes of the first must survive the
// refused second. 100 hex bytes from DFF00 end exactly at the limit E0000, while from DFF01 they
// would pass it by one. The error names the start of the load, not the first address that does not
// fit.
TEST(BinaryReader, EndsExactlyAtTheBufferEndOrIsRefused) {
  Files f;  // 896 KB: addresses 0 to DFFFF
  std::string data(0x100, 'x');
  EXPECT_EQ(no_cr(f.load("t.bin", data, 0xDFF00)), "Read : t.bin (Binary data)\n0DFF00-0DFFFF (256 bytes)\n");
  EXPECT_EQ(no_cr(f.load("u.bin", std::string(0x100, 'y'), 0xDFF01)),
            "Read : u.bin (Binary data)\nErr:Buffer area over. (0DFF01)\n");
  EXPECT_EQ(f.bytes(0xDFF01, 1), "x");  // nothing stored
  EXPECT_FALSE(f.loaded.range_set);     // refused before reading: no range
  EXPECT_EQ(no_cr(f.load("u.bin", "z", 0xE0000)), "Read : u.bin (Binary data)\nErr:Buffer area over. (0E0000)\n");
  // An empty file is an error of its own, shown with the address where loading would have begun.
  EXPECT_EQ(no_cr(f.load("e.bin", "", 0x20)), "Read : e.bin (Binary data)\nErr:No data. (000020)\n");
}

TEST(BinaryReader, PiecesStopAtTheBlockEndAndWindowEnds) {
  Files f(960, 2);  // 896 KB main, then two 64 KB windows of EMS
  ASSERT_EQ(f.buf.buffer_size(), 0xE0000u + 0x20000u);
  std::string data(0x10020, '\0');
  // The i / 251 term keeps the pattern from repeating every 256 bytes. A piece stored 8000 hex
  // bytes out of place would differ by 130 or 131 and be noticed.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 13 + i / 251);
  // The load runs from DFFF0 to F000F, so it crosses from the main block into the first window at
  // E0000 and into the second at F0000.
  f.load("t.bin", data, 0xDFFF0);
  EXPECT_EQ(f.outcome, LoadOutcome::loaded);
  EXPECT_EQ(f.bytes(0xDFFF0, 0x10020), data);
  // 16 bytes to the block's end, then 0x8000 + 0x8000 in window 0, 16 in window 1.
  EXPECT_EQ(f.loaded.io_calls, 4u);
}

// Unlike a file refused for its size, a failed read leaves a range behind. It covers only the
// address where the piece began, not the three bytes the file holds.
TEST(BinaryReader, ReadErrorAtThePiece) {
  Files f;
  write_file("w.bin", "abc");
  FileReader r(f.buf, f.report, 0x40);
  file_attach(r.file, ::open("w.bin", O_WRONLY), false);
  EXPECT_EQ(load_binary(r), LoadOutcome::failed);
  file_close(r.file);
  EXPECT_EQ(no_cr(f.screen()), "Err:File read err. (000040)\n");
  ASSERT_TRUE(r.result.range_set);
  EXPECT_EQ(r.result.first, 0x40u);
  EXPECT_EQ(r.result.last, 0x40u);
}

TEST(LoadFile, NoFile) {
  Files f;
  ::mkdir("adir.hex", 0755);
  // Three ways to have no file: a name that does not exist, a directory with a loadable extension,
  // and a name that cannot be converted. All must end in the same outcome and message.
  for (std::string name : {std::string("missing.hex"), std::string("adir.hex"), std::string("\x81.hex")}) {  // a lone lead byte has no counterpart
    EXPECT_EQ(load_file(f.buf, f.report, name, 0).outcome, LoadOutcome::no_file) << name;
    std::string screen = no_cr(f.dev.take_output());
    // The first line carries the name and is skipped. The rest is compared whole, so nothing may
    // follow the error.
    EXPECT_EQ(screen.substr(screen.find('\n') + 1), "Err:No file.\n") << name;
  }
}

}  // namespace
}  // namespace zek::test
