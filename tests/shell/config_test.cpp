#include <grp.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "platform/console/text.h"
#include "shell/config.h"
#include "support/script_zek.h"
#include "support/temp_dir.h"

namespace zek {
namespace {

using test::read_file;
using test::ScriptZek;
using test::TempCwd;
using test::write_file;

const char* const builtin_file =
    "ZEK configuration data 98-05-16\n"
    "\n"
    "EMS     0       ;*64k byte\n"
    "LPT     0       ;DOS/V 0=LPT1～2=LPT3\n"
    "ROM     8       ;ROM type 0～13\n"
    "\n"
    ";name   tpw     add\n"
    "N32     50000   0       ;0\n"
    "N32A    50000   0       ;1\n"
    "32       1000   1       ;2\n"
    "32A      1000   1       ;3\n"
    "64       1000   1       ;4\n"
    "64A      1000   1       ;5\n"
    "128      1000   1       ;6\n"
    "128A     1000   1       ;7\n"
    "256      1000   1       ;8\n"
    "512      1000   1       ;9\n"
    "101      1000   1       ;10\n"
    "201      1000   1       ;11\n"
    "401      1000   1       ;12\n"
    "801      1000   1       ;13\n";

TEST(Config, BuiltInSettingsGiveTheKnownFile) {
  TempCwd dir;
  ScriptZek t;
  t.z.shell.program_path = "/usr/local/bin/zek";
  ASSERT_TRUE(save_config(config_context(t.z)));
  EXPECT_EQ(read_file("zek.CFG"), *utf8_to_cp932(builtin_file));
  EXPECT_EQ(t.screen(), "Save CFG data file : zek.CFG ");
}

TEST(Config, RoundTripKeepsEverySetting) {
  TempCwd dir;
  ScriptZek t;
  t.z.shell.program_path = "zek";
  t.z.shell.ems_units = 4;
  t.z.board.lpt_index = 2;
  t.z.rom.current_rom_type = 13;
  for (uint16_t i = 0; i < rom_type_count; ++i) {
    t.z.rom.rom_types[i].tpw = static_cast<uint16_t>(50 + i * 100);
    t.z.rom.rom_types[i].add = static_cast<int16_t>(i % 5);
  }
  ASSERT_TRUE(save_config(config_context(t.z)));

  ScriptZek back;
  EXPECT_TRUE(read_config_file(config_context(back.z), "zek.CFG"));
  EXPECT_EQ(back.screen(), "  Read CFG data file : zek.CFG  --- OK.\r\n");
  EXPECT_EQ(back.z.shell.ems_units, 4);
  EXPECT_EQ(back.z.board.lpt_index, 2);
  EXPECT_EQ(back.z.rom.current_rom_type, 13);
  for (uint16_t i = 0; i < rom_type_count; ++i) {
    EXPECT_EQ(back.z.rom.rom_types[i].tpw, t.z.rom.rom_types[i].tpw);
    EXPECT_EQ(back.z.rom.rom_types[i].add, t.z.rom.rom_types[i].add);
  }
}

struct ReadCase {
  const char* body;  // the lines after the header line
  bool result;  // read without a line refused
  uint16_t ems;
  uint16_t rom;
  uint16_t tpw_256;
  int16_t add_256;
};

TEST(Config, ReaderTakesWhatItRecognises) {
  const ReadCase cases[] = {
      {"EMS 4\n", true, 4, 8, 1000, 1},
      {"ems 4\n", false, 0, 8, 1000, 1},                    // keys have their exact case
      {"256 500 2\n", true, 0, 8, 500, 2},
      {"256 500 2 ;8\n", true, 0, 8, 500, 2},
      {"256\t500\t2\n", true, 0, 8, 500, 2},
      {"  ;comment\n", false, 0, 8, 1000, 1},               // a comment's ";" is in the first column
      {";comment\n\nROM 9\n", true, 0, 9, 1000, 1},
      {"ROM 3\nROM 5\n", true, 0, 5, 1000, 1},             // the later line wins
      {"ROM 14\n", false, 0, 8, 1000, 1},                   // no such type: not taken into use
      {"256 49 1\n", false, 0, 8, 1000, 1},                 // pulse width out of range
      {"256 0 1\n", false, 0, 8, 1000, 1},
      {"256 500 5\n", false, 0, 8, 1000, 1},                // multiplier out of range
      {"256 500\n", false, 0, 8, 1000, 1},                  // a number missing
      {"EMS\n", false, 0, 8, 1000, 1},
      {"EMS 70000\n", false, 0, 8, 1000, 1},
      {"ROM 2\nbogus 1\nEMS 3\n", false, 3, 2, 1000, 1},    // the other lines still take effect
      {"EMS 2\r\nROM 4\r\n\r\n256 300 0\r\n", true, 2, 4, 300, 0},  // written with carriage returns
      {"     \n", true, 0, 8, 1000, 1},                    // blanks only: nothing to take
      {"EMS 2\r\nROM 4\r\n\x1a", true, 2, 4, 1000, 1},        // a Ctrl-Z ends the file, as DOS left it
      {"ROM 4\x1a\r\nROM 5\r\n", true, 0, 4, 1000, 1},
  };
  for (const ReadCase& c : cases) {
    TempCwd dir;
    write_file("zek.CFG", std::string("ZEK configuration data 98-05-16\n") + c.body);
    ScriptZek t;
    EXPECT_EQ(read_config_file(config_context(t.z), "zek.CFG"), c.result) << c.body;
    EXPECT_EQ(t.z.shell.ems_units, c.ems) << c.body;
    EXPECT_EQ(t.z.rom.current_rom_type, c.rom) << c.body;
    EXPECT_EQ(t.z.rom.rom_types[8].tpw, c.tpw_256) << c.body;
    EXPECT_EQ(t.z.rom.rom_types[8].add, c.add_256) << c.body;
    EXPECT_EQ(t.z.rom.rom_types[9].tpw, 1000) << c.body;  // other types keep theirs
  }
}

TEST(Config, ReaderRefusesFilesThatAreNotItsOwn) {
  const std::string files[] = {
      "",                                 // empty
      "ZEKX configuration\nEMS 4\n",      // the identifying characters are "ZEK "
      std::string("\0\xff\x01ZEK \n", 7), // binary
  };
  for (const std::string& bytes : files) {
    TempCwd dir;
    write_file("zek.CFG", bytes);
    ScriptZek t;
    EXPECT_FALSE(read_config_file(config_context(t.z), "zek.CFG"));
    EXPECT_EQ(t.z.shell.ems_units, 0);
    EXPECT_EQ(t.screen(), "  Read CFG data file : zek.CFG  --- Error.\r\n");
  }
  TempCwd dir;
  ScriptZek missing;
  EXPECT_FALSE(read_config_file(config_context(missing.z), "nothing.CFG"));
}

TEST(Config, AnyLptNumberSurvivesARoundTrip) {
  for (const char* line : {"LPT -5\n", "LPT 65531\n"}) {
    TempCwd dir;
    write_file("zek.CFG", std::string("ZEK x\n") + line);
    ScriptZek t;
    t.z.shell.program_path = "zek";
    ASSERT_TRUE(read_config_file(config_context(t.z), "zek.CFG")) << line;
    EXPECT_EQ(t.z.board.lpt_index, -5);
    ASSERT_TRUE(save_config(config_context(t.z)));
    ScriptZek back;
    ASSERT_TRUE(read_config_file(config_context(back.z), "zek.CFG")) << read_file("zek.CFG");
    EXPECT_EQ(back.z.board.lpt_index, -5);
  }
}

TEST(Config, LongAndTruncatedLines) {
  TempCwd dir;
  // A line of 400 characters arrives in pieces of 159, each a line of its own.
  write_file("zek.CFG", "ZEK x\n" + std::string(400, 'x') + "\nEMS 7");
  ScriptZek t;
  EXPECT_FALSE(read_config_file(config_context(t.z), "zek.CFG"));
  EXPECT_EQ(t.z.shell.ems_units, 7);  // the last line has no line feed and still counts
}

TEST(Config, StartUpPassesOverReadOnlyFiles) {
  TempCwd dir;
  write_file("zek.CFG", "ZEK x\nEMS 5\n");
  ScriptZek t;
  t.z.shell.program_path = dir.path() + "/none/zek";
  read_config(t.z);
  EXPECT_EQ(t.z.shell.ems_units, 5);
  chmod("zek.CFG", 0444);
  ScriptZek ro;
  ro.z.shell.program_path = dir.path() + "/none/zek";
  read_config(ro.z);
  EXPECT_EQ(ro.z.shell.ems_units, 0);
  EXPECT_EQ(ro.screen(), "");
}

TEST(Config, FailedSaveKeepsThePreviousFile) {
  TempCwd dir;
  write_file("zek.CFG", "ZEK old\n");
  chmod("zek.CFG", 0444);
  ScriptZek t("Qs\r");
  t.z.shell.program_path = "zek";
  EXPECT_FALSE(save_config(config_context(t.z)));
  EXPECT_EQ(read_file("zek.CFG"), "ZEK old\n");
  // A directory that cannot be written: the file that may be written is
  // written in place (see SaveInADirectoryThatTakesNoNewFile).
  chmod("zek.CFG", 0644);
  chmod(".", 0555);
  if (geteuid() != 0) {  // root creates files in any directory
    EXPECT_TRUE(save_config(config_context(t.z)));
    EXPECT_EQ(read_file("zek.CFG"), config_text(config_context(t.z)));
  }
  chmod(".", 0755);
}

// Runs the checks in a child process as a user without root, for whom the
// permissions of the directory count, in the current directory made
// read-only. The child's exit status is the first check that failed.
void in_read_only_directory_as_user(const std::function<int()>& checks) {
  if (geteuid() == 0) {
    const uid_t nobody = 65534;
    if (chown(".", nobody, nobody) != 0) std::_Exit(90);
    for (const char* name : {"zek.CFG", "ro.CFG"})
      if (access(name, F_OK) == 0 && chown(name, nobody, nobody) != 0) std::_Exit(91);
    if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) std::_Exit(92);
  }
  if (chmod(".", 0555) != 0) std::_Exit(93);
  std::_Exit(checks());
}

TEST(Config, SaveInADirectoryThatTakesNoNewFile) {
  TempCwd dir;
  write_file("zek.CFG", "ZEK old\n");
  write_file("ro.CFG", "ZEK old\n");
  chmod("ro.CFG", 0444);
  EXPECT_EXIT(in_read_only_directory_as_user([] {
                ScriptZek t;
                t.z.shell.program_path = "zek";
                t.z.rom.current_rom_type = 3;
                // A file that may be written is written in place.
                if (!save_config(config_context(t.z))) return 1;
                if (read_file("zek.CFG") != config_text(config_context(t.z))) return 2;
                if (t.screen() != "Save CFG data file : zek.CFG ") return 3;
                // No file to write, and a read-only file: nothing to save to.
                t.z.shell.program_path = "new";
                if (save_config(config_context(t.z)) || access("new.CFG", F_OK) == 0) return 4;
                t.z.shell.program_path = "ro";
                if (save_config(config_context(t.z)) || read_file("ro.CFG") != "ZEK old\n") return 5;
                return 0;
              }),
              ::testing::ExitedWithCode(0), "");
}

struct QuitCase {
  const char* keys;
  bool exits;
  CommandResult result;
  const char* screen;
};

TEST(Quit, Answers) {
  const QuitCase cases[] = {
      {"\r", true, CommandResult::none, "uit (ret to MS-DOS) [S:save CFG] =\r\n"},
      {"\x1b", false, CommandResult::none, "uit (ret to MS-DOS) [S:save CFG] =\r\n"},
      {"SAVE\r", false, CommandResult::bad, "uit (ret to MS-DOS) [S:save CFG] =SAVE\r\n"},
      {"s\r", true, CommandResult::none, "uit (ret to MS-DOS) [S:save CFG] =s\r\nSave CFG data file : zek.CFG  --- OK.\r\n"},
      {"S\r", true, CommandResult::none, "uit (ret to MS-DOS) [S:save CFG] =S\r\nSave CFG data file : zek.CFG  --- OK.\r\n"},
  };
  for (const QuitCase& c : cases) {
    TempCwd dir;
    ScriptZek t(c.keys);
    t.z.shell.program_path = "zek";
    bool exited = false;
    std::optional<CommandResult> r;
    try {
      r = run_command(t.z, 0);
    } catch (const ProgramExit& e) {
      exited = true;
      EXPECT_EQ(e.code, 0);
    }
    EXPECT_EQ(exited, c.exits) << c.keys;
    if (!c.exits) {
      EXPECT_EQ(r, c.result) << c.keys;
    }
    EXPECT_EQ(t.screen(), c.screen) << c.keys;
    bool saved = std::string(c.keys) == "s\r" || std::string(c.keys) == "S\r";
    EXPECT_EQ(access("zek.CFG", F_OK) == 0, saved) << c.keys;
  }
}

TEST(Quit, FailedSaveBreaksAndStays) {
  TempCwd dir;
  write_file("zek.CFG", "ZEK old\n");
  chmod("zek.CFG", 0444);
  ScriptZek t("S\r");
  t.z.shell.program_path = "zek";
  EXPECT_EQ(run_command(t.z, 0), CommandResult::stopped);
  EXPECT_EQ(t.screen(), "uit (ret to MS-DOS) [S:save CFG] =S\r\nSave CFG data file : zek.CFG  --- Error.\r\n");
}

}  // namespace
}  // namespace zek
