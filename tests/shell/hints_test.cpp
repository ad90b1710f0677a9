// The hint lines: one English line after a "????" that says why, after V,
// C and Z how many bytes failed, and on a board that failed its check what
// to do. They are shown only when asked for, and never change the system's
// own lines.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "board/host.h"
#include "platform/dos/exit.h"
#include "shell/buffer_zek.h"
#include "platform/lang/language.h"
#include "platform/machine/machine_failure.h"
#include "shell/dialogue_report.h"
#include "shell/environment.h"
#include "shell/menu.h"
#include "shell/startup.h"
#include "support/temp_dir.h"

namespace zek {
namespace {

// A 896 KB buffer and the simulated board found on LPT1, a 27256 in its socket.
struct HintZek : test::BufferZek {
  explicit HintZek(bool hints = true) {
    pc.violation_log().to_stderr = false;
    z.board.host_kind = detect_host(z.board);
    select_port(z.board);
    z.board.strobe_loops = 2;
    z.con.hints = hints;
  }
  // The keys' screens, one command after another.
  std::string run_all(const std::vector<std::string>& keys) {
    std::string shown;
    for (const std::string& k : keys) {
      dev.add_keys(k);
      command_step(z);
      shown += screen();
    }
    return shown;
  }
};

struct HintCase {
  std::vector<std::string> keys;
  std::string hint;  // the last lines shown
};

TEST(Hints, EachSaysWhyOrWhatWasFound) {
  const HintCase cases[] = {
      {{"X27256\r"}, "hint: X takes the short name: 256 for the 27256"},
      {{"Xfoo\r"}, "hint: X takes one of the short names N32 N32A 32 32A 64 64A 128 128A 256 512 101 201 401 801"},
      {{"Y0,FFFF\r"}, "hint: 0,FFFF leaves the 27256's block 0-7FFF"},
      {{"X801\r", "Y0\r"}, "hint: the buffer ends at DFFFF, the range at FFFFF: start zek with /E2"},
      {{"V10,5\r"}, "hint: the end 5 lies below the start 10"},
      {{"W0/E\r"}, "hint: the suffix names no split: /0 /1 (16-bit) or /A /B /C /D (32-bit)"},
      {{"T10\r"}, "hint: the pulse width in us is 50 to 50000 (decimal), not 10"},
      {{"A9\r"}, "hint: the additional-pulse multiple is 0 to 4 (decimal), not 9"},
      {{"T#100\r"}, "hint: the pulse width in us is 50 to 50000, typed in decimal without #: 100"},
      {{"T1F4\r"}, "hint: the pulse width in us is 50 to 50000, typed in decimal, not \"1F4\""},
      {{"A#2\r"}, "hint: \"#2\" was read as 0: the additional-pulse multiple is typed in decimal, without #"},
      // Traps the result line does not show.
      {{"Y\r"},
       "hint: CRC32 ff000000, SHA-1 85e53271e14006f0265921d02d4d736cdc580b0b of the 1 byte read\r\n"
       "hint: 000000,000000 is one byte: Y0, V0 and W0 cover the whole chip"},
      {{"F0,0,0\r", "W\r"}, "hint: 000000,000000 is one byte: Y0, V0 and W0 cover the whole chip"},
      {{"Ptrap.bin 0,F/0\r"}, "hint: P saves the whole range; the suffix is read by Y, V and W"},
      {{"X5\x03" "12\r"}, "hint: ESC cancels the line; Ctrl-C at the prompt ends zek"},
      {{"H"}, "hint: H is no command: ? lists them"},
      {{"M1,2\r"}, "hint: M takes a1,a2,a3, a1 not above a2 (in the buffer 0-DFFFF)"},
      {{"D12G\r"}, "hint: \"12G\" is not hexadecimal numbers (# before a decimal one), separated by commas"},
      // After the count of V and Z, the doctor's line.
      {{"F0,3,0\r", "V0,F\r"},
       "hint: 4 bytes differ, the first at 000000, the last at 000003\r\n"
       "hint: every byte read FF, the file's bytes not: the chip is blank (Z checks it)\r\n"
       "hint: every byte read FF: no chip, no Vcc (socket pin 30), OE (socket pin 24), CE/PGM (socket pin 22) or Vpp "
       "(socket pin 3) not reaching the chip, or not a 27256"},
      // After the help, the command that draws the type's socket.
      {{"?"}, "hint: zek types 256 draws the 27256 in the socket, each pin named"},
      {{"F0,0,0\r", "W0,0\r", "Z\r"},
       "hint: 1 byte is not blank, the first at 000000, the last at 000000\r\n"
       "hint: 1 byte holds programmed bits: the chip is not erased; erase it longer"},
      {{"F0,1,0\r", "C0,F,100\r"}, "hint: 2 of 16 bytes differ"},
  };
  for (const HintCase& c : cases) {
    test::TempCwd dir;  // where P saves
    HintZek t;
    std::string shown = t.run_all(c.keys);
    ASSERT_TRUE(shown.ends_with("\r\n")) << shown;
    EXPECT_TRUE(shown.ends_with("\n" + c.hint + "\r\n")) << c.keys.back() << "\n" << shown;
    // Without hints the same keys show the same lines, but for the hint.
    HintZek quiet(false);
    std::string plain = quiet.run_all(c.keys);
    EXPECT_EQ(plain.find("hint:"), std::string::npos) << plain;
    EXPECT_EQ(shown.substr(0, shown.size() - c.hint.size() - 2), plain) << c.keys.back();
  }
}

// After a Y that read the chip: the checksums of the ROM bytes read, in
// ROM order; a split read's lane alone. Bytes 00..0F here.
TEST(Hints, AReadGivesTheChecksumsOfTheRomBytes) {
  const std::string hint = "hint: CRC32 cecee288, SHA-1 56178b86a57fac22899a9964185c2cc96e7da589 of the 16 bytes read\r\n";
  for (const char* keys : {"Y0,F\r", "Y0,1F/1\r", "Y0,3F/B\r"}) {
    HintZek t;
    std::span<uint8_t> cells = t.pc.eprom()->cells();
    for (uint8_t a = 0; a < 16; ++a) cells[a] = a;
    const std::string shown = t.run(keys);
    EXPECT_TRUE(shown.ends_with("# OK.\a\r\n" + hint)) << keys << "\n" << shown;
    HintZek quiet(false);
    std::span<uint8_t> quiet_cells = quiet.pc.eprom()->cells();
    for (uint8_t a = 0; a < 16; ++a) quiet_cells[a] = a;
    EXPECT_EQ(quiet.run(keys), shown.substr(0, shown.size() - hint.size())) << keys;
  }
  // A read of the whole ROM adds the image's shape: a 2764's 8 KB four times.
  HintZek whole;
  std::span<uint8_t> cells = whole.pc.eprom()->cells();
  for (uint32_t a = 0; a < cells.size(); ++a) cells[a] = static_cast<uint8_t>((a & 0x1FFF) * 7 + (a >> 8 & 0x1F));
  EXPECT_TRUE(whole.run("Y0,7FFF\r").ends_with(
      " of the 32768 bytes read\r\nhint: the image repeats every 8 KB (2000 bytes): a 2764 in the socket, or A13 "
      "(socket pin 28, pin 26 of the 27256) held or open\r\n"));
  HintZek blank;
  EXPECT_TRUE(blank.run("Y0,FFFF/0\r").ends_with(
      " of the 32768 bytes read\r\nhint: every byte read FF: no chip, no Vcc (socket pin 30), OE (socket pin 24), "
      "CE/PGM (socket pin 22) or Vpp (socket pin 3) not reaching the chip, or not a 27256; or a blank chip\r\n"));
  HintZek one;
  EXPECT_TRUE(one.run("Y7FFF,7FFF\r").ends_with(
      "hint: CRC32 ff000000, SHA-1 85e53271e14006f0265921d02d4d736cdc580b0b of the 1 byte read\r\n"));
  // A read that stopped short or failed gives none.
  HintZek t;
  t.z.board.host_kind = HostKind::unknown;
  EXPECT_EQ(t.run("Y0,F\r").find("CRC32"), std::string::npos);
}

// The slashes of a path, after blanks or not, are no suffix of P.
TEST(Hints, APathIsNoSuffixOfP) {
  for (const char* keys : {"P sub/trap.bin 0,F\r", "Psub/trap.bin 0,F\r", " ,sub/trap.bin,0,F\r"}) {
    test::TempCwd dir;
    HintZek t;
    EXPECT_EQ(t.run(std::string(keys[0] == 'P' ? "" : "P") + keys).find("suffix"), std::string::npos) << keys;
  }
}

TEST(Hints, ARomCommandOnABoardThatFailedItsCheck) {
  HintZek t;
  t.z.board.host_kind = HostKind::unknown;  // as the check leaves a board that does not answer
  EXPECT_TRUE(t.run("Y0,F\r").ends_with(
      "# NG. ????\a\r\nhint: no board answered the check at start-up; check it and start zek again\r\n"));
}


// A script that stops says on standard error where: the line of the failing
// command's key (CR, LF and CR LF each end one), the command as typed, and
// that -k runs on; input that ends inside a line says that line was not run.
TEST(Hints, AScriptSaysWhereItStopped) {
  struct Case {
    std::string keys;
    std::string error;
  };
  const Case cases[] = {
      {"X512\rH\rQ\r", "zek: stopped at line 2, H, its first failure; the lines after it were not run\n  (-k runs on)\n"},
      {"X256\r\nF0,F,0\n\r\nY0,FFFF\rQ\r",
       "zek: stopped at line 4, Y0,FFFF, its first failure; the lines after it were not\n  run (-k runs on)\n"},
      {"\r\rRnofile.bin\rQ\r",
       "zek: stopped at line 3, Rnofile.bin, its first failure; the lines after it were\n  not run (-k runs on)\n"},
      {"X512\rF0,F", "zek: the input ended inside line 2, F0,F: that line was not run\n"},
      {"X512\rQ\r", ""},
  };
  for (const Case& c : cases) {
    HintZek t;
    t.dev.add_keys(c.keys);
    t.dev.set_key_source(KeySource::script);
    ::testing::internal::CaptureStderr();
    try {
      command_loop(t.z);
    } catch (const ProgramExit&) {
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.error) << c.keys;
  }
}


// A start-up argument that is refused is named after the error line, with why.
TEST(Hints, ARefusedStartUpArgumentIsNamed) {
  struct Case {
    std::vector<std::string> args;
    KeySource source;
    std::string hints;  // the lines after the error line
  };
  const Case cases[] = {
      {{"img.bin", "0", "27256"}, KeySource::script, "hint: the type 27256 is given by its short name: 256\r\n"},
      {{"img.bin", "0", "999"}, KeySource::keyboard,
       "hint: the type 999 is none of the short names N32 N32A 32 32A 64 64A 128 128A 256 512 101 201 401 801; "
       "the type stays 27256\r\n"},
      {{"img.bin", "0x100"}, KeySource::script, "hint: the offset 0x100 is hexadecimal without 0x: 100\r\n"},
      {{"img.bin", "12G"}, KeySource::script,
       "hint: the offset 12G is not a hexadecimal number (# before a decimal one)\r\n"},
      {{"/T10"}, KeySource::script, "hint: the switch /T10 takes /T50 to /T50000, the pulse width in us in decimal\r\n"},
      {{"/A5", "/LPT4"}, KeySource::script,
       "hint: the switch /A5 takes /A0 to /A4, the additional-pulse multiple in decimal\r\n"
       "hint: the switch /LPT4 takes /LPT1 to /LPT3, the printer port\r\n"},
      {{"/E99999"}, KeySource::script, "hint: the switch /E99999 takes /E0 to /E16383, the EMS memory in units of 64 KB\r\n"},
      {{"/Q"}, KeySource::script, "hint: /Q is no switch: /En /LPTn /Tn /An /P\r\n"},
      {{"img.bin", "0", "256", "x"}, KeySource::script,
       "hint: the argument x is one too many: zek takes a file, an offset and a type\r\n"},
  };
  for (const Case& c : cases) {
    test::TempCwd dir;
    HintZek t;
    t.dev.set_key_source(c.source);
    std::vector<std::string> args{"zek"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    try {
      start_up(t.z, Environment{}, args, std::vector<bool>(args.size(), true));
    } catch (const ProgramExit&) {
    }
    const std::string shown = t.screen();
    const std::string error = "Err:起動ｵﾌﾟｼｮﾝが間違っています｡\r\n";
    EXPECT_NE(shown.find(error + c.hints + "  file:"), std::string::npos) << c.args.back() << "\n" << shown;
  }
}


// In English the lines zek adds wrap at blanks to the output's width,
// continued under the text after "hint: " (an error line, under its text and
// two more); put back together they are the text as it was, and a word is
// never broken. With the system's texts they stay whole, as they were.
TEST(Hints, LongLinesWrapToTheWidth) {
  const std::string claimed =
      "Err:/dev/parport0: the port cannot be claimed (Device or resource busy). Another driver holds it: "
      "unload the printer driver (sudo rmmod lp) and try again";
  struct Case {
    const char* name;
    std::function<std::string(HintZek&)> show;  // the screen it leaves
    std::string text;  // the line as one
    size_t indent;
  };
  const Case cases[] = {
      {"no board", [](HintZek& t) {
         t.z.board_report.checked(1, false);
         return t.screen();
       },
       "hint: check the cable, the board's supply and the port; ZEK_MACHINE=parport zek /? lists the ports Linux knows",
       6},
      {"X's names", [](HintZek& t) { return t.run("Xfoo\r"); },
       "hint: X takes one of the short names N32 N32A 32 32A 64 64A 128 128A 256 512 101 201 401 801", 6},
      {"the doctor", [](HintZek& t) { return t.run_all({"F0,F,0\r", "V0,F\r"}); },
       "hint: every byte read FF: no chip, no Vcc (socket pin 30), OE (socket pin 24), CE/PGM (socket pin 22) or Vpp "
       "(socket pin 3) not reaching the chip, or not a 27256", 6},
      {"a port error", [&](HintZek& t) {
         show_machine_failure(t.z.con, MachineFailure{{claimed}});
         return t.screen();
       }, claimed, 2},
  };
  struct InEnglish {
    InEnglish() { set_language(Language::english); }
    ~InEnglish() { set_language(Language::japanese); }
  };
  for (const Case& c : cases) {
    {
      HintZek t;  // the system's texts
      t.dev.take_output();
      const std::string shown = c.show(t);
      EXPECT_NE(shown.find(c.text + "\r\n"), std::string::npos) << c.name << "\n" << shown;
    }
    InEnglish english;
    for (size_t width : {size_t{80}, size_t{40}}) {
      HintZek t;
      t.dev.set_columns(width);
      t.dev.take_output();
      const std::string shown = c.show(t);
      // The text's lines: from its first word to the first line after it that is not a continuation.
      const size_t at = shown.find(c.text.substr(0, 30));
      ASSERT_NE(at, std::string::npos) << c.name << "\n" << shown;
      std::string joined;
      std::istringstream in(shown.substr(at));
      bool first = true;
      for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!first && line.rfind(std::string(c.indent, ' '), 0) != 0) break;
        EXPECT_LE(line.size(), width) << c.name << " at " << width << ": " << line;
        joined += first ? line : " " + line.substr(c.indent);
        first = false;
      }
      EXPECT_EQ(joined, c.text) << c.name << " at " << width;
    }
  }
}

}  // namespace
}  // namespace zek
