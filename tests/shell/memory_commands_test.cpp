/*
 * Types the memory commands B, C, D, F, M and S into a scripted console and checks both the text
 * shown and the bytes left in the buffer. A Session starts with 448 KB of 0xFF; set plants bytes
 * directly, run feeds the keys of a command and returns what followed the prompt, and get reads
 * bytes back. Tables of independent cases go through run_cases, while tests of values kept between
 * commands, such as the dump range, run several lines in one Session. Two tests build a BufferZek
 * with EMS to reach addresses past the 448 KB.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shell/buffer_zek.h"
#include "shell/commands/memory.h"
#include "shell/menu.h"

namespace zek {
namespace {

using test::BufferZek;
using test::conv_448k;
using test::crlf;

using test::command_prompt;
constexpr const char* header = "  adrs   0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F  0123456789ABCDEF\n";
// 448 KB is 0x70000 bytes, so 0x70000 itself is the first address refused.
constexpr uint32_t last = 0x6FFFF;  // the last address of a 448 KB buffer

struct Bytes {
  uint32_t address;
  std::vector<uint8_t> values;
};

// A 448 KB buffer of 0xFF on a scripted console.
struct Session : BufferZek {
  Session() : BufferZek(DosConfig{.conv_paragraphs = conv_448k}) {}

  void set(const std::vector<Bytes>& bytes) {
    for (const Bytes& b : bytes)
      for (size_t i = 0; i < b.values.size(); ++i) buf_put(z.buf, b.address + static_cast<uint32_t>(i), b.values[i]);
  }
  std::vector<uint8_t> get(uint32_t address, size_t count) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < count; ++i) out.push_back(buf_get(z.buf, address + static_cast<uint32_t>(i)));
    return out;
  }
  bool all_erased() {
    for (uint32_t a = 0; a < z.buf.buffer_size(); ++a)
      if (buf_get(z.buf, a) != 0xFF) return false;
    return true;
  }
};

// A sixteen-byte dump line of one repeated byte.
std::string row(const char* address, const char* hex, char shown) {
  std::string line = std::string(address) + " ";
  // Each byte takes three columns. A partial line is padded with three blanks for each absent
  // byte, which keeps the character column in place.
  for (int i = 0; i < 16; ++i) line += std::string(" ") + hex;
  return line + "  " + std::string(16, shown) + "\n";
}

struct CommandCase {
  const char* name;
  std::vector<Bytes> before;
  std::string keys;
  std::string screen;  // after the prompt, "\n" for "\r\n"
  std::vector<Bytes> after;
};

// A new Session for each case starts from an erased buffer. An empty after list means that the
// screen alone is checked.
void run_cases(const std::vector<CommandCase>& cases) {
  for (const CommandCase& c : cases) {
    Session s;
    s.set(c.before);
    EXPECT_EQ(s.run(c.keys), crlf(c.screen)) << c.name;
    for (const Bytes& b : c.after) EXPECT_EQ(s.get(b.address, b.values.size()), b.values) << c.name;
  }
}

// Bytes are swapped in pairs from the start address, and a last byte without a partner stays. B0,4
// swaps 0 with 1 and 2 with 3 and leaves 4. An end past the buffer is cut instead of refused: from
// 6FFFD three bytes remain, which make one pair.
TEST(MemoryCommands, ByteSwap) {
  run_cases({
      {.name = "odd range leaves its last byte",
       .before = {{0, {0, 1, 2, 3, 4, 5}}},
       .keys = "B0,4\r",
       .screen = "Byte swap=0,4\n# OK.\a\n",
       .after = {{0, {1, 0, 3, 2, 4, 5}}}},
      {.name = "whole buffer",
       .before = {{0, {0xA, 0xB}}, {last - 1, {0xC, 0xD}}},
       .keys = "B\r",
       .screen = "Byte swap=\n# OK.\a\n",
       .after = {{0, {0xB, 0xA}}, {last - 1, {0xD, 0xC}}}},
      {.name = "past the end stops at the last whole pair",
       .before = {{last - 2, {1, 2, 3}}},
       .keys = "B6FFFD,70005\r",
       .screen = "Byte swap=6FFFD,70005\n# OK.\a\n",
       .after = {{last - 2, {2, 1, 3}}}},
  });
}

// Two values give a sum, three a comparison. 01+02+FF is 0102; its low byte 02 gives FE as 100-02
// and FD as FF-02. The range 0 to 101 holds 102 hexadecimal bytes of FF, in all 100FE, of which 16
// bits keep 00FE. A compared area may end exactly at the last address, on either side.
TEST(MemoryCommands, CheckMemory) {
  run_cases({
      {.name = "sum and both complements",
       .before = {{0x10, {0x01, 0x02, 0xFF}}},
       .keys = "C10,12\r",
       .screen = "Check memory=10,12\nSum : 000010 - 000012 = 0102 (-sum:FE FF-sum:FD)\n",
       .after = {}},
      {.name = "sum wraps at 16 bits",
       .before = {},
       .keys = "C0,101\r",
       .screen = "Check memory=0,101\nSum : 000000 - 000101 = 00FE (-sum:02 FF-sum:01)\n",
       .after = {}},
      {.name = "equal areas print nothing",
       .before = {{0, {1, 2, 3}}, {0x100, {1, 2, 3}}},
       .keys = "C0,F,100\r",
       .screen = "Check memory=0,F,100\n",
       .after = {}},
      {.name = "every difference",
       .before = {{0x1, {0x12}}, {0x10E, {0x34}}},
       .keys = "C0,F,100\r",
       .screen = "Check memory=0,F,100\n000001 12 / FF 000101\n00000E FF / 34 00010E\n",
       .after = {}},
      {.name = "areas ending at the last address",
       .before = {{last, {0}}},
       .keys = "C6FFF0,6FFF7,6FFF8\r",
       .screen = "Check memory=6FFF0,6FFF7,6FFF8\n06FFF7 FF / 00 06FFFF\n",
       .after = {}},
      {.name = "first area ending at the last address",
       .before = {{last, {0}}},
       .keys = "C6FFF8,6FFFF,6FFF0\r",
       .screen = "Check memory=6FFF8,6FFFF,6FFF0\n06FFFF 00 / FF 06FFF7\n",
       .after = {}},
  });
}

// With no values typed, the sum runs over the range held in data_start and data_end.
TEST(MemoryCommands, CheckMemoryTakesTheDataRange) {
  Session s;
  s.set({{0x20, {0x01, 0x02, 0xFF}}});
  s.z.shell.data_start = 0x20;
  s.z.shell.data_end = 0x22;
  EXPECT_EQ(s.run("C\r"), crlf("Check memory=\nSum : 000020 - 000022 = 0102 (-sum:FE FF-sum:FD)\n"));
}

TEST(MemoryCommands, CompareStopsAtAKeyAfterADifference) {
  Session s;
  s.set({{0, {1, 2, 3}}});
  // The X typed ahead is waiting after the first difference line.
  EXPECT_EQ(s.run("C0,F,100\rX"), crlf("Check memory=0,F,100\n000000 01 / FF 000100\n"));
  // The X is used up by the stop and does not become the next command.
  EXPECT_TRUE(s.dev.input_ended());
}

// A line starts at the address asked for, not at a multiple of 16, and leaves the columns before
// it blank. Codes 20 to 7E are shown as characters, others as a dot. A blank line and a new header
// come at each multiple of 100. A second value below the first is a length: D1000,80 ends at 1080
// inclusive, so a ninth line holds one byte.
TEST(MemoryCommands, Dump) {
  std::vector<uint8_t> letters;
  for (uint8_t c = 'A'; c <= 'K'; ++c) letters.push_back(c);
  run_cases({
      {.name = "partial first line",
       .before = {{0x105, letters}},
       .keys = "D105,10F\r",
       .screen = std::string("Dump memory :000000,000000=105,10F\n") + header +
                 "000105                 41 42 43 44 45 46 47 48 49 4A 4B       ABCDEFGHIJK\n\n",
       .after = {}},
      {.name = "partial last line and the character rule",
       .before = {{0x10, {0x1F, 0x20, 0x7E, 0x7F, 0x80, 0xB1, 0x30}}},
       .keys = "D10,16\r",
       .screen = std::string("Dump memory :000000,000000=10,16\n") + header +
                 "000010  1F 20 7E 7F 80 B1 30                             . ~...0\n\n",
       .after = {}},
      {.name = "page break",
       .before = {},
       .keys = "DF0,10F\r",
       .screen = std::string("Dump memory :000000,000000=F0,10F\n") + header + row("0000F0", "FF", '.') + "\n" +
                 header + row("000100", "FF", '.') + "\n",
       .after = {}},
      {.name = "second value as a length",
       .before = {{0x1080, {0x41}}},
       .keys = "D1000,80\r",
       .screen = std::string("Dump memory :000000,000000=1000,80\n") + header + row("001000", "FF", '.') +
                 row("001010", "FF", '.') + row("001020", "FF", '.') + row("001030", "FF", '.') +
                 row("001040", "FF", '.') + row("001050", "FF", '.') + row("001060", "FF", '.') +
                 row("001070", "FF", '.') +
                 "001080  41                                               A\n\n",
       .after = {}},
      {.name = "the tail of the buffer",
       .before = {},
       .keys = "D6FFF0,6FFFF\r",
       .screen = std::string("Dump memory :000000,000000=6FFF0,6FFFF\n") + header + row("06FFF0", "FF", '.') + "\n",
       .after = {}},
  });
}

TEST(MemoryCommands, DumpGoesOnFromWhereItStopped) {
  Session s;
  std::string first = s.run("D100\r");
  EXPECT_EQ(first.rfind(crlf(std::string("Dump memory :000000,000000=100\n") + header + row("000100", "FF", '.')), 0),
            0u);
  // With a start alone the dump covers 100 hexadecimal bytes. The total length proves that there
  // are 16 rows and one header.
  EXPECT_EQ(first.size(), crlf(std::string("Dump memory :000000,000000=100\n") + header + "\n").size() +
                              16 * crlf(row("000100", "FF", '.')).size());
  std::string next = s.run("D\r");
  EXPECT_EQ(next.rfind(crlf(std::string("Dump memory :000200,0002FF=\n") + header + row("000200", "FF", '.')), 0), 0u);
  EXPECT_EQ(next.substr(next.size() - crlf(row("0002F0", "FF", '.') + "\n").size()), crlf(row("0002F0", "FF", '.') + "\n"));
  // The remembered range moves on by a whole window: after 200 to 2FF comes 300 to 3FF.
  EXPECT_EQ(s.z.memory.dump_start, 0x300u);
  EXPECT_EQ(s.z.memory.dump_end, 0x3FFu);
}

TEST(MemoryCommands, DumpBreakAndPause) {
  Session s;
  // Keys are polled after a row is printed, so the waiting Ctrl-C still lets the first row
  // through. The end FFF is kept, and the start moves to 10.
  EXPECT_EQ(s.run("D0,FFF\r\x03"),
            crlf(std::string("Dump memory :000000,000000=0,FFF\n") + header + row("000000", "FF", '.') + "--- break.\n"));
  // An empty D line goes on after the last line shown.
  EXPECT_EQ(s.run("D\r\x03"),
            crlf(std::string("Dump memory :000010,000FFF=\n") + header + row("000010", "FF", '.') + "--- break.\n"));
  Session p;
  std::string paused = p.run("D0,1F\r\x13XY");  // X resumes; Y is dropped by the next poll
  EXPECT_EQ(paused, crlf(std::string("Dump memory :000000,000000=0,1F\n") + header + row("000000", "FF", '.') +
                         row("000010", "FF", '.') + "\n"));
  EXPECT_TRUE(p.dev.input_ended());
}

TEST(MemoryCommands, ScriptedDumpAndCompareLeaveTheNextKeys) {
  // Keys after a command in a script belong to what follows: the dump runs to
  // its end, the compare shows every difference, and the keys are still there.
  Session s;
  s.dev.set_key_source(KeySource::script);
  EXPECT_EQ(s.run("D0,1F\r\x03X"), crlf(std::string("Dump memory :000000,000000=0,1F\n") + header +
                                         row("000000", "FF", '.') + row("000010", "FF", '.') + "\n"));
  // Both keys are still queued in their order, so the dump did not even poll for a break.
  EXPECT_EQ(read_key(s.z.con), 3);
  EXPECT_EQ(read_key(s.z.con), 'X');
  s.set({{0, {1, 2}}});
  EXPECT_EQ(s.run("C0,F,100\rX"), crlf("Check memory=0,F,100\n000000 01 / FF 000100\n000001 02 / FF 000101\n"));
  EXPECT_EQ(read_key(s.z.con), 'X');
}

TEST(MemoryCommands, DumpAcrossTheConventionalBlocksEnd) {
  // EMS past the 448 KB block: its lines are read a byte at a time.
  BufferZek t(DosConfig{.conv_paragraphs = conv_448k, .ems_pages = 4}, 1);
  // Without EMS in the buffer the addresses from 70000 on would be refused, and the test would
  // prove nothing.
  ASSERT_EQ(t.ems, EmsOutcome::in_buffer);
  const char letters[] = "ABCDEF";
  // The letters start two bytes before the boundary: A and B lie in the conventional block, C to F
  // in EMS. As 70000 is also a multiple of 100, the dump starts a new header there.
  for (uint32_t i = 0; i < 6; ++i) buf_put(t.z.buf, 0x6FFFE + i, static_cast<uint8_t>(letters[i]));
  EXPECT_EQ(t.run("D6FFF8,70005\r"),
            crlf(std::string("Dump memory :000000,000000=6FFF8,70005\n") + header + "06FFF8 " + std::string(8 * 3, ' ') +
                 " FF FF FF FF FF FF 41 42          ......AB\n\n" + header +
                 "070000  43 44 45 46 FF FF" + std::string(10 * 3, ' ') + "  CDEF..\n\n"));
}

TEST(MemoryCommands, DumpShowsAFailedAccessAfterTheLinesAddress) {
  // EMS past the 448 KB block, whose window cannot be mapped.
  BufferZek t(DosConfig{.conv_paragraphs = conv_448k, .ems_map_fail = true}, 1);
  ASSERT_EQ(t.ems, EmsOutcome::in_buffer);
  // This first dump shows that low addresses work. It leaves 1 to 100 as the remembered range,
  // which the next title displays.
  t.dev.add_keys("D0,0\r");
  command_step(t.z);
  t.dev.take_output();
  t.dev.add_keys("D70000,70003\r");
  const uint32_t error_lines = t.z.con.error_lines;
  command_step(t.z);
  // The address is printed before the bytes are read, so the error message breaks the line after
  // it. The unreadable bytes then appear as FF and the dump runs to its end.
  EXPECT_EQ(t.dev.take_output(),
            crlf(std::string(command_prompt) + "Dump memory :000001,000100=70000,70003\n" + header + "070000 " +
                 "\nErr:Out of memory.\n" + " FF FF FF FF" + std::string(12 * 3, ' ') + "  ....\n\n"));
  EXPECT_EQ(t.z.con.error_lines, error_lines);  // the dump did not fail: a script goes on after it
}

// The values are stored before they are checked. A start of 6FF01 implies an end of 6FF01+FF =
// 70000, one past the buffer; the dump is refused, yet the next title shows both.
TEST(MemoryCommands, RefusedDumpKeepsItsValues) {
  Session s;
  EXPECT_EQ(s.run("D6FF01\r"), crlf("Dump memory :000000,000000=6FF01\n????\n"));
  EXPECT_EQ(s.run("D\x1b"), crlf("Dump memory :06FF01,070000=\n"));
}

// The values are start, end (inclusive), byte and step. The byte is kept modulo 256: from FE with
// step 1 follow FF, 00, 01, and from 1 with step -1 follow 00, FF. The bytes next to a range are
// checked where a case could overrun it.
TEST(MemoryCommands, Fill) {
  run_cases({
      {.name = "constant", .before = {}, .keys = "F1,3,AB\r", .screen = "Fill memory=1,3,AB\n",
       .after = {{0, {0xFF, 0xAB, 0xAB, 0xAB, 0xFF}}}},
      {.name = "sequence", .before = {}, .keys = "F0,3,10,1\r", .screen = "Fill memory=0,3,10,1\n",
       .after = {{0, {0x10, 0x11, 0x12, 0x13, 0xFF}}}},
      {.name = "sequence wraps modulo 256", .before = {}, .keys = "F0,3,FE,1\r", .screen = "Fill memory=0,3,FE,1\n",
       .after = {{0, {0xFE, 0xFF, 0x00, 0x01, 0xFF}}}},
      {.name = "negative step", .before = {}, .keys = "F0,2,1,-1\r", .screen = "Fill memory=0,2,1,-1\n",
       .after = {{0, {0x01, 0x00, 0xFF}}}},
      {.name = "low byte of the value", .before = {}, .keys = "F6FFFE,6FFFF,1234\r",
       .screen = "Fill memory=6FFFE,6FFFF,1234\n", .after = {{last - 2, {0xFF, 0x34, 0x34}}}},
      {.name = "empty line", .before = {{0, {1}}, {last, {2}}}, .keys = "F\r", .screen = "Fill memory=\nFill all FF.\n",
       .after = {{0, {0xFF}}, {last, {0xFF}}}},
  });
}

TEST(MemoryCommands, Move) {
  std::vector<uint8_t> block;
  for (int i = 0; i < 0x100; ++i) block.push_back(static_cast<uint8_t>(i));
  // The block holds each byte value once, so a misplaced byte shows. After a move up by one,
  // address 0 keeps its old 0 and the block follows. Copying upwards from the start would
  // overwrite each source byte before it was read and spread that 0 over the range.
  std::vector<uint8_t> up = {0};
  up.insert(up.end(), block.begin(), block.end());
  run_cases({
      {.name = "overlapping, destination above", .before = {{0, block}}, .keys = "M0,FF,1\r",
       .screen = "Move memory=0,FF,1\n", .after = {{0, up}}},
      {.name = "overlapping, destination below", .before = {{1, block}}, .keys = "M1,100,0\r",
       .screen = "Move memory=1,100,0\n", .after = {{0, block}, {0x100, {0xFF}}}},
      {.name = "to the end of the buffer", .before = {{0, {1, 2}}}, .keys = "M0,1,6FFFE\r",
       .screen = "Move memory=0,1,6FFFE\n", .after = {{last - 1, {1, 2}}}},
  });
}

TEST(MemoryCommands, SetWalk) {
  Session s;
  // Each line stores its values and moves on past them. The two leading commas skip 102 and 103,
  // so 56 lands at 104; an empty line steps one byte forward, "^" one back, and "." ends the
  // command.
  EXPECT_EQ(s.run("S100\r12 34\r,,56\r\r^\r.\r"),
            crlf("Set memory :000000=100\n000100 FF (.)=12 34\n000102 FF (.)=,,56\n000105 FF (.)=\n"
                 "000106 FF (.)=^\n000105 FF (.)=.\n"));
  EXPECT_EQ(s.get(0x100, 6), (std::vector<uint8_t>{0x12, 0x34, 0xFF, 0xFF, 0x56, 0xFF}));
  s.set({{0x106, {0}}});
  // S without an address resumes at 105, where the last walk ended. A line that is no number gets
  // "?" and the same address is asked again; -1 is stored as FF.
  EXPECT_EQ(s.run("S\r41\rzz\r-1\r\x1b"),
            crlf("Set memory :000105=\n000105 FF (.)=41\n000106 00 (.)=zz\n?\n000106 00 (.)=-1\n"
                 "000107 FF (.)=\n"));
  EXPECT_EQ(s.get(0x105, 2), (std::vector<uint8_t>{0x41, 0xFF}));
  EXPECT_EQ(s.run("S104\r\x1b"), crlf("Set memory :000107=104\n000104 56 (V)=\n"));
}

TEST(MemoryCommands, SetLeavesTheBuffer) {
  Session s;
  EXPECT_EQ(s.run("S6FFFF\r\r"), crlf("Set memory :000000=6FFFF\n06FFFF FF (.)=\n????\n"));
  // Stepping back from 0 wraps the unsigned address to FFFFFFFF, which is refused and still
  // remembered for the next title.
  EXPECT_EQ(s.run("S0\r^\r"), crlf("Set memory :070000=0\n000000 FF (.)=^\n????\n"));
  // Values past the end are refused by the store, then the command ends.
  EXPECT_EQ(s.run("S6FFFF\r1,2\r"), crlf("Set memory :FFFFFFFF=6FFFF\n06FFFF FF (.)=1,2\n\nErr:Out of memory.\n????\n"));
  // The value before the failing one has already been stored and stays.
  EXPECT_EQ(s.get(last, 1), std::vector<uint8_t>{1});
}

// Bad parameter lines: "????" and the buffer untouched.
TEST(MemoryCommands, RefusedLines) {
  // The lines lack a needed value, have one too many, end before they start, hold no number or
  // leave the buffer. In C0,F,6FFF1 and M0,F,6FFF1 it is the second area that leaves it: 6FFF1+F
  // is 70000.
  const char* const lines[] = {
      "B5,5", "B6,5", "B0", "B,4", "B0,4,6", "Bzz",
      "C0", "C5,4", "C0,70000", "C5,4,0", "C0,F,6FFF1", "C0,F,-1", "C0,F,,1", "C,,5",
      "D6FF01", "D0,70000", "D70000", "D1,-2",
      "F0,3", "F,,,1", "F,,5,1", "F3,0,1", "F0,70000,1", "F70000,70000,1", "F#A",
      "M0,F", "M,,,1", "M,1,2,3", "M5,4,0", "M0,70000,0", "M0,F,6FFF1", "M0,F,-10",
      "S70000", "Szz", "S^",
  };
  for (const char* line : lines) {
    Session s;
    std::string screen = s.run(std::string(line) + "\r");
    EXPECT_EQ(screen.substr(screen.size() - 6), "????\r\n") << line;
    EXPECT_TRUE(s.all_erased()) << line;
  }
}

TEST(MemoryCommands, EscapeCancelsQuietly) {
  struct Case {
    const char* key;
    const char* screen;
  };
  const Case cases[] = {
      {"B", "Byte swap=1,2\n"},   {"C", "Check memory=1,2\n"}, {"D", "Dump memory :000000,000000=1,2\n"},
      {"F", "Fill memory=1,2\n"}, {"M", "Move memory=1,2\n"},  {"S", "Set memory :000000=1,2\n"},
  };
  for (const Case& c : cases) {
    Session s;
    EXPECT_EQ(s.run(std::string(c.key) + "1,2\x1b"), crlf(c.screen)) << c.key;
    EXPECT_TRUE(s.all_erased());
  }
}

TEST(MemoryCommands, HelpTitles) {
  struct Case {
    char key;
    const char* title;
  };
  const Case cases[] = {
      {'B', "Byte swap"},   {'C', "Check memory"}, {'D', "Dump memory :000123,000456"},
      {'F', "Fill memory"}, {'M', "Move memory"},  {'S', "Set memory :000789"},
  };
  for (const Case& c : cases) {
    Session s;
    // Three different values show which field each title prints.
    s.z.memory = MemoryState{.dump_start = 0x123, .dump_end = 0x456, .set_address = 0x789};
    uint16_t index = 0;
    while (index < s.z.menu.size() && s.z.menu[index].text[0] != c.key) ++index;
    // The search above ends at the menu's size when no entry matches; the assertion stops the test
    // before that index is used.
    ASSERT_LT(index, s.z.menu.size()) << c.key;
    // The return value has to be the width actually printed. In this mode the title has no "="
    // after it.
    EXPECT_EQ(print_command_title(s.z.con, s.z.menu[index], TitleMode::describe, title_values(s.z)),
              static_cast<int16_t>(std::strlen(c.title)));
    EXPECT_EQ(s.screen(), c.title);
  }
}

}  // namespace
}  // namespace zek
