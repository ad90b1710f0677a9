// Interop with files made and read by other tools: srecord's srec_cat and
// binutils' objcopy make Intel HEX and S-record files from a binary image,
// and srec_cmp compares what the files hold with the buffer's bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "files/files_fixture.h"

namespace zek::test {
namespace {

// Random images travel both ways between the buffer and the outside tools. On the way in, a tool
// builds a file, load_file reads it, and the buffer range is dumped for srec_cmp; on the way out,
// the buffer is saved, compared with its dump and loaded back. Files enters a fresh directory when
// constructed, so it has to exist before any file is written or command run, as they share
// relative names. Filling the buffer with one known byte before each load that is checked byte by
// byte makes a stray write show up.
constexpr uint8_t untouched = 0x5A;  // the buffer's bytes before a load

// The chain succeeds just when all three tools are found, so one missing tool fails the test at
// its start.
bool tools_present() {
  return std::system("command -v srec_cat >/dev/null && command -v srec_cmp >/dev/null && "
                     "command -v objcopy >/dev/null") == 0;
}

// Error output goes to srec.err, overwritten by each run, so a failure message must read it before
// the next command. A command that did not exit normally gives -1, which cannot be mistaken for
// success.
int run(const std::string& command) {
  int status = std::system((command + " 2>srec.err").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", v);
  return text;
}

std::string random_bytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

// The buffer's bytes from start to end into a binary file.
void dump(Files& f, uint32_t start, uint32_t end, const std::string& path) {
  // The end address is inclusive, hence the + 1: 0x100 to 0x1FF is 256 bytes.
  write_file(path, f.bytes(start, end - start + 1));
}

// srec_cmp says the buffer from start to end holds exactly the file's data,
// every other byte of the range untouched.
void expect_buffer_holds(Files& f, const std::string& file, const char* format, uint32_t start, uint32_t end,
                         const std::string& what) {
  dump(f, start, end, "dump.bin");
  // The dump is moved to its buffer address, and the gaps in the tool's file are filled with the
  // untouched byte, so both sides cover the same range. srec_cmp takes the end of a range as
  // exclusive, so end + 1 is passed.
  int rc = run("srec_cmp dump.bin -binary -offset " + hex(start) + " " + file + " " + format + " -fill " +
               hex(untouched) + " " + hex(start) + " " + hex(end + 1));
  EXPECT_EQ(rc, 0) << what << ": " << read_file("srec.err");
}

struct MadeFile {
  const char* what;
  std::string command;  // makes f.<ext> from img.bin
  const char* name;
  const char* format;  // for srec_cmp
  uint32_t address;    // where the image lies
};

TEST(Interop, FilesMadeByOtherToolsLoadExactly) {
  ASSERT_TRUE(tools_present()) << "srec_cat, srec_cmp and objcopy are needed: run tools/setup";
  const uint32_t size = 5000;
  // With 5000 bytes each, the images at 0x1FF00, 0x3FFF0 and 0xFF80 cross a 64 KB boundary; the
  // last runs from 0xFF80 to 0x11307.
  const MadeFile made[] = {
      {"srec_cat Intel, 16-byte records", "srec_cat img.bin -binary -offset 0x1000 -o f.hex -intel -obs=16", "f.hex",
       "-intel", 0x1000},
      {"srec_cat Intel, 32-byte records", "srec_cat img.bin -binary -offset 0x2345 -o f.hex -intel -obs=32", "f.hex",
       "-intel", 0x2345},
      {"srec_cat Intel, 255-byte records", "srec_cat img.bin -binary -offset 0x11 -o f.hex -intel -obs=255", "f.hex",
       "-intel", 0x11},
      {"srec_cat Intel with segment records across 64 KB",
       "srec_cat img.bin -binary -offset 0x1FF00 -o f.hex -intel --address-length=3 -obs=32", "f.hex", "-intel",
       0x1FF00},
      {"objcopy Intel with segment and start records",
       "objcopy -I binary -O ihex --change-addresses 0x3FFF0 img.bin f.hex", "f.hex", "-intel", 0x3FFF0},
      {"srec_cat S1 with S0 header and S5 count, 16-byte records",
       "srec_cat img.bin -binary -offset 0x100 -o f.s19 -motorola -address-length=2 -obs=16", "f.s19", "-motorola",
       0x100},
      {"srec_cat S2, 32-byte records",
       "srec_cat img.bin -binary -offset 0xFF80 -o f.s28 -motorola -address-length=3 -obs=32", "f.s28",
       "-motorola", 0xFF80},
      {"srec_cat S3, 250-byte records",
       "srec_cat img.bin -binary -offset 0x54321 -o f.s37 -motorola -address-length=4 -obs=250", "f.s37",
       "-motorola", 0x54321},
      {"objcopy S3, 32-byte records",
       "objcopy -I binary -O srec --srec-len=32 --srec-forceS3 --change-addresses 0xABCDE img.bin f.mot", "f.mot",
       "-motorola", 0xABCDE},
      {"objcopy S-records chosen by address", "objcopy -I binary -O srec --change-addresses 0x8000 img.bin f.s",
       "f.s", "-motorola", 0x8000},
  };
  for (const MadeFile& m : made) {
    Files f;
    write_file("img.bin", random_bytes(size, m.address));
    ASSERT_EQ(run(m.command), 0) << m.what << ": " << read_file("srec.err");
    // The constructor leaves 0xFF in the buffer; it has to be refilled before the load, because
    // srec_cmp is told to expect the untouched byte around the data.
    buf_fill_all(f.buf, untouched);
    LoadResult loaded = load_file(f.buf, f.report, m.name, 0);
    ASSERT_EQ(loaded.outcome, LoadOutcome::loaded) << m.what << ": " << f.screen();
    EXPECT_EQ(loaded.first, m.address) << m.what;
    EXPECT_EQ(loaded.last, m.address + size - 1) << m.what;
    EXPECT_EQ(loaded.count, size) << m.what;
    // The check reaches 0x40 bytes past each side of the image. For the image at 0x11 the
    // subtraction would wrap around, so the range starts at 0 instead.
    expect_buffer_holds(f, m.name, m.format, m.address >= 0x40 ? m.address - 0x40 : 0, m.address + size + 0x40,
                        m.what);
  }
}

TEST(Interop, EndRecordsInTheMiddle) {
  ASSERT_TRUE(tools_present()) << "srec_cat, srec_cmp and objcopy are needed: run tools/setup";
  // Each piece ends with its own end or closing record; the reader goes on
  // to the file's end, so the pieces load together, each exactly.
  struct Joined {
    const char* what;
    std::string make_a, make_b;
    const char* name;
    const char* format;
  };
  const Joined joined[] = {
      {"Intel HEX", "srec_cat a.bin -binary -offset 0x1000 -o a.x -intel -obs=32",
       "objcopy -I binary -O ihex --change-addresses 0x24000 b.bin b.x", "j.hex", "-intel"},
      {"S-records", "objcopy -I binary -O srec --change-addresses 0x1000 a.bin a.x",
       "objcopy -I binary -O srec --srec-forceS3 --change-addresses 0x24000 b.bin b.x", "j.s", "-motorola"},
  };
  for (const Joined& j : joined) {
    Files f;
    write_file("a.bin", random_bytes(3000, 1));
    write_file("b.bin", random_bytes(2000, 2));
    ASSERT_EQ(run(j.make_a), 0) << j.what << read_file("srec.err");
    ASSERT_EQ(run(j.make_b), 0) << j.what << read_file("srec.err");
    // Joining the files in this order puts the first one's end record ahead of the second one's
    // data.
    write_file(j.name, read_file("a.x") + read_file("b.x"));
    buf_fill_all(f.buf, untouched);
    LoadResult loaded = load_file(f.buf, f.report, j.name, 0);
    ASSERT_EQ(loaded.outcome, LoadOutcome::loaded) << j.what << f.screen();
    EXPECT_EQ(loaded.first, 0x1000u) << j.what;
    EXPECT_EQ(loaded.last, 0x24000u + 2000 - 1) << j.what;
    // The count is of bytes loaded, not of the span: first to last covers 145360 addresses, of
    // which 5000 were written.
    EXPECT_EQ(loaded.count, 5000u) << j.what;
    // The two ranges meet without overlap. The first stops at 0x1BB7, the last byte of a.x, and
    // the second starts at 0x1BB8, so the gap up to 0x24000 is checked as untouched along with
    // b.x.
    expect_buffer_holds(f, "a.x", j.format, 0x0F00, 0x1000 + 3000 - 1, j.what);
    expect_buffer_holds(f, "b.x", j.format, 0x1000 + 3000, 0x24000 + 2000 + 0x100, j.what);
  }
}

TEST(Interop, LinearAddressRecordsPlaceTheData) {
  ASSERT_TRUE(tools_present()) << "srec_cat, srec_cmp and objcopy are needed: run tools/setup";
  // srec_cat writes extended linear address records (type 04) by default:
  // each sets address bits 16 to 31 of the data records after it.
  struct Case {
    uint32_t size;
    uint32_t offset;  // where srec_cat places the image
    int record_bytes;
  };
  const Case cases[] = {
      {.size = 0x20000, .offset = 0, .record_bytes = 16},      // a 27101's image
      {.size = 0x20000, .offset = 0x30000, .record_bytes = 255},
      {.size = 0x100000, .offset = 0, .record_bytes = 16},     // the whole 1 MB buffer
      {.size = 0x100000, .offset = 0, .record_bytes = 255},
  };
  for (const Case& c : cases) {
    const std::string what = hex(c.size) + " bytes at " + hex(c.offset) + ", -obs=" + std::to_string(c.record_bytes);
    Files f(960, 2);  // 896 KB + 128 KB: addresses 0 to FFFFF
    // The seed mixes size, offset and record length, so the two 1 MB cases get different data and
    // neither can pass on the other's bytes.
    write_file("img.bin", random_bytes(c.size, c.size + c.offset + static_cast<unsigned>(c.record_bytes)));
    ASSERT_EQ(run("srec_cat img.bin -binary -offset " + hex(c.offset) + " -o f.hex -intel -obs=" +
                  std::to_string(c.record_bytes)),
              0)
        << what << ": " << read_file("srec.err");
    // Confirms that the file really holds type 04 records; without them the case could pass and
    // prove nothing about them.
    ASSERT_EQ(run("grep -q '^:02000004' f.hex"), 0) << what;
    buf_fill_all(f.buf, untouched);
    LoadResult loaded = load_file(f.buf, f.report, "f.hex", 0);
    ASSERT_EQ(loaded.outcome, LoadOutcome::loaded) << what << ": " << f.screen();
    EXPECT_EQ(loaded.first, c.offset) << what;
    EXPECT_EQ(loaded.last, c.offset + c.size - 1) << what;
    EXPECT_EQ(loaded.count, c.size) << what;
    // The whole buffer is compared, so data placed in a wrong 64 KB block is found wherever it
    // landed.
    expect_buffer_holds(f, "f.hex", "-intel", 0, f.buf.buffer_size() - 1, what);
  }
  // A type 04 record that points beyond the buffer is refused like any record there.
  Files f(960, 2);
  write_file("img.bin", random_bytes(0x100, 3));
  // 896 KB + 128 KB is 0x100000 bytes, so this offset is the first address beyond the buffer, and
  // the one the error must name.
  ASSERT_EQ(run("srec_cat img.bin -binary -offset 0x100000 -o f.hex -intel"), 0) << read_file("srec.err");
  EXPECT_EQ(load_file(f.buf, f.report, "f.hex", 0).outcome, LoadOutcome::failed);
  std::string screen = f.screen();
  EXPECT_NE(screen.find("\r\nErr:Buffer area over. (100000)\r\n"), std::string::npos) << screen;
}

struct Saved {
  const char* name;
  const char* format;  // for srec_cmp; binary files get their offset
  uint32_t start, end;
};

TEST(Interop, SavedFilesCompareEqualAndLoadBack) {
  ASSERT_TRUE(tools_present()) << "srec_cat, srec_cmp and objcopy are needed: run tools/setup";
  // Both ends are inclusive. The ranges include a single byte at 0x10000, the top of the 16-bit
  // addresses at 0xFFFF, a run across 1 MB, and two that cross 0xE0000, where the 896 KB main
  // block gives way to EMS.
  const Saved saved[] = {
      {"o.hex", "-intel", 0x123, 0x4567},       {"o.hex", "-intel", 0xFFF0, 0x3200F},
      {"o.hex", "-intel", 0x0, 0xFFFFF},        {"o.s19", "-motorola", 0x7, 0xFFFF},
      {"o.s28", "-motorola", 0xFFFE1, 0x10101F}, {"o.s37", "-motorola", 0xDFF00, 0xF0100},
      {"o.s", "-motorola", 0x100, 0x1FF},       {"o.mot", "-motorola", 0x10000, 0x10000},
      {"o.bin", "-binary", 0xDFFF1, 0xF7654},   {"o.rom", "-binary", 0x0, 0x8000},
  };
  for (const Saved& s : saved) {
    const std::string what = std::string(s.name) + " " + hex(s.start) + "-" + hex(s.end);
    Files f(960, 8);  // 896 KB + 512 KB of EMS
    f.put_bytes(s.start, random_bytes(s.end - s.start + 1, s.start));
    const ExtensionRow& row = find_extension(s.name);
    // The format's save function is called directly, so the test itself has to set the record
    // type, create the file and close it, in that order around the save.
    FileWriter w(f.buf, f.report, s.start, s.end);
    w.srec_type = row.srec_type;
    ASSERT_TRUE(file_create(w.file, s.name));
    SaveOutcome written = row.format == FileFormat::binary      ? save_binary(w)
                          : row.format == FileFormat::intel_hex ? save_intel_hex(w)
                                                                : save_srecord(w);
    // The file is closed before srec_cmp opens it, so that nothing written is still held back, and
    // a failure to close counts as a failed save.
    ASSERT_TRUE(file_close(w.file));
    ASSERT_EQ(written, SaveOutcome::saved) << what << f.screen();

    dump(f, s.start, s.end, "dump.bin");
    std::string format = s.format;
    // A binary file carries no addresses and would be taken to start at 0, so it is shifted to
    // line up with the dump.
    if (format == "-binary") format += " -offset " + hex(s.start);
    EXPECT_EQ(run("srec_cmp " + std::string(s.name) + " " + format + " dump.bin -binary -offset " + hex(s.start)), 0)
        << what << ": " << read_file("srec.err");

    // Loaded back into a buffer made fresh (a binary file at its start),
    // the same bytes and the same range.
    const std::string image = f.bytes(s.start, s.end - s.start + 1);
    buf_fill_all(f.buf, untouched);
    // For the same reason a binary file needs its start given as the load offset, while the record
    // formats bring their own addresses and get 0.
    LoadResult loaded = load_file(f.buf, f.report, s.name, row.format == FileFormat::binary ? s.start : 0);
    ASSERT_EQ(loaded.outcome, LoadOutcome::loaded) << what << f.screen();
    EXPECT_EQ(loaded.first, s.start) << what;
    EXPECT_EQ(loaded.last, s.end) << what;
    EXPECT_EQ(loaded.count, s.end - s.start + 1) << what;
    EXPECT_EQ(f.bytes(s.start, s.end - s.start + 1), image) << what;
    // At start 0 there is no byte before the range, and start - 1 would wrap to the highest 32-bit
    // address.
    if (s.start > 0) {
      EXPECT_EQ(f.bytes(s.start - 1, 1), std::string(1, static_cast<char>(untouched))) << what;
    }
    // The byte after the range exists in each case: the highest end, 0x10101F, lies well below the
    // buffer's 0x160000 bytes.
    EXPECT_EQ(f.bytes(s.end + 1, 1), std::string(1, static_cast<char>(untouched))) << what;
  }
}

}  // namespace
}  // namespace zek::test
