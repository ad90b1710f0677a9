// The generator of the corpus: scripted sessions of every command of the
// main prompt and of the start-up, the settings of the simulated bench and
// memory, the faults of the board and the chip, and the one-shot commands,
// from fixed tables; then random sessions from a fixed seed. Each runs in
// both languages with the hints on and off.
#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "corpus/corpus_make.h"

namespace zek::test::corpus {

namespace {

// Builds a list of sessions by passing one Maker through a chain of functions, which hand it a
// family name, a session name, the keys to type, the arguments, the environment settings and the
// files to lay out beforehand. The keys are plain strings in which \r is Enter. The helpers after
// the anonymous namespace make the binary, Intel HEX and S-record contents, so the addresses in
// the keys and in the files have to be kept in step by hand. generate_sessions calls the families
// in a fixed order and gives back what the Maker has gathered. The random sessions draw from one
// generator started with this seed, so an extra draw changes what follows it.
constexpr uint64_t corpus_seed = 0x7A656B2D636F7270ULL;  // fixed: the sessions must not change between recordings

// A chip of the simulated socket, the short name of its type, its size and
// the prompt the type shows.
struct Chip {
  // The value for chip= in the bench's settings. It is apart from the type, so a session can put
  // one chip in the socket and choose another at the prompt.
  const char* chip;
  // What on() types after X. The same chip can go with more than one type: random_sessions pairs a
  // 2732 with N32 as well as with 32.
  const char* type;
  // In bytes, so the last valid address is one less: 0x1000 ends at FFF. Only random_sessions
  // reads it; the tables write their ranges out.
  uint32_t size;
};
const Chip c2732{"2732", "32", 0x1000};
const Chip c2732a{"2732A", "N32A", 0x1000};
const Chip c2764{"2764", "64", 0x2000};
const Chip c2764a{"2764A", "64A", 0x2000};
const Chip c27128{"27128", "128", 0x4000};
const Chip c27128a{"27128A", "128A", 0x4000};

// The keys that choose the chip's type first.
std::string on(const Chip& c, const std::string& keys) { return "X" + std::string(c.type) + "\r" + keys; }

// Upper case, with no prefix and no leading zeros, which is the form of the numbers in the tables:
// 0x1000 gives "1000" and 0 gives "0". Eight digits and the closing zero are the longest result,
// so the buffer cannot run short.
std::string hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", v);
  return text;
}

// A session of keys on a simulated bench set by ZEK_SIM, run to its end
// whatever fails (-k).
struct BenchCase {
  // The name of the session within its family.
  const char* name;
  // Has to bring its own type choice, usually through on(), because the settings only put the chip
  // into the socket and do not touch the prompt.
  std::string keys;
  // The bare list of items, such as "chip=2732,dead=5"; add_bench_cases wraps it with sim(), so a
  // row must not do that itself.
  std::string settings;
  // The default lets a row stop after its settings, as those of the lost-board and test-mode
  // tables do.
  std::vector<File> files = {};
};

// Gives each row the -k argument and exactly one environment setting. A case that needs another
// switch, a second setting or a stop at the first failure cannot go through here and has to call
// m.script itself.
void add_bench_cases(Maker& m, const char* family, const std::vector<BenchCase>& cases) {
  for (const BenchCase& c : cases) m.script(family, c.name, c.keys, {"-k"}, {sim(c.settings)}, c.files);
}

// ---------------------------------------------------------------------------

void memory_sessions(Maker& m) {
  // In this function -k is given where a refused command must not hide the ones behind it. The
  // sessions without it either expect no refusal or are there to record what a failure does to the
  // rest of the keys.
  const char* f = "memory";
  m.script(f, "dump-forms", "D\rD\rD0,3F\rD100\rD10,8\rD\rD0,0\rQ\r");
  m.script(f, "dump-characters", "F0,7F,0,1\rF80,FF,80,1\rS0F\r82\rA0\r.\rS3E\r81\r60\r.\rD0,FF\rQ\r");
  m.script(f, "dump-refused", "DE0000\rDDFF80,E007F\rDzz\rD1,2,3,4,5,6,7,8,9\rD,\rQ\r", {"-k"});
  // DFFFF is the last address of the buffer when no EMS is asked for, so the ranges here end on it
  // and the last D starts eight bytes before it. The sessions with /E2 or /E4 go on past it.
  m.script(f, "dump-end-of-buffer", "FDFF00,DFFFF,0,1\rDDFFF0,DFFFF\rDDFFF8\rQ\r", {"-k"});
  m.script(f, "fill-forms",
           "F0,FF,55\rF100,1FF,0,1\rF200,2FF,FF,-1\rF300,30F,1234\rF310,31F,0,#3\rD0,31F\rF\rD0,1F\rQ\r");
  m.script(f, "fill-refused", "F0\rF0,1\rF10,0,1\rF0,E0000,1\rF,,1\rF0,1,2,3,4\rFq\rQ\r", {"-k"});
  m.script(f, "fill-whole-buffer", "F0,DFFFF,A5\rC0,DFFFF\rDDFFF0\rQ\r");
  // The target 80 lies inside the source 0 to FF, and the second M goes the other way, from 80 to
  // 17F down to 0. Both directions are needed, since a copy that runs the wrong way overwrites
  // source bytes it has not read yet.
  m.script(f, "move-overlapping", "F0,FF,0,1\rM0,FF,80\rD0,1FF\rM80,17F,0\rD0,FF\rM0,F,0\rD0,F\rQ\r");
  m.script(f, "move-refused", "M0,FF,DFF80\rM0\rM0,1\rMFF,0,10\rM0,E0000,0\rQ\r", {"-k"});
  m.script(f, "check-sum", "C\rC0,FFF\rF0,FF,0,1\rC0,FF\rC80,80\rQ\r");
  // The two blocks start out equal, then one byte in the middle (105) and the last one (1FF) are
  // changed, so the second compare meets a difference inside the range and one exactly at its end.
  m.script(f, "check-compare", "F0,FF,0,1\rF100,1FF,0,1\rC0,FF,100\rS105\r0\r.\rS1FF\r0\r.\rC0,FF,100\rQ\r");
  m.script(f, "check-compare-many", "F0,FF,0,1\rC0,FF,100\rC0,3F,DFFF0\rQ\r", {"-k"});
  m.script(f, "check-refused", "C10,0\rC0,E0000\rC0,FF,DFF80\rC0,1,2,3\rCx\rQ\r", {"-k"});
  m.script(f, "byte-swap", "F0,F,0,1\rB0,F\rD0,F\rB0,E\rD0,F\rB\rD0,F\rB1,0\rB0\rQ\r", {"-k"});
  m.script(f, "set-edit", "S100\r12\r\r34\r^\r56\r.\rD100,10F\rS\r.\rS10F\r1,2\rAB\r100\rzz\r.\rD100,11F\rQ\r", {"-k"});
  m.script(f, "set-at-end-of-buffer", "SDFFFE\r1\r2\r3\r.\rDDFFF0\rQ\r", {"-k"});
  m.script(f, "decimal-and-negative", "F#16,#31,#255\rD#16,#16\rF0,F,#10,-1\rD0,F\rD-10\rQ\r", {"-k"});
  m.script(f, "help", "?Q\r");
  m.script(f, "lower-case-keys", "f0,f,1\rd0,f\r?q\r");
  m.script(f, "no-command", "HQ\r");
  m.script(f, "no-commands-kept-going", "HJ[0 \x01\x7f~Q\r", {"-k"});
  m.script(f, "space-in-a-script", " Q\r");
  m.script(f, "quit-stays-on-esc", "Q" + esc + "D0,F\rQx\rQ\r", {"-k"});
  m.script(f, "quit-saves-settings", "X64\rT500\rA2\rQS\r");
  // The empty braces stand for no arguments and no environment settings. They are needed only to
  // reach the files, which come last.
  m.script(f, "quit-saves-changed-settings", "Qs\r", {}, {},
           {{"zek.CFG", "ZEK settings\nEMS 0\nLPT 0\nROM 3\n64 2000 0\n"}});
  // One Escape follows each command letter, so no command gets a parameter. The D0,F at the end
  // shows that the prompt still takes commands after all of them.
  m.script(f, "escape-cancels",
           "D" + esc + "F" + esc + "M" + esc + "S" + esc + "C" + esc + "B" + esc + "P" + esc + "R" + esc + "X" + esc +
               "T" + esc + "A" + esc + "!" + esc + "Y" + esc + "W" + esc + "V" + esc + "D0,F\rQ\r");
  m.script(f, "escape-cancels-a-typed-line", "D0,FF" + esc + "F0,F,1" + esc + "D0,F\rQ\r");
  // The octal escapes matter: they stop after three digits, so the second \177 is followed by a
  // typed 2. The run of 300 digits is one overlong line.
  m.script(f, "line-editing-in-a-script", "D0,3\b\bF\rF0,F,1\177\1772\rD0,F\r" + std::string(300, '1') + "\rQ\r",
           {"-k"});
  // The four bytes are the UTF-8 form of U+1F600, a character that CP932 does not have. The dot
  // ends the last hex escape; a hex digit in its place would be taken into it.
  m.script(f, "text-outside-cp932", "P \xF0\x9F\x98\x80.bin 0,F\rQ\r", {"-k"});
  // Escape is written \033 here because the next key is D. In "\x1bD0" the compiler would read D
  // and 0 as further digits of the hex escape.
  m.script(f, "shell-command", "!echo hello from the shell\r!exit 3\r!\033D0,F\rQ\r", {}, {"COMSPEC=/bin/sh"});
  m.script(f, "shell-command-from-shell-setting", "!echo the SHELL setting\rQ\r", {}, {"SHELL=/bin/sh"});
  m.script(f, "shell-command-fallback", "!echo the fallback\rQ\r", {}, {"COMSPEC=/nonexistent/command"});
  // DFFF0 to E000F is 20 hex bytes, half below E0000 and half above, so each command crosses from
  // main memory into the EMS area in one range.
  m.script(f, "ems-areas", "FDFFF0,E000F,0,1\rDDFFF0,E000F\rMDFFF0,E000F,FFFE0\rDFFFE0,FFFFF\rCDFFF0,E000F,FFFE0\rQ\r",
           {"/E2"});
  // The same idea one step higher: EFFF8 to F0007 has eight bytes on each side of the 64K boundary
  // at F0000. The moves and compares also pair it with low memory, so only one of their two ranges
  // crosses.
  m.script(f, "ems-window-crossing",
           "FEFFF8,F0007,0,1\rMEFFF8,F0007,100\rC100,10F,EFFF8\rDEFFF0,F000F\rBEFFF8,F0007\rDEFFF0,F000F\rQ\r",
           {"/E4"});
  m.script(f, "dump-continues", "D0,10\rD\rD\rDFF,1\rD\rQ\r");
  // Without -k, unlike no-commands-kept-going, so the D0,F behind the H records whether the script
  // goes on after a failure.
  m.script(f, "failure-ends-a-script", "F0,F,1\rHD0,F\rQ\r");
  // The last line has no Enter and there is no Q, so the input runs out in the middle of a
  // parameter. The next session runs out one step later, between two commands.
  m.script(f, "input-ends-inside-a-line", "F0,F,1\rD0,F");
  m.script(f, "input-ends-at-the-prompt", "F0,F,1\r");
}

void file_sessions(Maker& m) {
  const char* f = "files";
  const std::string data = counting(0x100);
  m.script(f, "save-each-format",
           "F0,FF,0,1\rP a.HEX 0,FF\rP b.hex 0,1F\rP c.S 0,FF\rP d.SR 0,1F\rP e.S68 0,1F\rP f.MOT 0,1F\rP g.S19 0,1F\r"
           "P h.S28 0,1F\rP i.S37 0,1F\rP j.BIN 0,3F\rP k.TXT 0,3F\rP l 0,F\rQ\r");
  // FFFF0 to 1000F crosses the first 64K boundary. S19 records have two address bytes and end at
  // FFFF, while S28 has three and S37 has four, so the same range is tried with each, and -k lets
  // the session get past a refusal.
  m.script(f, "save-above-64k",
           "FFFF0,1000F,0,1\rP hi.HEX FFF0,1000F\rP hi.S28 FFF0,1000F\rP hi.S37 FFF0,1000F\r"
           "P hi.S19 FFF0,1000F\rP hi.BIN FFF0,1000F\rQ\r",
           {"-k"});
  m.script(f, "save-ems-area", "FDFFF8,E0007,0,1\rP ems.HEX DFFF8,E0007\rP ems.S DFFF8,E0007\rQ\r", {"/E2"});
  m.script(f, "save-refused", "P\rP x.bin\rP x.bin 10,0\rP x.bin 0,E0000\rP x.bin 0\rP nodir/x.bin 0,F\rP  \rQ\r",
           {"-k"});
  m.script(f, "save-replaces", "F0,F,1\rP old.bin 0,F\rQ\r", {}, {}, {{"old.bin", "the old contents\n"}});
  // The same name is typed for saving and for loading, so the load finds the file only if both
  // turn it into the same name on disk.
  m.script(f, "save-japanese-name", "F0,F,41\rP データ.bin 0,F\rR データ.bin 10\rD0,1F\rQ\r");
  m.script(f, "load-binary", "R a.bin\rD0,FF\rR a.bin 100\rD100,1FF\rC\rR A.BIN\rQ\r", {"-k"}, {}, {{"a.bin", data}});
  m.script(f, "load-binary-past-the-buffer", "R a.bin DFF80\rDDFF00,DFFFF\rQ\r", {"-k"}, {}, {{"a.bin", data}});
  m.script(f, "load-binary-into-ems", "R a.bin DFF80\rDDFF80,E007F\rC\rQ\r", {"/E2"}, {}, {{"a.bin", data}});
  // Each file reaches its address in another way. In seg.hex the type 2 record holds segment 1230,
  // which gives base 12300, and with the record's 40 the data lands at 12340, where D looks. In
  // lin.hex the 16 bytes from EFFF8 cross F0000, so intel_hex writes two type 4 records, with 000E
  // and 000F. The strings with zero bytes are given their lengths, as a literal alone would end at
  // the first zero.
  m.script(f, "load-intel-hex", "R a.hex\rC\rD0,2F\rR seg.hex\rC\rD12340,1234F\rR lin.hex\rC\rDEFFF8,F0007\rQ\r",
           {"/E2"}, {},
           {{"a.hex", intel_hex(0, data.substr(0, 0x30), 16)},
            {"seg.hex", intel_record(0, 2, std::string("\x12\x30", 2)) + intel_record(0x40, 0, "ABCDEFGHIJKLMNOP") +
                            intel_record(0, 3, std::string("\x12\x30\x00\x00", 4)) + ":00000001FF\n"},
            {"lin.hex",
             intel_hex(0xEFFF8, counting(16, 0x80), 16) + intel_record(0, 5, std::string("\x00\x0E\xFF\xF8", 4))}});
  // Written out by hand because intel_record ends its lines with a bare \n. The count 10 and the
  // data 00 to 0F add up to 88, and 100 less 88 is the checksum 78.
  m.script(f, "load-intel-hex-crlf", "R a.HEX\rC\rQ\r", {}, {},
           {{"a.HEX", ":10000000000102030405060708090A0B0C0D0E0F78\r\n:00000001FF\r\n"}});
  // The third file starts at 10010, inside the 20 bytes that the second put at 10000, so
  // D10000,1001F shows the second file in the upper row and the third in the lower one.
  m.script(f, "load-s-records", "R a.S\rC\rD0,3F\rR b.S28\rC\rR c.S37\rC\rD10000,1001F\rQ\r", {}, {},
           {{"a.S", motorola(1, 0, data.substr(0, 0x40))},
            {"b.S28", motorola(2, 0x10000, data.substr(0, 0x20))},
            {"c.S37", motorola(3, 0x10010, data.substr(0x80, 0x10))}});
  // Starts at 10 rather than 0 so that the sessions can use a negative offset: -10 still lands on
  // address 0.
  const std::string good_hex = intel_hex(0x10, data.substr(0, 0x20));
  const std::string good_srec = motorola(1, 0x10, data.substr(0, 0x20));
  // With 16 bytes a record an Intel HEX line has 43 characters, so position 42 is the last
  // checksum digit and 12 lies in the second data byte. An S1 line has 42, so 40 is the first
  // checksum digit and 10 is again in the second data byte. The file over.hex runs from DFFF8 to
  // E0007, eight bytes past the buffer, and dir/inside is given only so that the name dir is a
  // folder.
  m.script(f, "load-errors",
           "R sum.hex\rR char.hex\rR empty.hex\rR over.hex\rR sum.S\rR char.S\rR empty.S\rR nothing.bin\r"
           "R missing.bin\rR dir\rR short.hex\rQ\r",
           {"-k"}, {},
           {{"sum.hex", damaged(good_hex, 1, 42, '0')},
            {"char.hex", damaged(good_hex, 0, 12, 'G')},
            {"empty.hex", ":00000001FF\n"},
            {"over.hex", intel_hex(0xDFFF8, data.substr(0, 0x10))},
            {"sum.S", damaged(good_srec, 1, 40, '0')},
            {"char.S", damaged(good_srec, 1, 10, 'Z')},
            {"empty.S", "S0030000FC\nS9030000FC\n"},
            {"nothing.bin", ""},
            {"dir/inside", "a file in a folder\n"},
            {"short.hex", ":10000000000102\n:00000001FF\n"}});
  // One of the files of load-errors again, this time without -k, so the D0,F after it tells
  // whether the script went on.
  m.script(f, "load-error-ends-a-script", "R sum.hex\rD0,F\rQ\r", {}, {}, {{"sum.hex", damaged(good_hex, 1, 42, '0')}});
  m.script(f, "load-with-offset-and-type", "R a.hex 100 64\rC\rR a.hex -10 32\rC\rR a.hex #16 999\rC\rR a.hex zz\rQ\r",
           {"-k"}, {}, {{"a.hex", good_hex}});
  m.script(f, "load-line-refused", "R\rR  \rR a.hex 0 32 extra\rQ\r", {"-k"}, {}, {{"a.hex", good_hex}});
  // The data lies at 10 to 2F. The HEX file keeps those addresses, so an offset of 1000 puts it at
  // 1010, and the first compare looks there. The BIN file keeps none, so it lands at 2000 itself,
  // and the second compare uses 2000 and not 2010.
  m.script(f, "round-trip",
           "R a.S\rP b.HEX 10,2F\rR b.HEX 1000\rC10,2F,1010\rP c.BIN 10,2F\rR c.BIN 2000\rC10,2F,2000\rQ\r", {}, {},
           {{"a.S", good_srec}});
  // Uses intel_record and not intel_hex, which would add the end record that this file has to
  // lack.
  m.script(f, "load-hex-without-end", "R a.hex\rC\rQ\r", {"-k"}, {}, {{"a.hex", intel_record(0, 0, "0123456789")}});
  // Intel HEX defines types 0 to 5, so 9 belongs to none of them. The end record is added by hand
  // for the same reason that the records are made one by one.
  m.script(f, "load-hex-unknown-record", "R a.hex\rC\rQ\r", {"-k"}, {},
           {{"a.hex", intel_record(0, 0, "0123") + intel_record(0, 9, "xy") + ":00000001FF\n"}});
  // The addresses 0, 4 and 8 join into twelve bytes although each record has a wider address field
  // than the one before it. The S5 record counts three data records, which is true here, so the
  // mixture is the only odd thing in the file.
  m.script(f, "load-srec-kinds-mixed", "R a.S\rC\rD0,1F\rQ\r", {"-k"}, {},
           {{"a.S", motorola_record('1', 0, 2, "ABCD") + motorola_record('2', 4, 3, "EFGH") +
                        motorola_record('3', 8, 4, "IJKL") + motorola_record('5', 3, 2, "") +
                        motorola_record('9', 0, 2, "")}});
  m.script(f, "load-sets-the-rom-range", "R a.hex 0 32\rY\r\rV\r\rQ\r", {"-k"}, {sim("chip=2732")},
           {{"a.hex", good_hex}});
}

void rom_read_sessions(Maker& m) {
  const char* f = "rom-read";
  // An erased 2732 with bytes at 0 to 3F and at 800 to 81F. The replacement is as long as the part
  // it takes out, so the image keeps its 1000 bytes. The second group lets a read that starts at
  // 800 find something other than FF.
  const std::string image = chip_image(0x1000, 0, counting(0x40)).replace(0x800, 0x20, counting(0x20, 0x80));
  const std::vector<File> chip = {{"chip.bin", image}};
  // The name in image= has to match the name in the chip list above; the two are always handed
  // over together in this function.
  const std::string with_image = sim("chip=2732,image=chip.bin");
  m.script(f, "read-whole-chip", on(c2732, "Y0,FFF\rD0,4F\rD7F0,82F\rQ\r"), {}, {with_image}, chip);
  m.script(f, "read-shown-range", on(c2732, "Y\r\rY10,1F\rY\r\rD0,2F\rQ\r"), {}, {with_image}, chip);
  m.script(f, "read-to-end-of-block", on(c2732, "Y800\rD800,82F\rC800,FFF\rQ\r"), {}, {with_image}, chip);
  m.script(f, "read-refused", on(c2732, "Y0,1FFF\rY1000\rYFFF,0\rYzz\rY0,1,2\rQ\r"), {"-k"}, {with_image}, chip);
  m.script(f, "verify-good-then-bad", on(c2732, "Y0,FFF\rV0,FFF\rS10\r0\r.\rV0,FFF\rQ\r"), {"-k"}, {with_image}, chip);
  m.script(f, "verify-against-erased-buffer", on(c2732, "V0,FFF\rQ\r"), {"-k"}, {with_image}, chip);
  m.script(f, "blank-check-erased", on(c2732, "Z\r\rQ\r"), {}, {sim("chip=2732")});
  m.script(f, "blank-check-programmed", on(c2732, "Z\r\rQ\r"), {"-k"}, {with_image}, chip);
  m.script(f, "blank-check-escape", on(c2732, "Z" + esc + "Zx\rQ\r"), {"-k"}, {with_image}, chip);
  // The bytes sit at 1000, the first address that a 2732 does not have, so a read that lost the
  // thirteenth address line would show them at 0 as well or miss them.
  m.script(f, "read-2764", on(c2764, "Y0,1FFF\rC0,1FFF\rQ\r"), {}, {sim("chip=2764,image=chip.bin")},
           {{"chip.bin", chip_image(0x2000, 0x1000, counting(0x10))}});
  m.script(f, "read-2732a-normal", on(c2732a, "Y0,FFF\rD0,F\rQ\r"), {}, {sim("chip=2732A,image=chip.bin")},
           {{"chip.bin", chip_image(0x1000, 0, "2732A")}});
  // The bytes are the last sixteen of the chip, 3FF0 to 3FFF, so they come out right only when
  // every address line is driven.
  m.script(f, "read-27128", on(c27128, "Y0,3FFF\rD3FF0\rQ\r"), {}, {sim("chip=27128,image=chip.bin")},
           {{"chip.bin", chip_image(0x4000, 0x3FF0, counting(0x10))}});
  // Neither the keys nor the settings name a chip, so this runs on the defaults of both sides. The
  // image has to be 8000 bytes to fit them.
  m.script(f, "read-27256-default", "Y0,7FFF\rV0,7FFF\rZ\r\rQ\r", {"-k"}, {sim("image=chip.bin")},
           {{"chip.bin", chip_image(0x8000, 0x4000, counting(0x10))}});
  // The socket holds the 2732 of with_image while the prompt is set to a 2764, and the read is
  // kept within addresses that both have.
  m.script(f, "read-with-the-wrong-type", on(c2764, "Y0,1FF\rD0,F\rQ\r"), {}, {with_image}, chip);
  m.script(f, "read-empty-socket", on(c2732, "Y0,FF\rV0,FF\rZ\r\rF0,FF,0\rV0,FF\rQ\r"), {"-k"}, {sim("chip=none")});
  m.script(f, "read-after-file-range", "R a.bin 0 32\rY\r\rV\r\rQ\r", {"-k"}, {with_image},
           {{"a.bin", counting(0x40)}, chip[0]});
  // The range is 1000 bytes, just the chip's size, but starts at 2000. The chip addresses
  // therefore cannot be the buffer addresses as they stand.
  m.script(f, "read-above-the-buffer-start", on(c2732, "Y2000,2FFF\rD2000,200F\rV2000,2FFF\rQ\r"), {}, {with_image},
           chip);
}

void rom_write_sessions(Maker& m) {
  const char* f = "rom-write";
  // An image is named but no such file is given, so the session begins without one. Compare
  // write-keeps-image below, where the file exists and holds data outside the range that is
  // written.
  m.script(f, "write-verify-read-back", on(c2732, "F0,FFF,0,1\rW0,FFF\rV0,FFF\rF0,FFF\rY0,FFF\rD0,1F\rQ\r"), {},
           {sim("chip=2732,image=chip.bin")});
  m.script(f, "write-part-then-blank-check", on(c2732, "F100,1FF,0,1\rW100,1FF\rZ\r\rQ\r"), {"-k"}, {sim("chip=2732")});
  m.script(f, "write-erased-buffer", on(c2732, "W0,FFF\rZ\r\rQ\r"), {}, {sim("chip=2732")});
  // The image has zeros at 10 to 13 and the buffer holds 55, binary 01010101. Programming an EPROM
  // can only turn ones into zeros, so the ones of 55 cannot be written there without erasing the
  // chip.
  m.script(f, "write-needs-an-erase", on(c2732, "F0,FF,55\rW0,FF\rQ\r"), {"-k"}, {sim("chip=2732,image=chip.bin")},
           {{"chip.bin", chip_image(0x1000, 0x10, std::string(4, '\0'))}});
  // The counterpart of the session above: the same zeros are in the chip, but the buffer asks for
  // zeros too, so no bit has to go back to one.
  m.script(f, "write-over-programmed-zeros", on(c2732, "F0,FF,0\rW0,FF\rV0,FF\rQ\r"), {},
           {sim("chip=2732,image=chip.bin")}, {{"chip.bin", chip_image(0x1000, 0x10, std::string(4, '\0'))}});
  m.script(f, "write-refused", on(c2732, "W0,1FFF\rW1000\rWFF,0\rW0,1,2\rQ\r"), {"-k"}, {sim("chip=2732")});
  m.script(f, "pulse-width-and-multiple", on(c2732, "T\rT500\rT10\rT50001\rTabc\rA\rA3\rA9\rA-1\rF0,3F,0\rW0,3F\rQ\r"),
           {"-k"}, {sim("chip=2732")});
  // Changes T and A under one type, looks at them under another and goes back, so the output shows
  // which settings belong to a type and which are shared.
  m.script(f, "pulse-settings-per-type", on(c2732, "T2000\rA0\rX64\rT\rA\rX32\rT\rA\rF0,F,0\rW0,F\rQ\r"), {},
           {sim("chip=2732")});
  m.script(f, "type-changes", "X\rX999\rX27256\rXn32a\rX 64\rX801\rX32\rQ\r", {"-k"});
  m.script(f, "normal-type-long-pulses", "XN32\rF0,7,0\rW0,7\rV0,7\rQ\r", {}, {sim("chip=2732")});
  m.script(f, "write-2732a", on(c2732a, "F0,FF,0,1\rW0,FF\rV0,FF\rQ\r"), {}, {sim("chip=2732A")});
  m.script(f, "write-2764", on(c2764, "F1F00,1FFF,0,3\rF1F00,1FFF,0,3\rW1F00,1FFF\rV1F00,1FFF\rQ\r"), {"-k"},
           {sim("chip=2764")});
  m.script(f, "write-2764a", on(c2764a, "F0,FF,80,1\rW0,FF\rV0,FF\rQ\r"), {}, {sim("chip=2764A")});
  m.script(f, "write-27128", on(c27128, "F2000,20FF,0,1\rW2000,20FF\rV2000,20FF\rQ\r"), {}, {sim("chip=27128")});
  m.script(f, "write-27128a", on(c27128a, "F0,FF,0,1\rW0,FF\rV0,FF\rQ\r"), {}, {sim("chip=27128A")});
  m.script(f, "write-27256", "F7F00,7FFF,0,1\rW7F00,7FFF\rV7F00,7FFF\rQ\r", {}, {});
  m.script(f, "write-file-range", "R a.hex 0 32\rW\r\rV\r\rQ\r", {}, {sim("chip=2732,image=chip.bin")},
           {{"a.hex", intel_hex(0x80, counting(0x40))}});
  m.script(f, "write-other-seed", on(c2732, "F0,FF,0\rW0,FF\rQ\r"), {}, {sim("chip=2732,seed=77")});
  // The word at 100 lies outside the written range 0 to F, so the image afterwards shows whether
  // the rest of the chip was left as it was.
  m.script(f, "write-keeps-image", on(c2732, "F0,F,0,1\rW0,F\rQ\r"), {}, {sim("chip=2732,image=chip.bin")},
           {{"chip.bin", chip_image(0x1000, 0x100, "kept")}});
  m.script(f, "write-then-failure-stops", on(c2732, "F0,F,0\rW0,F\rV0,FF\rW10,1F\rQ\r"), {}, {sim("chip=2732")});
}

// The largest chips, whose whole reads are the replay's longest sessions.
void large_chip_sessions(Maker& m) {
  const char* f = "large-chips";
  m.script(f, "read-27512", "X512\rY0,FFFF\rD8000,800F\rQ\r", {}, {sim("chip=27512,image=chip.bin")},
           {{"chip.bin", chip_image(0x10000, 0x8000, counting(0x10))}});
  // A whole read is 100000 hex bytes, so this goes through untraced and not script. The bytes at
  // FFFF0 are the last sixteen, which proves that the read got to the end.
  m.untraced(f, "read-27801-whole", "X801\rY0,FFFFF\rDFFFF0\rQ\r", {"/E2"}, {sim("chip=27801,image=chip.bin")},
             {{"chip.bin", chip_image(0x100000, 0xFFFF0, counting(0x10))}});
  // The scripted partner of the session above: the same image and the same dump, but the read
  // starts at F0000 and so covers a sixteenth of the chip.
  m.script(f, "read-27801-top-block", "X801\rYF0000\rDFFFF0\rQ\r", {"/E2"}, {sim("chip=27801,image=chip.bin")},
           {{"chip.bin", chip_image(0x100000, 0xFFFF0, counting(0x10))}});
  m.script(f, "write-27801-top", "X801\rFFFF00,FFFFF,0,1\rWFFF00,FFFFF\rVFFF00,FFFFF\rQ\r", {"/E2"},
           {sim("chip=27801")});
}

void split_sessions(Maker& m) {
  const char* f = "split";
  // Names an image without giving the file, except in lane-suffix-alone, which brings one along.
  const std::string env = sim("chip=2732,image=chip.bin");
  // The range is 2000 hex bytes and half of them belong to one lane, which fills the 1000 of a
  // 2732 exactly. The last verify takes the other lane, whose bytes were not written.
  m.script(f, "write-even-lane", on(c2732, "F0,1FFF,0,1\rW0,1FFF/0\rV0,1FFF/0\rV0,1FFF/1\rQ\r"), {"-k"}, {env});
  m.script(f, "write-odd-lane", on(c2732, "F0,1FF,0,1\rW0,1FF/1\rV0,1FF/1\rFF\rY0,1FF/1\rD0,1F\rQ\r"), {"-k"}, {env});
  // Four lanes share 0 to 3FF, so each has 100 hex bytes. Lane A is written, then B is compared
  // with it, and C is read back into a buffer that was filled again, so what was read can be told
  // from what was there.
  m.script(f, "lanes-of-four", on(c2732, "F0,3FF,0,1\rW0,3FF/A\rV0,3FF/A\rV0,3FF/B\rF\rY0,3FF/C\rD0,1F\rQ\r"), {"-k"},
           {env});
  m.script(f, "lane-d", on(c2732, "F0,FF,0,1\rW0,FF/D\rY0,FF/A\rD0,1F\rQ\r"), {"-k"}, {env});
  m.script(f, "lane-suffix-alone", on(c2732, "Y/1\r\rY800/1\rY/A\rD0,F\rQ\r"), {"-k"}, {env},
           {{"chip.bin", chip_image(0x1000, 0, counting(0x20))}});
  m.script(f, "lane-lower-case", on(c2732, "F0,FF,0,1\rW0,FF/b\rV0,FF/b\rQ\r"), {"-k"}, {env});
  // The first three have suffixes that are not lanes, and the fourth has two. The last two have
  // good suffixes but too much data: half of 4000 and a quarter of 8000 are both 2000, twice a
  // 2732.
  m.script(f, "lane-refused", on(c2732, "Y0,FFF/E\rY0,FFF/2\rW0,FFF/Z\rV0,FF/0/1\rY0,3FFF/0\rY0,7FFF/A\rQ\r"), {"-k"},
           {env});
  // The ranges sit right at the limit. From 0 to 2001 there are 1001 even addresses, one more than
  // a 2732 has bytes, while 1 to 2000 holds 1000 odd ones and just fits. For lanes of four, 0 to
  // 4003 and 3 to 4000 do the same.
  m.script(f, "lanes-past-the-chip", on(c2732, "Y0,2001/0\rY1,2000/1\rY0,4003/A\rY3,4000/D\rQ\r"), {"-k"}, {env});
  m.script(f, "lane-blank-check-after-write", on(c2732, "F0,1F,0\rW0,1F/1\rZ\r\rQ\r"), {"-k"}, {env});
  m.script(f, "lanes-on-2764", on(c2764, "F0,3FFF,0,1\rW0,3FFF/0\rW0,3FFF/1\rV0,3FFF/0\rQ\r"), {"-k"},
           {sim("chip=2764")});
  m.script(f, "lane-from-file-range", "R a.hex 0 32\rW\r/1\rV\r/1\rV/0\rQ\r", {"-k"}, {env},
           {{"a.hex", intel_hex(0x100, counting(0x40))}});
}

void startup_sessions(Maker& m) {
  const char* f = "startup";
  const std::string hexfile = intel_hex(0x100, counting(0x20));
  // The three files load at different places, 100 and 200 from their own records, and the binary
  // wherever the offset says, so the output of C tells which one was loaded.
  const std::vector<File> files = {
      {"a.hex", hexfile}, {"a.S", motorola(1, 0x200, counting(0x20, 0x40))}, {"a.bin", counting(0x40, 0x80)}};
  m.script(f, "no-arguments", "Q\r");
  m.script(f, "hex-file", "C\rD100,11F\rQ\r", {"a.hex"}, {}, files);
  m.script(f, "srecord-file-with-offset", "C\rQ\r", {"a.S", "1000"}, {}, files);
  m.script(f, "binary-file-offset-and-type", "C\rQ\r", {"a.bin", "100", "64"}, {}, files);
  m.script(f, "type-full-name-refused", "Q\r", {"a.bin", "0", "27256"}, {}, files);
  m.script(f, "file-missing", "Q\r", {"none.bin"}, {}, files);
  m.script(f, "file-that-does-not-load", "Q\r", {"bad.hex"}, {}, {{"bad.hex", damaged(hexfile, 0, 12, 'G')}});
  m.script(f, "type-unknown", "Q\r", {"a.bin", "0", "999"}, {}, files);
  m.script(f, "offset-malformed", "Q\r", {"a.bin", "zz"}, {}, files);
  m.script(f, "offset-negative", "C\rQ\r", {"a.bin", "-10"}, {}, files);
  m.script(f, "offset-decimal", "C\rQ\r", {"a.bin", "#256"}, {}, files);
  m.script(f, "too-many-arguments", "Q\r", {"a.bin", "0", "32", "extra"}, {}, files);
  // The ./ in front keeps the argument from starting with a dash, which would make it look like an
  // option. The file itself is given by its plain name.
  m.script(f, "dash-file", "C\rQ\r", {"./-d.bin"}, {}, {{"-d.bin", counting(8)}});
  m.script(f, "long-file-name", "Q\r", {std::string(300, 'n') + ".bin"});
  m.script(f, "absolute-device-file", "Q\r", {"/dev/null"});
  m.script(f, "switch-ems", "DE0000,E000F\rQ\r", {"/E2"});
  m.script(f, "switch-ems-lower-case", "Q\r", {"/e1"});
  m.script(f, "switch-ems-zero", "Q\r", {"/E0"});
  m.script(f, "switch-ems-too-large", "Q\r", {"/E99999"});
  m.script(f, "switch-ems-not-a-number", "Q\r", {"/Eproms/img.bin"});
  m.script(f, "switch-pulse-and-multiple", "T\rA\rQ\r", {"/T500", "/A2"});
  m.script(f, "switch-pulse-refused", "Q\r", {"/T10"});
  m.script(f, "switch-multiple-refused", "Q\r", {"/A9"});
  m.script(f, "switch-lpt1", "?Q\r", {"/LPT1"});
  m.script(f, "switch-lpt-missing", "Q\r", {"/LPT2"});
  m.script(f, "switch-lpt-refused", "Q\r", {"/LPT4"});
  m.script(f, "switch-card-without-card", "Q\r", {"/P"});
  m.script(f, "switch-unknown", "Q\r", {"/X"});
  m.script(f, "switches-with-a-file", "C\rT\rQ\r", {"a.hex", "0", "64", "/T2000", "/A0", "/E1"}, {}, files);
  m.script(f, "usage", "Q\r", {"/?"});
  m.script(f, "usage-after-a-file", "Q\r", {"a.hex", "/?"}, {}, files);
  // This and the next few sessions have no keys, because the option on the command line is all
  // that they try.
  m.script(f, "help-option", "", {"--help"});
  m.script(f, "help-short-option", "", {"a.hex", "-h"}, {}, files);
  m.script(f, "version", "", {"-V"});
  m.script(f, "version-long", "", {"--version"});
  m.script(f, "unknown-option", "", {"-x"});
  m.script(f, "unknown-long-option", "", {"--foo"});
  // H is no command, so the C behind it is reached only if the option also works when it comes
  // after a file name.
  m.script(f, "keep-going-after-a-file", "HC\rQ\r", {"a.hex", "--keep-going"}, {}, files);
  m.script(f, "config-file", "T\rA\rQ\r", {}, {},
           {{"zek.CFG", "ZEK settings\nEMS 2\nLPT 0\nROM 4\n;name tpw add\n64 2000 2\n"}});
  m.script(f, "config-file-with-errors", "Q\r", {}, {},
           {{"zek.CFG", "ZEK settings\nEMS 99999\nROM 3\nBOGUS 1\n64 10 0\n"}});
  m.script(f, "config-file-without-header", "Q\r", {}, {}, {{"zek.CFG", "EMS 2\nROM 3\n"}});
  // The \032 is Ctrl-Z, the old DOS mark for the end of a text. The ROM 2 after it contradicts the
  // ROM 6 above, so the output shows whether the reading stopped at the mark.
  m.script(f, "config-file-dos-lines", "Q\r", {}, {},
           {{"zek.CFG", "ZEK settings\r\nROM 6\r\n\r\n; comment\r\nEMS 1\r\n\032ROM 2\r\n"}});
  m.script(f, "config-file-saved-again", "XN32A\rT3000\rQS\r", {}, {},
           {{"zek.CFG", "ZEK settings\nEMS 0\nLPT 0\nROM 8\n"}});
  // The type comes from both sides, ROM 9 in the settings file and 32 as an argument, so the
  // session records which one wins.
  m.script(f, "config-and-arguments", "Q\r", {"a.hex", "0", "32"}, {},
           {{"a.hex", hexfile}, {"zek.CFG", "ZEK\nROM 9\n"}});
}

void settings_sessions(Maker& m) {
  const char* f = "settings";
  // The rows of the table share these keys, so their sessions differ only in arguments and
  // environment. A setting that needs other commands to show its effect has its own m.script call
  // below the table.
  const std::string keys = "?Q\r";
  // Like BenchCase without keys and files, but with free arguments and a list of whole environment
  // settings.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
  };
  // The sim() and dos() entries set the bench and the memory, and the plain strings set other
  // variables directly. The rows whose names start with bad- hold a value just outside the
  // accepted form, to record the message that it gets.
  const Case cases[] = {
      {"pc98-host", {}, {sim("host=pc98")}},
      {"unknown-host", {}, {sim("host=unknown")}},
      {"two-printer-ports", {"/LPT2"}, {sim("lpt=378,278,port=lpt2")}},
      {"board-on-another-port", {}, {sim("lpt=378,278,port=lpt2")}},
      {"no-printer-port", {}, {sim("lpt=0")}},
      {"printer-port-at-278", {}, {sim("lpt=278")}},
      {"no-serial-port", {}, {sim("com1=0")}},
      {"card", {"/P"}, {sim("port=card")}},
      {"card-on-pc98", {"/P"}, {sim("host=pc98,port=card")}},
      {"card-not-chosen", {}, {sim("port=card")}},
      {"loop-back-lag-0", {}, {sim("lag=0")}},
      {"loop-back-lag-3-5", {}, {sim("lag=3/5")}},
      {"loop-back-lag-long", {}, {sim("lag=300")}},
      {"bad-host", {}, {sim("host=at")}},
      {"bad-lpt", {}, {sim("lpt=zz")}},
      {"bad-lpt-four", {}, {sim("lpt=1,2,3,4")}},
      {"bad-com1", {}, {sim("com1=10000")}},
      {"bad-port", {}, {sim("port=lpt4")}},
      {"bad-board", {}, {sim("board=broken")}},
      {"bad-drop", {}, {sim("board=drop:x")}},
      {"bad-lag", {}, {sim("lag=1/x")}},
      {"bad-time", {}, {sim("time=fast")}},
      {"bad-chip", {}, {sim("chip=2716")}},
      {"bad-seed", {}, {sim("seed=-1")}},
      {"bad-weak", {}, {sim("weak=10")}},
      {"bad-dead", {}, {sim("dead=100000")}},
      {"bad-pin", {}, {sim("pin=40:low")}},
      {"bad-pin-level", {}, {sim("pin=17:float")}},
      {"bad-key", {}, {sim("socket=zif")}},
      {"empty-item", {}, {sim("chip=2732,,seed=2")}},
      {"small-main-memory", {}, {dos("conv=512")}},
      {"tiny-main-memory", {}, {dos("conv=16")}},
      {"main-memory-refused", {}, {dos("conv-alloc=refuse")}},
      {"no-ems-driver", {"/E2"}, {dos("ems=0")}},
      {"too-few-ems-pages", {"/E2"}, {dos("ems=4")}},
      {"ems-version-3", {"/E2"}, {dos("ems-version=3.2")}},
      {"ems-one-frame", {"/E2"}, {dos("ems-frames=1")}},
      {"ems-twelve-frames", {"/E2"}, {dos("ems-frames=12")}},
      {"ems-frame-gap", {"/E2"}, {dos("ems-frame-layout=gap")}},
      {"ems-device-file", {"/E2"}, {dos("ems-device=file")}},
      {"ems-status", {"/E2"}, {dos("ems-status=84")}},
      {"ems-alloc-refused", {"/E2"}, {dos("ems-alloc=refuse")}},
      {"bad-conv", {}, {dos("conv=lots")}},
      {"bad-ems", {}, {dos("ems=x")}},
      {"bad-ems-version", {}, {dos("ems-version=4")}},
      {"bad-ems-frames", {}, {dos("ems-frames=13")}},
      {"bad-dos-key", {}, {dos("xms=1")}},
      {"machine-sim", {}, {"ZEK_MACHINE=sim"}},
      {"machine-unknown", {}, {"ZEK_MACHINE=amiga"}},
      {"console-cp932", {}, {"ZEK_CONSOLE=cp932"}},
      {"console-utf8", {}, {"ZEK_CONSOLE=utf-8"}},
      {"console-unknown", {}, {"ZEK_CONSOLE=latin1"}},
      {"trace-into-missing-folder", {}, {"ZEK_TRACE=nodir/trace.txt"}},
  };
  for (const Case& c : cases) m.script(f, c.name, keys, c.args, c.env);
  m.script(f, "ems-mapping-fails", "DE0000,E000F\rFE0000,E000F,1\rQ\r", {"/E2", "-k"}, {dos("ems-map=fail")});
  m.script(f, "ems-frame-gap-commands", "FDFFF0,E001F,0,1\rDDFFF0,E001F\rQ\r", {"/E2"}, {dos("ems-frame-layout=gap")});
  // The name is two single-byte katakana of CP932. As B6 cannot start a character in UTF-8, the
  // keys make sense only with this console setting.
  m.script(f, "console-cp932-keys", "P \xB6\xC5.bin 0,F\rR \xB6\xC5.bin 10\rD0,1F\rQ\r", {}, {"ZEK_CONSOLE=cp932"});
  m.script(f, "console-cp932-help", "?X\r\rQ\r", {}, {"ZEK_CONSOLE=cp932"});
  m.untraced(f, "no-trace", "F0,F,0\rW0,F\rQ\r", {}, {sim("chip=27256")});
}

