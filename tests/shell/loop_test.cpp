/*
 * Drives the command prompt and the start-up sequence through a scripted console and compares
 * screen text, the selected ROM type, stored settings and exit codes. A ScriptZek gets its keys in
 * advance; a test then runs command_step for one command, command_loop until the program ends, or
 * start_up for a command line, on the state in t.z. The program ends by throwing ProgramExit, so
 * the tests catch it and read its code. Tests of start_up enter a TempCwd first, because start-up
 * looks in the working directory for a configuration.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <string>
#include <utility>
#include <vector>

#include "platform/console/text.h"
#include "shell/menu.h"
#include "shell/environment.h"
#include "shell/startup.h"
#include "support/script_zek.h"
#include "support/temp_dir.h"

namespace zek {
namespace {

using test::ScriptZek;
using test::TempCwd;

struct KeyCase {
  std::string keys;
  std::string screen;  // after the prompt
  uint16_t type_after;
};

TEST(CommandLoop, KeyHandling) {
  const KeyCase cases[] = {
      {"H", "H\r\n????\r\n", 8},
      {"h", "H\r\n????\r\n", 8},
      {"~", "~\r\n????\r\n", 8},
      {" ", "\r\n", 9},
      {"\r", "\r\n", 8},
      {"\x1b", "\r\n", 8},
      {"\x7f", "\r\n", 8},
      {std::string(sj("漢")), "\r\n", 8},  // a double-byte key
      {std::string(sj("ｱ")), "\r\n", 8},   // half-width katakana
      {std::string("\x01"), "\r\n", 8},
  };
  for (const KeyCase& c : cases) {
    ScriptZek t(c.keys);
    command_step(t.z);
    EXPECT_EQ(t.screen(), "27256 (12.5v)=" + c.screen);
    EXPECT_EQ(t.z.rom.current_rom_type, c.type_after);
  }
}

// At the prompt, where in raw mode no signal key reaches the program, Ctrl-D
// ends it as the end of the input does and Ctrl-C as an interrupt does.
TEST(CommandLoop, CtrlDAndCtrlCAtThePromptEndTheProgram) {
  // Ctrl-C follows the shell convention of 128 plus the signal number: with SIGINT as 2, the code
  // is 130.
  const std::pair<const char*, int> cases[] = {{"\x04", 0}, {"\x03", 128 + SIGINT}};
  for (auto [key, code] : cases) {
    ScriptZek t(key);
    try {
      command_step(t.z);
      // Reached only when command_step returns instead of throwing. ADD_FAILURE, unlike FAIL, does
      // not leave the test, so the other key is still tried.
      ADD_FAILURE() << code;
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.code, code);
    }
    EXPECT_EQ(t.screen(), "27256 (12.5v)=\r\n");
  }
}

// From type 12 the first space goes to 13 and the second wraps to 0. Each prompt names the type
// held before its space is read: 27401 for 12, 27801 for 13.
TEST(CommandLoop, SpaceBarCyclesAndWraps) {
  ScriptZek t(std::string(14, ' '));
  t.z.rom.current_rom_type = 12;
  command_step(t.z);
  command_step(t.z);
  EXPECT_EQ(t.z.rom.current_rom_type, 0);
  EXPECT_EQ(t.screen(), "27401 (12.5v)=\r\n27801 (12.5v)=\r\n");
  command_step(t.z);
  // screen() hands over what was printed since its last call, so the two earlier prompts are gone
  // from this text.
  EXPECT_EQ(t.screen(), "2732(normal) (25v)=\r\n");
}

TEST(CommandLoop, LowerCaseQQuits) {
  ScriptZek t("q\r");
  try {
    command_step(t.z);
    FAIL() << "q did not end the program";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 0);
  }
  EXPECT_EQ(t.screen(), "27256 (12.5v)=Quit (ret to MS-DOS) [S:save CFG] =\r\n");
}

TEST(CommandLoop, EndOfInputEndsTheProgram) {
  ScriptZek t("");
  try {
    command_loop(t.z);
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 0);
  }
}

TEST(CommandLoop, SurvivesAnyBytes) {
  TempCwd dir;  // a stray Q then S may save a configuration here
  std::string keys;
  uint32_t seed = 12345;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 1103515245u + 12345u;
    // Bits 16 to 23 are taken because the low bits of a generator of this kind repeat after a
    // short period.
    char key = static_cast<char>(seed >> 16);
    // Ctrl-C and Ctrl-D at the prompt end the program: the bytes go on without them.
    keys += key == '\x03' || key == '\x04' ? '\x05' : key;
  }
  keys += std::string(500, 'x') + "\x81\xff\x00\x7f";
  ScriptZek t(keys);
  // The configuration's name is made from this path; with no directory in it, a save goes to
  // zek.CFG in the temporary directory.
  t.z.shell.program_path = "zek";
  try {
    command_loop(t.z);
  } catch (const ProgramExit& e) {
    // A clean end, or the end of the input inside a line, which the keys may cut.
    EXPECT_TRUE(e.code == 0 || e.code == exit_line_cut_off) << e.code;
  }
  EXPECT_LE(t.z.rom.current_rom_type, 13);
}

// Start-up up to the "  file:" line, in a directory without a configuration file.
struct StartCase {
  std::vector<std::string> args;
  bool error_line;
  const char* file_line;
  uint16_t type;
  int32_t offset;
};

// The positional arguments are file, offset and type. An offset is hexadecimal unless # makes it
// decimal, so #100 shows as 64. A refused value leaves the default in place and start-up goes on.
// The range of /T has to be checked before the number is narrowed: in 16 bits 70000 would become
// 4464 and pass. Arguments beyond the third cause the error line but do not undo the first three.
TEST(StartUp, CommandLine) {
  const StartCase cases[] = {
      {{}, false, "  file: offset:0 ROM:27256", 8, 0},
      {{"TEST.HEX", "0", "512"}, false, "  file:TEST.HEX offset:0 ROM:27512", 9, 0},
      {{"a.bin", "#100"}, false, "  file:a.bin offset:64 ROM:27256", 8, 0x64},
      {{"a.bin", "-100"}, false, "  file:a.bin offset:FFFFFF00 ROM:27256", 8, -0x100},
      {{"a.bin", "1G"}, true, "  file:a.bin offset:0 ROM:27256", 8, 0},
      {{"a.bin", "0", "999"}, true, "  file:a.bin offset:0 ROM:27256", 8, 0},
      {{"a", "1", "32", "x", "y"}, true, "  file:a offset:1 ROM:2732(quick)", 2, 1},
      {{"/t500", "/lpt2", "/e4", "/a0", "/P"}, false, "  file: offset:0 ROM:27256", 8, 0},
      {{"/T49"}, true, "  file: offset:0 ROM:27256", 8, 0},
      {{"/T50001"}, true, "  file: offset:0 ROM:27256", 8, 0},
      {{"/T70000"}, true, "  file: offset:0 ROM:27256", 8, 0},
      {{"/A5"}, true, "  file: offset:0 ROM:27256", 8, 0},
      {{"/LPT0"}, true, "  file: offset:0 ROM:27256", 8, 0},
      {{"/LPT4"}, true, "  file: offset:0 ROM:27256", 8, 0},
      {{"/X", "/E-1"}, true, "  file: offset:0 ROM:27256", 8, 0},  // one error line for both
  };
  for (const StartCase& c : cases) {
    TempCwd dir;
    ScriptZek t;
    std::vector<std::string> args{dir.path() + "/bin/zek"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The flags run parallel to args, argument 0 included, and tell which arguments could be
    // converted for the console; here each one could.
    start_up(t.z, Environment{}, args, std::vector<bool>(args.size(), true));
    std::string expected = "* 2732～278001 ROM writer     (2002-08-21)\r\n";
    if (c.error_line) expected += "Err:起動ｵﾌﾟｼｮﾝが間違っています｡\r\n";
    expected += std::string(c.file_line) + "\r\n";
    std::string screen = t.screen();
    EXPECT_EQ(screen.substr(0, expected.size()), expected) << c.file_line;
    // Finding the next line exactly where the expected text ends proves that nothing, such as a
    // second error line, stands between them.
    EXPECT_EQ(screen.find("  Memory size", expected.size()), expected.size()) << screen;
    EXPECT_EQ(t.z.rom.current_rom_type, c.type);
    EXPECT_EQ(t.z.shell.load_offset, c.offset);
  }
}

// Arguments act in order, and /T and /A write to the type selected at that moment. After "512"
// that is type 9; before it, it is still the default type 8, and type 9 keeps its 1000.
TEST(StartUp, SwitchesChangeTheTypeCurrentWhenReached) {
  TempCwd dir;
  {
    ScriptZek t;
    std::vector<std::string> args{"zek", "TEST.HEX", "0", "512", "/T500", "/A3"};
    start_up(t.z, Environment{}, args, std::vector<bool>(args.size(), true));
    EXPECT_EQ(t.z.rom.rom_types[9].tpw, 500);
    EXPECT_EQ(t.z.rom.rom_types[9].add, 3);
    EXPECT_EQ(t.z.rom.rom_types[8].tpw, 1000);
  }
  {
    ScriptZek t;
    std::vector<std::string> args{"zek", "/T500", "TEST.HEX", "0", "512"};
    start_up(t.z, Environment{}, args, std::vector<bool>(args.size(), true));
    EXPECT_EQ(t.z.rom.rom_types[8].tpw, 500);
    EXPECT_EQ(t.z.rom.rom_types[9].tpw, 1000);
    EXPECT_EQ(t.z.rom.current_rom_type, 9);
  }
  {
    ScriptZek t;
    std::vector<std::string> args{"zek", "/t500", "/lpt3", "/e4", "/p"};
    start_up(t.z, Environment{}, args, std::vector<bool>(args.size(), true));
    EXPECT_EQ(t.z.rom.rom_types[8].tpw, 500);
    EXPECT_EQ(t.z.board.lpt_index, 2);
    EXPECT_EQ(t.z.shell.ems_units, 4);
    // The card was chosen (its port line), though the board sits on LPT1 and so does not answer there.
    EXPECT_NE(t.screen().find("  Home made I/O   Port address : data:01D0 status:01D0 ctrl:01D2\r\n"), std::string::npos);
  }
}

// Help wins over what stands before it: the bad /T70000 prints no error, and the configuration,
// which would select type 2, leaves the type at 8.
TEST(StartUp, UsageComesBeforeTheConfiguration) {
  for (const char* help : {"/?", "/?x"}) {
    TempCwd dir;
    test::write_file("zek.CFG", "ZEK x\nROM 2\n");
    ScriptZek t;
    std::vector<std::string> args{"zek", "a.bin", "/T70000", help};
    try {
      start_up(t.z, Environment{}, args, std::vector<bool>(args.size(), true));
      FAIL() << "no exit";
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.code, 1);
    }
    std::string screen = t.screen();
    EXPECT_EQ(screen.rfind("* 2732～278001 ROM writer     (2002-08-21)\r\n\r\n起動ｵﾌﾟｼｮﾝ\r\n", 0), 0u) << screen;
    EXPECT_NE(screen.find("  9:｢/P｣ 自家製I/Oﾎﾟｰﾄを使って制御\r\n"), std::string::npos);
    EXPECT_EQ(screen.find("Read CFG"), std::string::npos);
    EXPECT_EQ(screen.find("Err:"), std::string::npos);
    EXPECT_EQ(t.z.rom.current_rom_type, 8);
  }
}

// The configuration selects type 2 and gives it 700 and an add of 2. /T900 is applied afterwards
// to that same type and replaces the 700 alone.
TEST(StartUp, ConfigurationThenArguments) {
  TempCwd dir;
  test::write_file("zek.CFG", "ZEK x\nROM 2\n32 700 2\n");
  ScriptZek t;
  std::vector<std::string> args{"zek", "/T900"};
  start_up(t.z, Environment{}, args, std::vector<bool>(args.size(), true));
  const std::string expected =
      "* 2732～278001 ROM writer     (2002-08-21)\r\n"
      "  Read CFG data file : zek.CFG  --- OK.\r\n"
      "  file: offset:0 ROM:2732(quick)\r\n";
  EXPECT_EQ(t.screen().substr(0, expected.size()), expected);
  EXPECT_EQ(t.z.rom.rom_types[2].tpw, 900);
  EXPECT_EQ(t.z.rom.rom_types[2].add, 2);
}

// Switches and absolute paths share the leading slash. Of the two arguments that have one, the
// first names an existing file and becomes the file name.
TEST(StartUp, AbsolutePathOfAFileIsPositional) {
  TempCwd dir;
  test::write_file("T.BIN", "x");
  ScriptZek t;
  std::vector<std::string> args{"zek", dir.path() + "/T.BIN", "/nofile"};
  start_up(t.z, Environment{}, args, std::vector<bool>(args.size(), true));
  EXPECT_EQ(t.z.shell.file_name, dir.path() + "/T.BIN");
  EXPECT_NE(t.screen().find("Err:起動ｵﾌﾟｼｮﾝ"), std::string::npos);  // /nofile is a switch, and no known one
}

// A refused positional argument still uses up its place: after an overlong name, "100" is still
// the offset and "512" the type. A refused switch has no place, so the name after it is still the
// first positional.
TEST(StartUp, RefusedArgumentKeepsItsPlace) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<bool> usable;  // after argument 0
    const char* file_line;
  };
  const std::string longest(file_name_max, 'n');
  const Case cases[] = {
      {"a name longer than a file name holds", {longest + "x", "100", "512"}, {true, true, true},
       "  file: offset:100 ROM:27512"},
      {"an offset that cannot be converted", {"a.bin", "\xff", "512"}, {true, false, true},
       "  file:a.bin offset:0 ROM:27512"},
      {"a switch that cannot be converted is no positional", {"/\xff", "a.bin", "100"}, {false, true, true},
       "  file:a.bin offset:100 ROM:27256"},
  };
  for (const Case& c : cases) {
    TempCwd dir;
    ScriptZek t;
    std::vector<std::string> args{"zek"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<bool> usable{true};
    usable.insert(usable.end(), c.usable.begin(), c.usable.end());
    start_up(t.z, Environment{}, args, usable);
    const std::string expected = std::string("* 2732～278001 ROM writer     (2002-08-21)\r\n") +
                                 "Err:起動ｵﾌﾟｼｮﾝが間違っています｡\r\n" + c.file_line + "\r\n";
    std::string screen = t.screen();
    EXPECT_EQ(screen.substr(0, expected.size()), expected) << c.name;
  }
  // The longest name a file name holds is taken whole.
  TempCwd dir;
  ScriptZek t;
  std::vector<std::string> args{"zek", longest};
  start_up(t.z, Environment{}, args, {true, true});
  EXPECT_EQ(t.z.shell.file_name, longest);
  // Only the option error is excluded: no file of this name exists, so loading it may print a
  // message of its own.
  EXPECT_EQ(t.screen().find("Err:起動"), std::string::npos);
}

struct EndingCase {
  const char* name;
  KeySource source;
  std::string keys;
  int code;
};

// In a script one failure decides the final status: it stays 2 even when good commands and a quit
// follow, as X999 before X512 shows. At the keyboard such mistakes do not count.
TEST(CommandLoop, ExitStatusOfAScript) {
  const EndingCase cases[] = {
      {"a script of good commands ends at its end", KeySource::script, "\r\rX512\r", 0},
      {"a space selects no type in a script", KeySource::script, " X512\rQ\r", 2},
      {"a script of good commands quits", KeySource::script, "X512\rQ\r", 0},
      {"a key of no command", KeySource::script, "H", 2},
      {"a rejected line, then good commands and quit", KeySource::script, "X999\rX512\rQ\r", 2},
      {"a failed save, then quit", KeySource::script, "QS\rQ\r", 2},
      {"at the keyboard the same keys end with 0", KeySource::keyboard, "H X999\rQS\rQ\r", 0},
  };
  for (const EndingCase& c : cases) {
    TempCwd dir;
    test::write_file("zek.CFG", "ZEK old\n");
    chmod("zek.CFG", 0444);  // so that a save fails
    ScriptZek t(c.keys);
    t.dev.set_key_source(c.source);
    t.z.shell.program_path = "zek";
    // No case expects -1, so a command_loop that returned without ProgramExit would fail the
    // comparison.
    int code = -1;
    try {
      command_loop(t.z);
    } catch (const ProgramExit& e) {
      code = e.code;
    }
    EXPECT_EQ(code, c.code) << c.name;
  }
}

// A file argument with no CP932 form is opened as given, and shown with
// "?" for what the console cannot show; an offset or type argument with
// none is refused.
TEST(StartUp, AFileArgumentOutsideCp932IsOpenedAsGiven) {
  TempCwd dir;
  // The two files differ in length, so the range printed after loading tells which one was opened.
  test::write_file("\xff\xfe.bin", std::string(16, '\x5a'));
  // The literal is split because a hexadecimal escape takes as many digits as follow, and the e of
  // "es" is one.
  test::write_file("donn\xc3\xa9""es.bin", std::string(32, '\x5a'));
  struct Case {
    std::string name;
    // The two bytes of a valid UTF-8 character give one "?", while \xff and \xfe, which are not
    // UTF-8, give one each.
    std::string shown;
    std::string range;
  };
  const Case cases[] = {
      {"\xff\xfe.bin", "??.bin", "000000-00000F (16 bytes)"},
      {"donn\xc3\xa9""es.bin", "donn?es.bin", "000000-00001F (32 bytes)"},
  };
  for (const Case& c : cases) {
    ScriptZek t;
    start_up(t.z, Environment{}, {"zek", c.name}, {true, false});
    EXPECT_EQ(t.z.shell.file_name, c.shown);
    const std::string screen = t.screen();
    EXPECT_EQ(screen.find("Err:"), std::string::npos) << screen;
    EXPECT_NE(screen.find("file:" + c.shown + " "), std::string::npos) << screen;
    EXPECT_NE(screen.find(c.range), std::string::npos) << screen;
  }
  ScriptZek t;
  t.dev.set_key_source(KeySource::keyboard);
  // The same false flag on the offset argument leads to the option error.
  start_up(t.z, Environment{}, {"zek", "img.bin", "\xff"}, {true, true, false});
  EXPECT_NE(t.screen().find("Err:起動ｵﾌﾟｼｮﾝ"), std::string::npos);
}

}  // namespace
}  // namespace zek
