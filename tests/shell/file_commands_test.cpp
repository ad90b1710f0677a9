// The file commands through the shell: R and P read their lines, take the
// current data file and range, and give the command's result; the
// configuration file is saved as a replacement like the data files.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "shell/buffer_zek.h"
#include "shell/config.h"
#include "shell/files_zek.h"
#include "shell/startup.h"
#include "shell/menu.h"
#include "support/temp_dir.h"

namespace zek::test {
namespace {

using test::BufferZek;
using test::conv_448k;
using test::crlf;
using test::TempCwd;
using test::write_file;

// The format is still named from such a scrap of a file; the load then fails with no data at
// address 000000, and the command ends in NG.
TEST(ReadFile, TextFileThatEndsBeforeAnyDataHasNoData) {
  struct Case {
    const char* name;
    const char* contents;
    const char* format;
  };
  const Case cases[] = {
      {"hdr.hex", ":020000", "HEX data"},  // ends inside the first header
      {"x.hex", ":", "HEX data"},
      {"x.s", "S", "S record data"},
  };
  for (const Case& c : cases) {
    TempCwd dir;
    write_file(c.name, c.contents);
    BufferZek t(DosConfig{.conv_paragraphs = conv_448k});
    // The R picks the command, the name answers its prompt and the \r ends the line; command_step
    // then reads all of it as typed keys.
    t.dev.add_keys(std::string("R") + c.name + "\r");
    command_step(t.z);
    EXPECT_EQ(t.screen(), crlf(std::string("27256 (12.5v)=Read file (name.typ bias,ROM)=") + c.name + "\nRead : " +
                               c.name + " (" + c.format + ")\nErr:No data. (000000)\n# NG. ????\a\n"))
        << c.name;
  }
}



// Drops the carriage returns, so that the expected screens below can be written with \n alone.
std::string no_cr(std::string s) {
  std::erase(s, '\r');
  return s;
}

TEST(CurrentFile, AFailedLoadLeavesTheRangeAsWidened) {
  FilesZek f;
  // The type 2 record sets the segment F000, which moves the last record's address 0 to F0000.
  // That lies past the 896 KB buffer, whose last byte is DFFFF, so only the first record's byte at
  // 10 is loaded.
  f.load("t.hex", ihex(0x10, 0, {1}) + ihex(0, 2, {0xF0, 0}) + ihex(0, 0, {2}));
  EXPECT_EQ(f.result, LoadOutcome::failed);
  EXPECT_EQ(f.z.shell.data_start, 0x10u);
  EXPECT_EQ(f.z.shell.data_end, 0xF0000u);  // the refused record's range counts
  EXPECT_EQ(f.loaded.count, 1u);
}

TEST(CurrentFile, ALoadRefusedBeforeReadingLeavesTheRange) {
  FilesZek f;
  // Values that no load here would give, so a range that was touched shows.
  f.z.shell.data_start = 1;
  f.z.shell.data_end = 2;
  // 100 hex bytes from DFF01 would end at E0000, one byte past the buffer's end. The load is
  // refused as a whole, before the range is widened.
  EXPECT_EQ(no_cr(f.load("u.bin", std::string(0x100, 'y'), 0xDFF01)),
            "Read : u.bin (Binary data)\nErr:Buffer area over. (0DFF01)\n");
  EXPECT_EQ(f.result, LoadOutcome::failed);
  EXPECT_EQ(f.z.shell.data_start, 1u);
  EXPECT_EQ(f.z.shell.data_end, 2u);
  // A missing file is no load either.
  f.z.shell.file_name = "missing.hex";
  EXPECT_EQ(load_current_file(f.z).outcome, LoadOutcome::no_file);
  EXPECT_EQ(f.z.shell.data_start, 1u);
}

// Runs the R command by its menu row, found by the first letter of the row's text, and not through
// the command prompt. The R key is therefore neither sent nor echoed, and the expected screens
// begin with "ead file".
struct ReadCommand {
  FilesZek f;
  uint16_t row = 0;
  ReadCommand() {
    for (uint16_t i = 0; i < f.z.menu.size(); ++i)
      if (f.z.menu[i].text[0] == 'R') row = i;
  }
  // The keys are queued first, as the command reads its line from them while it runs.
  CommandResult run(const std::string& keys) {
    f.sz.dev.add_keys(keys);
    return run_command(f.z, row);
  }
};

TEST(ReadCommand, LoadsWithOffsetAndRomType) {
  // Comes before write_file, because its FilesZek changes to the fresh directory the file has to
  // be in.
  ReadCommand r;
  write_file("T.HEX", ihex(0, 0, {0x42}));
  // The offset is hexadecimal: the file's one byte, at address 0, ends up at 8000. The 512 selects
  // the 27512 as the ROM type.
  EXPECT_EQ(r.run("T.HEX 8000 512\r"), CommandResult::none);
  EXPECT_EQ(no_cr(r.f.sz.screen()), "ead file (name.typ bias,ROM)=T.HEX 8000 512\nRead : T.HEX (HEX data)\n"
                                    "008000-008000 (1 bytes)\n");
  EXPECT_EQ(r.f.bytes(0x8000, 1), "\x42");
  EXPECT_EQ(r.f.z.rom.current().title, std::string("27512"));
  // A name only loads at offset 0 again.
  EXPECT_EQ(r.run("T.HEX\r"), CommandResult::none);
  // The 8000 of the line before is not carried over, so the byte's address 0 is the start of the
  // range again.
  EXPECT_EQ(r.f.z.shell.load_offset, 0);
  EXPECT_EQ(r.f.z.shell.data_start, 0u);
}

TEST(ReadCommand, EmptyLineEscAndBadLines) {
  ReadCommand r;
  // Set beforehand, so that a line that is given up can be seen to leave the name and the offset
  // alone.
  r.f.z.shell.file_name = "keep.hex";
  r.f.z.shell.load_offset = 5;
  EXPECT_EQ(r.run("\r"), CommandResult::none);
  EXPECT_EQ(r.run("\x1b"), CommandResult::none);
  EXPECT_EQ(r.f.z.shell.file_name, "keep.hex");
  EXPECT_EQ(r.f.z.shell.load_offset, 5);
  EXPECT_EQ(r.run("T.HEX 12G\r"), CommandResult::bad);
  EXPECT_EQ(r.run("T.HEX 0 999\r"), CommandResult::bad);
  EXPECT_EQ(no_cr(r.f.sz.screen()).find("Read :"), std::string::npos);
}

// The P command run by its menu row, as ReadCommand does for R, over a buffer with known contents.
struct PutCommand {
  explicit PutCommand(uint32_t conv_kb = 960, uint16_t ems_units = 0) : f(conv_kb, ems_units) {
    for (uint16_t i = 0; i < f.z.menu.size(); ++i)
      if (f.z.menu[i].text[0] == 'P') row = i;
    // Each byte holds the low byte of its address.
    for (uint32_t a = 0; a < 0x20000; ++a) buf_put(f.z.buf, a, static_cast<uint8_t>(a));
  }
  CommandResult run(const std::string& keys) {
    f.sz.dev.add_keys(keys);
    CommandResult r = run_command(f.z, row);
    // Taking the output empties it, so screen holds the text of the last run only.
    screen = no_cr(f.sz.dev.take_output());
    return r;
  }
  FilesZek f;
  uint16_t row = 0;
  std::string screen;
};

TEST(PutCommand, ARangeTheFormatCannotHoldIsNg) {
  // The buffer reaches 11FFFF, so address 100000 is inside it and the refusal comes from the HEX
  // format alone.
  PutCommand p(960, 4);  // 896 KB + 256 KB
  EXPECT_EQ(p.run("T.HEX F0000 100000\r"), CommandResult::ng);
  EXPECT_EQ(p.screen, "ut file  (name.typ start,end)=T.HEX F0000 100000\n"
                      "Save : T.HEX (HEX data)  0F0000-100000 (65537 bytes)\nErr:HEX address area. (100000)\n");
  // The refused save leaves no contents under the name. The next line stops at FFFFF, one byte
  // less, and is saved.
  EXPECT_EQ(read_file("T.HEX"), "");
  EXPECT_EQ(p.run("T.HEX F0000 FFFFF\r"), CommandResult::ok);
}

// A save that made no file at all is a failure, with the system's reason.
TEST(PutCommand, ANameThatCannotBeSavedToFails) {
  PutCommand p;
  // The directory nodir does not exist, so the file cannot be created. The plain name after it
  // shows that the failure does not carry over to the next save.
  EXPECT_EQ(p.run("nodir/T.HEX 0 F\r"), CommandResult::ng);
  EXPECT_TRUE(p.screen.ends_with("\nErr:File write err.\n(No such file or directory)\n")) << p.screen;
  EXPECT_EQ(p.run("T.HEX 0 F\r"), CommandResult::ok);
}

TEST(PutCommand, BadLinesWriteNothing) {
  PutCommand p;
  // Refused in turn: a start without an end, an end below the start, and an end of E0000, one past
  // the buffer's last byte DFFFF. An empty line and Esc are no error, but save nothing either.
  EXPECT_EQ(p.run("T.BIN 0\r"), CommandResult::bad);
  EXPECT_EQ(p.run("T.BIN 10 0\r"), CommandResult::bad);
  EXPECT_EQ(p.run("T.BIN 0 E0000\r"), CommandResult::bad);
  EXPECT_EQ(p.run("\r"), CommandResult::none);
  EXPECT_EQ(p.run("\x1b"), CommandResult::none);
  EXPECT_EQ(::access("T.BIN", F_OK), -1);
}

// The permission bits without the file type, 0 when the file cannot be read; stat follows a link
// to its target.
mode_t mode_of(const char* path) {
  struct stat st {};
  return ::stat(path, &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(SaveOverAFile, TheConfigurationFileThroughALink) {
  TempCwd dir;
  ASSERT_EQ(::mkdir("conf", 0755), 0);
  write_file("conf/zek.CFG", "ZEK old\n");
  ::chmod("conf/zek.CFG", 0640);
  // The program finds its configuration under the link's name, while the contents and the mode
  // 0640 belong to the file in conf.
  ASSERT_EQ(::symlink("conf/zek.CFG", "zek.CFG"), 0);
  ScriptZek t;
  t.z.shell.program_path = "zek";
  ASSERT_TRUE(save_config(config_context(t.z)));
  struct stat st {};
  // lstat looks at the link itself. A save that put its new file in the link's place would leave a
  // regular file here and the old text in conf.
  ASSERT_EQ(::lstat("zek.CFG", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(read_file("conf/zek.CFG"), config_text(config_context(t.z)));
  EXPECT_EQ(mode_of("conf/zek.CFG"), 0640u);
  // A full disk leaves it as it was, and nothing beside it.
  write_file("conf/zek.CFG", "ZEK old\n");
  {
    // Lasts for this block only, so the checks after it run with a working disk.
    FullDisk full(8);
    EXPECT_FALSE(save_config(config_context(t.z)));
  }
  EXPECT_EQ(read_file("conf/zek.CFG"), "ZEK old\n");
  // Both directories are listed, since a leftover temporary file could lie beside the link or
  // beside its target.
  EXPECT_EQ(directory_names(), (std::set<std::string>{"conf", "zek.CFG"}));
  EXPECT_EQ(directory_names("conf"), std::set<std::string>{"zek.CFG"});
}


}  // namespace
}  // namespace zek::test