void fault_sessions(Maker& m) {
  // The chip holds data from 0 to FF and is erased above that, so faults that mix up addresses
  // have different bytes to show.
  const std::string image = chip_image(0x1000, 0, counting(0x100));
  // The second file is a copy of the chip's first 100 hex bytes. After R img.bin the buffer equals
  // the chip, so a difference that V0,FF reports comes from the bad pin and not from the data.
  const std::vector<File> chip = {{"chip.bin", image}, {"img.bin", image.substr(0, 0x100)}};
  // Pins are counted on the socket, where a 24-pin chip sits four places on: the VCC of a 2732 is
  // its own pin 24 and appears as 28, and its programming supply, pin 20, appears as 24. Pin 17 is
  // therefore its pin 13, data bit 3. The fill value 5A has that bit set, so holding the pin low
  // makes a visible error; a value with the bit clear would hide it.
  add_bench_cases(
      m, "faults",
      {
          {"weak-cell", on(c2732, "F0,FF,0\rW0,FF\rV0,FF\rQ\r"), "chip=2732,weak=10:5", {}},
          {"weak-cells", on(c2732, "F0,FF,0\rW0,FF\rQ\r"), "chip=2732,weak=10:5,20:8,30:3", {}},
          {"too-weak-cell", on(c2732, "F0,FF,0\rW0,FF\rQ\r"), "chip=2732,weak=20:11", {}},
          {"dead-cell", on(c2732, "F0,FF,0\rW0,FF\rQ\r"), "chip=2732,dead=5", {}},
          {"dead-cells-kept-going", on(c2732, "F0,FF,0\rW0,FF\rV0,FF\rQ\r"), "chip=2732,dead=5,9", {}},
          {"dead-cell-left-erased", on(c2732, "W0,FF\rV0,FF\rQ\r"), "chip=2732,dead=5", {}},
          {"data-pin-low-write", on(c2732, "F0,FF,5A\rW0,FF\rQ\r"), "chip=2732,pin=17:low", {}},
          {"data-pin-low-verify", on(c2732, "R img.bin\rV0,FF\rQ\r"), "chip=2732,pin=17:low,image=chip.bin", chip},
          {"data-pin-high-verify", on(c2732, "R img.bin\rV0,FF\rQ\r"), "chip=2732,pin=13:high,image=chip.bin", chip},
          {"address-pin-open-verify", on(c2732, "R img.bin\rV0,FF\rQ\r"), "chip=2732,pin=9:open,image=chip.bin", chip},
          {"address-pin-low-read", on(c2732, "Y0,FF\rD0,FF\rQ\r"), "chip=2732,pin=10:low,image=chip.bin", chip},
          {"vcc-pin-open", on(c2732, "R img.bin\rV0,FF\rY0,F\rQ\r"), "chip=2732,pin=28:open,image=chip.bin", chip},
          {"vpp-pin-open-write", on(c2732, "F0,F,0\rW0,F\rQ\r"), "chip=2732,pin=24:open", {}},
          {"data-pin-against-outputs", on(c2732, "Y0,F\rQ\r"), "chip=2732,pin=15:high,image=chip.bin", chip},
          {"split-lane-pin", on(c2732, "F0,1FF,5A\rW0,1FF/1\rQ\r"), "chip=2732,pin=17:low", {}},
          {"empty-socket-verify", on(c2732, "F0,FF,55\rV0,FF\rQ\r"), "chip=none", {}},
          {"empty-socket-write", on(c2732, "F0,F,0\rW0,F\rQ\r"), "chip=none", {}},
          {"empty-socket-blank", on(c2732, "Z\r\rY0,F\rD0,F\rQ\r"), "chip=none", {}},
          {"not-erased", on(c2732, "F0,F,0\rW0,F\rZ\r\rQ\r"), "chip=2732", {}},
          {"type-of-another-package", "X801\rF0,F,0\rV0,F\rQ\r", "chip=2764", {}},
          {"too-much-vpp", on(c2764a, "X64\rF0,F,0\rW0,F\rX64A\rW0,F\rQ\r"), "chip=2764A", {}},
          {"supplies-by-hand", "*6P8B\rP8A\r0\x1bQ\r", "chip=2732", {}},
          {"latch-against-outputs", "*1D55\rP87\r\x1bQ\r", "chip=2764", {}},
          {"socket-left-powered",
           "*1P87\rP8F\r"
           "5\x1bQ\r",
           "chip=2764",
           {}},
      });
}

// With 101 commands spent before the prompt, drop:50 falls into the start-up itself and drop:400
// leaves 299 for choosing the type, the fill and the write. If the start-up ever sends more or
// fewer, these numbers have to move with it, or the board is lost in another step than the name
// says.
void lost_board_sessions(Maker& m) {
  // Y, V and Z of a 2764 look for the board at 1000; the drop counts from
  // the start-up's 101 commands.
  add_bench_cases(m, "lost-board",
                  {
                      {"absent", on(c2732, "Y0,F\rV0,F\rZ\r\rW0,F\r*I\r\x1bQ\r"), "board=absent"},
                      {"status-stuck-set", on(c2732, "Y0,F\rZ\r\rQ\r"), "board=stuck-set"},
                      {"status-stuck-clear", on(c2732, "V0,F\rQ\r"), "board=stuck-clear"},
                      {"loop-back-never-off", on(c2732, "W0,F\rQ\r"), "board=no-off"},
                      {"drop-during-read", on(c2764, "Y0,1FFF\rQ\r"), "chip=2764,board=drop:2000"},
                      {"drop-during-verify", on(c2764, "V0,1FFF\rQ\r"), "chip=2764,board=drop:3000"},
                      {"drop-during-blank-check", on(c2764, "Z\r\rQ\r"), "chip=2764,board=drop:5000"},
                      {"drop-at-start-up", "Q\r", "board=drop:50"},
                      {"drop-during-write", on(c2732, "F0,FF,0\rW0,FF\rQ\r"), "chip=2732,board=drop:400"},
                      {"timer-never-ends-in-write", on(c2732, "F0,F,0\rW0,F\rQ\r"), "chip=2732,board=no-timer"},
                  });
}

// The hardware test mode from a script: its loops end at the next key, or
// at the end of the input.
void test_mode_sessions(Maker& m) {
  // The star opens the mode, and in most rows \x1b leaves it and Q then quits from the main
  // prompt. The x after a loop command is the key that ends the loop. Where Escape comes before a
  // D, the string is joined from esc, because \x1b would take the D as one more hex digit. The
  // drops at 140 and 120 come soon after the start-up, so that the board goes while the loops run.
  add_bench_cases(
      m, "test-mode",
      {
          {"supplies-and-help", "*?1234567890\x1bQ\r", "chip=none"},
          {"supplies-on-a-chip", "*2P87\rP8B\r7IxP8A\rP86\r0\x1bQ\r", "chip=2764"},
          {"address-data-and-port",
           "*A\rA1234\rA100000\rAzz\rA" + esc + "D\rD55\rD100\rP\rP85\rP84\rP1FF\rP12\r\x1bQ\r", "chip=none"},
          {"reset", "*1P85\rR\rR" + esc + "Rx\r0\x1bQ\r", "chip=none"},
          {"loops-end-at-the-next-key", "*IxUxT1000\rxT\rT-5\rxT1000000\rx\x1bQ\r", "chip=none"},
          {"data-in-reads-the-latch", "*D5A\rIxRx\rIx\x1bQ\r", "chip=none"},
          {"unknown-keys", "*Zq\x01\r-\x1bQ\r", "chip=none"},
          {"input-ends-in-a-loop", "*U", "chip=none"},
          {"input-ends-in-a-line", "*A12", "chip=none"},
          {"drop-in-the-loops", "*I\rU\rA10\rD1\r\x1bY0,F\rQ\r", "board=drop:140"},
          {"drop-during-timer-test", "*T1000\rx\x1bQ\r", "board=drop:120"},
          {"timer-never-ends", "*T100\rx\x1bQ\r", "board=no-timer"},
      });
}

void oneshot_sessions(Maker& m) {
  const char* f = "oneshot";
  const std::string data = counting(0x100);
  // The data sits at 100, where in.hex and in.S place it too, so writing one of them to this chip
  // changes nothing and a verify finds them equal.
  const std::string image = chip_image(0x1000, 0x100, data);
  // The first three files describe the same contents. A binary file has no addresses, so in.bin
  // needs 100 hex bytes of FF in front to bring the data to 100.
  const std::vector<File> files = {{"in.hex", intel_hex(0x100, data)},
                                   {"in.bin", std::string(0x100, '\xFF') + data},
                                   {"in.S", motorola(1, 0x100, data)},
                                   {"chip.bin", image}};
  // The setting that makes a session receive chip.bin: the loop below looks for the text
  // image=chip.bin in it.
  const std::string chip = sim("chip=2732,image=chip.bin");
  // Without an image the socket starts out erased, and the loop below does not hand chip.bin over.
  const std::string erased = sim("chip=2732");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
  };
  // The commands come from the arguments alone, so the sessions have no keys. A name such as
  // out.bin or none.hex is missing from the list of files on purpose, either because the command
  // creates it or because it has to be missing.
  const Case cases[] = {
      {"types", {"types"}, {}},
      {"types-with-a-file", {"types", "x"}, {}},
      {"types-help", {"types", "-h"}, {}},
      {"read-binary", {"read", "-t", "32", "out.bin"}, {chip}},
      {"read-intel-hex", {"read", "--type", "2732(quick)", "out.hex"}, {chip}},
      {"read-s-record", {"read", "-t", "n32", "out.S"}, {chip}},
      {"read-even-lane-into-a-file", {"read", "-t", "32", "--split", "0", "in.bin"}, {chip}},
      {"read-lane-c-new-file", {"read", "-t", "32", "--split", "C", "new.bin"}, {chip}},
      {"read-lane-of-file-that-does-not-load", {"read", "-t", "32", "--split", "1", "bad.hex"}, {chip}},
      {"read-to-missing-folder", {"read", "-t", "32", "nodir/out.bin"}, {chip}},
      {"read-27512", {"read", "-t", "512", "big.bin"}, {sim("chip=27512")}},
      {"write-hex", {"write", "-t", "32", "in.hex"}, {erased}},
      {"write-binary-no-verify", {"write", "-t", "32", "--no-verify", "in.bin"}, {erased}},
      {"write-pulse-and-add", {"write", "-t", "32", "--pulse", "500", "--add", "2", "in.S"}, {erased}},
      {"write-offset", {"write", "-t", "32", "--offset", "-100", "in.hex"}, {sim("chip=2732,image=chip.bin")}},
      {"write-needs-an-erase", {"write", "-t", "32", "--offset", "10", "in.hex"}, {chip}},
      {"write-same-again", {"write", "-t", "32", "in.hex"}, {chip}},
      {"write-weak-cell", {"write", "-t", "32", "in.hex"}, {sim("chip=2732,weak=180:12")}},
      {"write-dead-cell", {"write", "-t", "32", "in.hex"}, {sim("chip=2732,dead=150")}},
      {"write-odd-lane", {"write", "-t", "32", "--split", "1", "in.hex"}, {erased}},
      {"write-lane-b-of-file-past-the-chip", {"write", "-t", "32", "--split", "B", "big.hex"}, {erased}},
      {"write-file-past-the-chip", {"write", "-t", "32", "big.hex"}, {erased}},
      {"write-file-that-does-not-load", {"write", "-t", "32", "bad.hex"}, {erased}},
      {"write-missing-file", {"write", "-t", "32", "none.hex"}, {erased}},
      {"write-no-board", {"write", "-t", "32", "in.hex"}, {sim("chip=2732,board=absent")}},
      {"write-pin-fault", {"write", "-t", "32", "in.hex"}, {sim("chip=2732,pin=17:low")}},
      {"write-27801-top", {"write", "-t", "801", "top.hex"}, {sim("chip=27801")}},
      {"write-with-ems", {"write", "-t", "801", "--ems", "1", "top.hex"}, {sim("chip=27801")}},
      {"verify-good", {"verify", "-t", "32", "in.hex"}, {chip}},
      {"verify-bad", {"verify", "-t", "32", "--offset", "1", "in.hex"}, {chip}},
      {"verify-empty-socket", {"verify", "-t", "32", "in.hex"}, {sim("chip=none")}},
      {"verify-lane", {"verify", "-t", "32", "--split", "B", "in.hex"}, {chip}},
      {"verify-address-pin", {"verify", "-t", "32", "in.bin"}, {sim("chip=2732,pin=9:open,image=chip.bin")}},
      {"blank-erased", {"blank", "-t", "32"}, {erased}},
      {"blank-programmed", {"blank", "-t", "32"}, {chip}},
      {"blank-with-a-file", {"blank", "-t", "32", "in.hex"}, {chip}},
      {"blank-board-lost", {"blank", "-t", "64"}, {sim("chip=2764,board=drop:1000")}},
      {"read-help", {"read", "-h"}, {}},
      {"write-help", {"write", "--help"}, {}},
      {"verify-help", {"verify", "-h"}, {}},
      {"blank-help", {"blank", "-h"}, {}},
      {"no-type", {"read", "out.bin"}, {chip}},
      {"type-without-value", {"read", "-t"}, {chip}},
      {"unknown-type", {"read", "-t", "2716", "out.bin"}, {chip}},
      {"no-file", {"read", "-t", "32"}, {chip}},
      {"two-files", {"verify", "-t", "32", "in.hex", "in.bin"}, {chip}},
      {"bad-split", {"read", "-t", "32", "--split", "E", "out.bin"}, {chip}},
      {"bad-offset", {"write", "-t", "32", "--offset", "zz", "in.hex"}, {chip}},
      {"bad-pulse", {"write", "-t", "32", "--pulse", "10", "in.hex"}, {chip}},
      {"bad-add", {"write", "-t", "32", "--add", "9", "in.hex"}, {chip}},
      {"bad-ems", {"read", "-t", "32", "--ems", "99999", "out.bin"}, {chip}},
      {"no-verify-on-verify", {"verify", "-t", "32", "--no-verify", "in.hex"}, {chip}},
      {"unknown-option", {"blank", "-t", "32", "--bogus"}, {chip}},
      {"option-of-another-word", {"blank", "-t", "32", "--split", "1"}, {chip}},
      {"write-json", {"write", "-t", "32", "--json", "in.hex"}, {erased}},
      {"write-quiet", {"write", "-t", "32", "-q", "in.S"}, {erased}},
      {"bad-sim-setting", {"blank", "-t", "32"}, {sim("chip=9999")}},
      {"bad-dos-setting", {"blank", "-t", "32"}, {dos("ems=lots")}},
      {"unknown-machine", {"blank", "-t", "32"}, {"ZEK_MACHINE=vax"}},
      {"trace-into-missing-folder", {"blank", "-t", "32"}, {"ZEK_TRACE=nodir/t.txt"}},
      {"main-memory-refused", {"blank", "-t", "32"}, {dos("conv-alloc=refuse")}},
  };
  // The extra files are for failures and limits. The file bad.hex has an X in its third line,
  // big.hex runs from FF0 to 100F and so sixteen bytes past a 2732, and top.hex fills the last
  // sixteen bytes of the megabyte.
  std::vector<File> all = files;
  all.push_back({"bad.hex", damaged(intel_hex(0, data), 2, 20, 'X')});
  all.push_back({"big.hex", intel_hex(0xFF0, data.substr(0, 0x20))});
  all.push_back({"top.hex", intel_hex(0xFFFF0, data.substr(0, 0x10))});
  // Each session has the files it names, and the chip's image when it is kept in one.
  for (const Case& c : cases) {
    std::vector<File> given;
    for (const File& file : all) {
      // An argument has to equal the whole name. A path such as nodir/out.bin or a name inside a
      // longer word does not bring a file along.
      const bool named = std::find(c.args.begin(), c.args.end(), file.name) != c.args.end();
      // Only the first environment setting is searched, so a row that keeps its chip in an image
      // must put its sim() setting first. The test for an empty list has to come before the access
      // to env[0].
      const bool kept_image =
          file.name == "chip.bin" && !c.env.empty() && c.env[0].find("image=chip.bin") != std::string::npos;
      if (named || kept_image) given.push_back(file);
    }
    m.script(f, c.name, "", c.args, c.env, given);
  }
}

// Random sessions: a small chip with its type, a few files, and a dozen
// commands with parameters that are mostly sensible, sometimes not.
void random_sessions(Maker& m) {
  // One generator serves all sixty sessions. A draw that is added, dropped or moved shifts the
  // ones after it, and with them the later sessions, so new cases are cheaper to add to the
  // tables.
  Random r(corpus_seed);
  // The last entry has no constant of its own: it is the 2732 again under the type N32, which
  // makes that chip twice as likely as the others.
  const std::vector<Chip> chips = {c2732, c2732a, c2764, c2764a, c27128, {"2732", "N32", 0x1000}};
  // Three of the nine entries are empty, so about a third of the ROM commands use no lane.
  const std::vector<std::string> suffixes = {"", "", "", "/0", "/1", "/A", "/B", "/C", "/D"};
  const std::vector<std::string> saved = {"out.hex", "out.S", "out.bin", "OUT.S28", "OUT.S37"};
  for (int n = 0; n < 60; ++n) {
    const Chip& chip = r.pick(chips);
    const uint32_t size = chip.size;
    auto address = [&](uint32_t span) { return r.below(span); };
    // Draws a start below span and then an end that is neither before it nor outside the span.
    // With a span of 1000 and a start of FF0, the length is cut from 100 to 10, so the end is at
    // most FFF. The start is below the span, so below() is not asked for a number under 0.
    auto range = [&](uint32_t span) {
      uint32_t a = address(span);
      uint32_t b = a + r.below(std::min<uint32_t>(0x100, span - a));
      return hex(a) + "," + hex(b);
    };
    std::vector<File> files;
    std::string settings = "chip=" + std::string(chip.chip);
    if (r.chance(50)) {
      std::string bytes = seeded_bytes(0x20 + r.below(0x40), r.next());
      // The start is below size - 0x80 and the data has at most 5F bytes, so the bytes lie fully
      // inside the image.
      files.push_back({"chip.bin", chip_image(size, r.below(size - 0x80), bytes)});
      settings += ",image=chip.bin";
    }
    // The address is in hex but the number after the colon is decimal, as in the fixed tables: 2
    // to 13, so it falls on both sides of the 11 of too-weak-cell.
    if (r.chance(15)) settings += ",weak=" + hex(r.below(0x100)) + ":" + std::to_string(2 + r.below(12));
    if (r.chance(10)) settings += ",dead=" + hex(r.below(0x100));
    if (r.chance(10)) settings += ",seed=" + std::to_string(r.below(1000));
    const std::string data = seeded_bytes(0x10 + r.below(0x70), r.next());
    // Shared by in.hex and in.S. The data has at most 7F bytes, so it ends inside the chip
    // wherever it starts.
    const uint32_t at = r.below(size - 0x80);
    // The record length varies from 8 to 32 bytes, so the loader also meets lines that are not the
    // usual 16.
    files.push_back({"in.hex", intel_hex(at, data, 8 + r.below(25))});
    files.push_back({"in.S", motorola(1 + static_cast<int>(r.below(3)), at, data)});
    files.push_back({"in.bin", data});

    // Chooses the type first, so the commands that follow go to a type that suits the chip in the
    // socket.
    std::string keys = on(chip, "");
    const int commands = 6 + static_cast<int>(r.below(8));
    for (int c = 0; c < commands; ++c) {
      // Of the twenty values, Y, W and V have two each, and 19 is left for the default.
      switch (r.below(20)) {
        case 0:
          keys += "F" + range(size) + "," + hex(r.below(0x100)) + (r.chance(40) ? "," + hex(r.below(4)) : "") + "\r";
          break;
        case 1:
          keys += "M" + range(size) + "," + hex(address(size)) + "\r";
          break;
        case 2:
          keys += "C" + range(size) + (r.chance(50) ? "," + hex(address(size)) : "") + "\r";
          break;
        case 3:
          keys += "D" + range(size) + "\r";
          break;
        case 4:
          keys += "B" + range(size) + "\r";
          break;
        case 5: {
          keys += "S" + hex(address(size)) + "\r";
          // Each entry is a caret with a chance of one in five, else an empty line with the same
          // chance, else a byte. There may be no entry at all, and the dot after the loop closes
          // the editing in either case.
          for (uint32_t v = r.below(5); v > 0; --v)
            keys += r.chance(20) ? "^\r" : r.chance(20) ? "\r" : hex(r.below(0x100)) + "\r";
          keys += ".\r";
          break;
        }
        case 6:
        case 7:
          keys += "Y" + (r.chance(20) ? std::string() : range(size)) + r.pick(suffixes) + "\r";
          break;
        case 8:
        case 9:
          keys += "W" + range(size) + r.pick(suffixes) + "\r";
          break;
        case 10:
        case 11:
          keys += "V" + range(size) + r.pick(suffixes) + "\r";
          break;
        case 12:
          keys += "Z\r";
          break;
        case 13: {
          // The first three are always given. The file out.hex exists only if an earlier P of the
          // same session saved it, and none.bin never does, so some loads are meant to fail.
          const std::vector<std::string> names = {"in.hex", "in.S", "in.bin", "out.hex", "none.bin"};
          keys += "R " + r.pick(names) + (r.chance(50) ? " " + hex(address(size)) : "") + "\r";
          break;
        }
        case 14:
          keys += "P " + r.pick(saved) + " " + range(size) + "\r";
          break;
        case 15:
          keys +=
              r.chance(50) ? "T" + std::to_string(50 + r.below(3000)) + "\r" : "A" + std::to_string(r.below(6)) + "\r";
          break;
        case 16:
          keys += "C\r";
          break;
        case 17:
          // Picks one letter that is no command. There is no Enter after it, since single keys are
          // taken at the prompt at once.
          keys += std::string(1, "HJKLNOU"[r.below(7)]);
          break;
        case 18:
          // A deliberately bad second parameter: either no number at all, or an address of twice
          // the chip's size.
          keys += "D" + hex(address(size)) + "," + (r.chance(50) ? "zz" : hex(size * 2)) + "\r";
          break;
        default:
          // Three separate ranges are drawn, so what is read and what is verified overlap only by
          // chance.
          keys += "F" + range(size) + "\rY" + range(size) + "\rV" + range(size) + "\r";
          break;
      }
    }
    keys += "Q\r";
    char name[24];
    std::snprintf(name, sizeof name, "session-%02d", n);
    // Needs -k, because many of the drawn commands fail and would otherwise end the session after
    // a few steps.
    m.script("random", name, keys, {"-k"}, {sim(settings)}, files);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Input files.

std::string counting(size_t n, unsigned first, unsigned step) {
  std::string bytes;
  for (size_t i = 0; i < n; ++i) bytes += static_cast<char>((first + i * step) & 0xFF);
  return bytes;
}

// Starts a generator of its own, so the length asked for does not move the caller's stream:
// random_sessions spends one draw on the seed however many bytes it gets.
std::string seeded_bytes(size_t n, uint64_t seed) {
  Random r(seed);
  std::string bytes;
  for (size_t i = 0; i < n; ++i) bytes += static_cast<char>(r.below(256));
  return bytes;
}

// Every byte starts as FF, the state of an erased EPROM, and the given bytes are laid over it. The
// start must not lie past the end, or replace throws.
std::string chip_image(size_t size, size_t at, std::string_view bytes) {
  std::string image(size, '\xFF');
  image.replace(at, bytes.size(), bytes);
  // Bytes that run past the end make replace lengthen the string. Four bytes at FFE of a 1000
  // image give 1002, and this cuts it back, so the image always has the chip's size.
  image.resize(size);
  return image;
}

// Makes one line, with its checksum and line end. The count field is two digits, so the data may
// have at most 255 bytes. Neither the type nor the data is checked against the format, which lets
// the sessions make odd records with valid checksums.
std::string intel_record(uint16_t address, uint8_t type, std::string_view data) {
  char text[16];
  std::snprintf(text, sizeof text, ":%02X%04X%02X", static_cast<unsigned>(data.size()), address, type);
  std::string record = text;
  // The count, both address bytes and the type belong to the sum as well as the data. The colon
  // does not.
  unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) + type;
  for (char c : data) {
    // The cast is needed where char is signed: a byte of 80 would otherwise be widened to FFFFFF80
    // and print eight digits.
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned char>(c));
    record += text;
    sum += static_cast<unsigned char>(c);
  }
  // The checksum brings the sum of all bytes to a multiple of 100 hex. For type 2 with data 12 30
  // the sum is 46, so the line ends in BA. The outer mask turns 100 into 00 when the sum is
  // already such a multiple.
  std::snprintf(text, sizeof text, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
  return record + text;
}

// Cuts the bytes into data records and puts a type 4 record before the first one of each 64K
// block. Sixteen bytes from EFFF8 give 000E, eight bytes at FFF8, then 000F and eight bytes at
// 0000. The length per record must be 1 to 255: with 0 the loop would not move on.
std::string intel_hex(uint32_t address, std::string_view bytes, size_t per_record) {
  std::string out;
  // Starts at 0 because a reader assumes that block, so a file that stays below 10000 has no type
  // 4 record.
  uint32_t upper = 0;
  for (size_t i = 0; i < bytes.size();) {
    const uint32_t a = address + static_cast<uint32_t>(i);
    if ((a >> 16) != upper) {
      upper = a >> 16;
      const char word[2] = {static_cast<char>(upper >> 8), static_cast<char>(upper & 0xFF)};
      // The length is passed along, since the first of the two bytes is usually zero and would end
      // a plain C string.
      out += intel_record(0, 4, std::string_view(word, 2));
    }
    // The third limit is the room left in the 64K block. A record has only 16 address bits, so one
    // that crossed the boundary would wrap to the start of the same block.
    const size_t n = std::min({per_record, bytes.size() - i, size_t{0x10000} - (a & 0xFFFF)});
    out += intel_record(static_cast<uint16_t>(a & 0xFFFF), 0, bytes.substr(i, n));
    i += n;
  }
  return out + ":00000001FF\n";
}

// Makes one S-record line. The type is the digit as a character, and the caller must pass the
// matching number of address bytes, since nothing here compares the two.
std::string motorola_record(char type, uint32_t address, int address_bytes, std::string_view data) {
  // The count covers all that follows it, the address, the data and the checksum, hence the 1. It
  // has two digits, so with two address bytes there is room for 252 bytes of data.
  const unsigned count = static_cast<unsigned>(address_bytes) + static_cast<unsigned>(data.size()) + 1;
  char text[16];
  std::snprintf(text, sizeof text, "S%c%02X", type, count);
  std::string record = text;
  unsigned sum = count;
  // Sends the highest byte first: 10010 in four bytes becomes 00 01 00 10. Bits above the given
  // width are dropped.
  for (int i = address_bytes - 1; i >= 0; --i) {
    const unsigned b = (address >> (8 * i)) & 0xFF;
    std::snprintf(text, sizeof text, "%02X", b);
    record += text;
    sum += b;
  }
  for (char c : data) {
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned char>(c));
    record += text;
    sum += static_cast<unsigned char>(c);
  }
  // The ones' complement of the low byte of the sum, unlike the two's complement in Intel HEX. An
  // S9 with address 0 has only its count of 3 to add up, which gives FC and the line S9030000FC.
  std::snprintf(text, sizeof text, "%02X\n", ~sum & 0xFF);
  return record + text;
}

// Makes a whole file: the S0 header, the data, a count and the matching end record. Without any
// bytes it still has header, count and end. The addresses are not checked against the kind, so
// kind 1 should be used only below 10000.
std::string motorola(int kind, uint32_t address, std::string_view bytes, size_t per_record) {
  if (kind < 1 || kind > 3) throw std::invalid_argument("S-records are of kind 1, 2 or 3");
  // Kind 1 has two address bytes, kind 2 three and kind 3 four.
  const int address_bytes = kind + 1;
  std::string out = motorola_record('0', 0, 2, "zek");
  unsigned records = 0;
  // For the last record substr gives what is left, so it may be shorter than the others.
  for (size_t i = 0; i < bytes.size(); i += per_record, ++records)
    out += motorola_record(static_cast<char>('0' + kind), address + static_cast<uint32_t>(i), address_bytes,
                           bytes.substr(i, per_record));
  // An S5 record carries the number of data records in its address field and has no data. The
  // header is not counted.
  out += motorola_record('5', records, 2, "");
  // The end record runs against the kind: S9 closes S1, S8 closes S2 and S7 closes S3. Its start
  // address is 0.
  return out + motorola_record(static_cast<char>('0' + 10 - kind), 0, address_bytes, "");
}

// Replaces one character and leaves the length alone; line and position both count from 0. The
// text has to contain that line, and the new character has to differ from the old one, or the file
// stays good. The text is taken by value, so the caller's good version can be used again.
std::string damaged(std::string text, size_t line, size_t at, char with) {
  size_t start = 0;
  // Steps to the character after the next line end, once for each line to be passed over.
  for (size_t l = 0; l < line; ++l) start = text.find('\n', start) + 1;
  text.at(start + at) = with;
  return text;
}

// The calls stand in the order in which the families reach the Maker, and the random sessions use
// a generator of their own, so changes to the tables leave them alone.
std::vector<Session> generate_sessions() {
  Maker m;
  memory_sessions(m);
  file_sessions(m);
  rom_read_sessions(m);
  rom_write_sessions(m);
  large_chip_sessions(m);
  split_sessions(m);
  startup_sessions(m);
  settings_sessions(m);
  fault_sessions(m);
  lost_board_sessions(m);
  test_mode_sessions(m);
  oneshot_sessions(m);
  random_sessions(m);
  add_terminal_sessions(m);
  // The move is written out because sessions is a member of a local object, which a return would
  // copy, and the list holds the contents of every file.
  return std::move(m.sessions);
}

}  // namespace zek::test::corpus
