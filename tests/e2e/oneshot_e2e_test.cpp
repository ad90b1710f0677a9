// One-shot commands on the built program: one operation from the command
// line, its summary line, its exit status and what the chip holds after.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/pty_session.h"
#include "support/temp_dir.h"

extern char** environ;

namespace zek::test {
namespace {

// 16 bytes, 00 to 0F, at 0.
const std::string a_hex = ":10000000000102030405060708090A0B0C0D0E0F78\n:00000001FF\n";
const std::string a_bytes("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f", 16);

struct Shot {
  int code = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs the program in dir, in English, with `in` on standard input and its
// standard output and error kept apart.
Shot zek(const TempCwd& dir, const std::vector<std::string>& args, std::vector<std::string> env = {},
         const std::string& in = "") {
  const std::string base = dir.path() + "/.shot";
  write_file(base + ".in", in);
  env.insert(env.begin(), "ZEK_LANG=en");
  const std::string binary = zek_binary();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    const std::string streams[] = {base + ".in", base + ".out", base + ".err"};
    for (int fd = 0; fd < 3; ++fd) {
      const int opened = fd == 0 ? open(streams[fd].c_str(), O_RDONLY) : open(streams[fd].c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (opened < 0 || (opened != fd && dup2(opened, fd) < 0)) _exit(127);
      if (opened != fd) close(opened);
    }
    std::vector<std::string> names;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string var = *e;
      if (var.starts_with("ZEK_") || var.starts_with("LANG") || var.starts_with("LC_"))
        names.push_back(var.substr(0, var.find('=')));
    }
    for (const std::string& name : names) unsetenv(name.c_str());
    for (const std::string& var : env) putenv(const_cast<char*>(var.c_str()));
    std::vector<char*> argv = {const_cast<char*>(binary.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Shot s;
  s.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  s.out = read_file(base + ".out");
  s.err = read_file(base + ".err");
  return s;
}

std::vector<std::string> trace_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::string text = read_file(path);
  for (size_t at = 0; at + 2 < text.size(); at += 3) lines.push_back(text.substr(at, 2));
  return lines;
}

TEST(OneShot, WriteVerifyReadAndBlankOnOneChip) {
  TempCwd dir;
  write_file("a.hex", a_hex);
  const std::string image = "ZEK_SIM=image=chip.bin";
  Shot blank = zek(dir, {"blank", "-t", "256"}, {image});
  EXPECT_EQ(blank.code, 0) << blank.out;
  EXPECT_EQ(blank.out, "blank 27256: ROM 00000-07FFF: 32768 bytes: OK\n");
  Shot w = zek(dir, {"write", "-t", "256", "a.hex"}, {image});
  EXPECT_EQ(w.code, 0) << w.err;
  EXPECT_TRUE(w.out.starts_with("write 27256 a.hex: file 000000-00000F to ROM 00000-0000F: 16 bytes, pulse 1000 us x1, max "))
      << w.out;
  EXPECT_TRUE(w.out.ends_with(" of 10 pulses: OK\n")) << w.out;
  EXPECT_EQ(read_file(dir.path() + "/chip.bin").substr(0, 16), a_bytes);
  EXPECT_EQ(zek(dir, {"verify", "-t", "27256", "a.hex"}, {image}).out,
            "verify 27256 a.hex: file 000000-00000F to ROM 00000-0000F: 16 bytes: OK\n"
            "CRC32 cecee288, SHA-1 56178b86a57fac22899a9964185c2cc96e7da589, sum 0078\n");
  Shot r = zek(dir, {"read", "-t", "256", "b.bin"}, {image});
  EXPECT_TRUE(r.out.starts_with("read 27256 b.bin: ROM 00000-07FFF to file 000000-007FFF: 32768 bytes: OK\nCRC32 "))
      << r.out;
  EXPECT_EQ(read_file(dir.path() + "/b.bin"), read_file(dir.path() + "/chip.bin"));
  Shot programmed = zek(dir, {"blank", "-t", "256"}, {image});
  EXPECT_EQ(programmed.code, 2);
  EXPECT_TRUE(programmed.out.starts_with("000000 => 00\n000001 => 01\n")) << programmed.out;
  EXPECT_TRUE(programmed.out.ends_with("blank 27256: ROM 00000-07FFF: 32768 bytes: NG at 000000\n")) << programmed.out;
  EXPECT_NE(programmed.err.find("hint: 16 bytes are not blank"), std::string::npos) << programmed.err;
  // A byte the chip cannot take without an erase: refused before any pulse.
  write_file("ff.hex", ":01000500FFFB\n:00000001FF\n");
  Shot refused = zek(dir, {"write", "-t", "256", "ff.hex"}, {image, "ZEK_TRACE=trace.txt"});
  EXPECT_EQ(refused.code, 2);
  EXPECT_EQ(refused.out,
            "000005:FF => 05\n"
            "write 27256 ff.hex: file 000005-000005 to ROM 00005-00005: 1 byte, pulse 1000 us x1: "
            "NG (needs an erase) at 000005\n");
  EXPECT_EQ(refused.err,
            "hint: a byte wants a 1 where the chip holds 0: not erased (Z counts them); erase\n"
            "      it longer\n");
  std::vector<std::string> sent = trace_lines(dir.path() + "/trace.txt");
  EXPECT_FALSE(sent.empty());
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "83"), 0);  // Vpp never switched on
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "97"), 0);  // and no programming pulse
}

// A failure comes with the bench doctor's reading of it.
TEST(OneShot, AFailureComesWithTheDoctorsLine) {
  TempCwd dir;
  write_file("a.hex", a_hex);
  ASSERT_EQ(zek(dir, {"write", "-t", "256", "a.hex"}, {"ZEK_SIM=image=chip.bin"}).code, 0);
  Shot v = zek(dir, {"verify", "-t", "256", "a.hex"}, {"ZEK_SIM=image=chip.bin,pin=17:low"});
  EXPECT_EQ(v.code, 2);
  EXPECT_NE(v.err.find("hint: D3 (socket pin 17, pin 15 of the 27256) reads 0"), std::string::npos) << v.err;
  EXPECT_NE(v.out.find("verify 27256 a.hex: file 000000-00000F to ROM 00000-0000F: 16 bytes: NG at 000008\n"),
            std::string::npos)
      << v.out;
}

TEST(OneShot, TwoReadsOfOneLaneEachBuildA16BitImage) {
  TempCwd dir;
  write_file("even.bin", std::string(0x8000, 'E'));
  write_file("odd.bin", std::string(0x8000, 'O'));
  EXPECT_EQ(zek(dir, {"read", "-t", "256", "--split", "0", "out.bin"}, {"ZEK_SIM=image=even.bin"}).code, 0);
  EXPECT_EQ(zek(dir, {"read", "-t", "256", "--split", "1", "out.bin"}, {"ZEK_SIM=image=odd.bin"}).code, 0);
  std::string interleaved;
  for (int i = 0; i < 0x8000; ++i) interleaved += "EO";
  EXPECT_EQ(read_file(dir.path() + "/out.bin"), interleaved);
  // And the lanes written back from it, each to its chip.
  write_file("even.bin", std::string(0x8000, '\xFF'));
  EXPECT_EQ(zek(dir, {"write", "-t", "256", "--split", "0", "out.bin"}, {"ZEK_SIM=image=even.bin"}).code, 0);
  EXPECT_EQ(read_file(dir.path() + "/even.bin"), std::string(0x8000, 'E'));
}

TEST(OneShot, AChipLargerThanTheMainBlockNeedsNoSwitch) {
  TempCwd dir;
  write_file("top.bin", std::string(0x100, '\x42'));
  Shot s = zek(dir, {"write", "-t", "801", "--offset", "F0000", "top.bin"}, {"ZEK_SIM=chip=27801,image=chip.bin"});
  EXPECT_EQ(s.code, 0) << s.out;
  EXPECT_EQ(read_file(dir.path() + "/chip.bin").substr(0xF0000, 0x100), std::string(0x100, '\x42'));
}

TEST(OneShot, BadInputEndsWithOneAndSendsNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string said;  // on standard error, which the pty shows
  };
  const Case cases[] = {
      {{"write", "-t", "27C256", "a.hex"}, "zek write: no ROM type 27C256 (zek types lists them)"},
      {{"write", "a.hex"}, "zek write: -t TYPE is needed"},
      {{"verify", "-t", "256", "missing.hex"}, "zek verify: missing.hex: cannot be read: No such file or directory"},
      {{"verify", "-t", "256", "."}, "zek verify: .: not a regular file"},
      {{"write", "-t", "256", "bad.hex"}, "zek write: bad.hex: Err:Sum check err. (000010)"},
      // A read of one lane keeps the others of OUT, which must load.
      {{"read", "-t", "256", "--split", "0", "bad.hex"}, "zek read: bad.hex exists but does not load: Err:Sum check err. (000010)"},
      {{"write", "-t", "256", "--bogus", "a.hex"}, "zek write: unknown option --bogus"},
      {{"write", "-t", "256", "--split", "2", "a.hex"}, "zek write: --split takes 0 or 1"},
      {{"write", "-t", "32", "big.bin"}, "zek write: the file's data 000000-001FFF does not fit the 2732(quick)"},
      {{"blank", "-t", "256", "x.bin"}, "zek blank: takes no file"},
      {{"blank", "-t", "256", "--offset", "10"}, "zek blank: blank takes no --offset\r\nusage: zek blank -t TYPE"},
      {{"burn", "-t", "256", "x"}, "zek: unknown command burn (see zek --help)"},
      // What the output needs, before the chip is read.
      {{"read", "-t", "801", "o.s19"}, "zek read: o.s19: the 27801's addresses up to 0FFFFF do not fit"},
      {{"read", "-t", "256", "nodir/out.bin"}, "zek read: nodir: no folder for nodir/out.bin: No such file or directory"},
      // A file's data across the chip's block, or none of it in the lane.
      {{"write", "-t", "256", "--offset", "7FF8", "a.hex"}, "zek write: the file's data 007FF8-008007 does not fit"},
      {{"write", "-t", "256", "--split", "0", "odd.hex"}, "zek write: odd.hex: no byte of the file is in lane 0"},
      {{"write", "-t", "256", "--port", "/dev/parport0", "a.hex"}, "is for ZEK_MACHINE=parport"},
      {{"read", "-t", "256", "-"}, "zek read: -: standard output is a terminal"},
  };
  for (const Case& c : cases) {
    TempCwd dir;
    write_file("a.hex", a_hex);
    write_file("big.bin", std::string(0x2000, '\0'));
    write_file("bad.hex", ":10000000000102030405060708090A0B0C0D0E0F77\n:00000001FF\n");  // its sum one short
    write_file("odd.hex", ":0100010055A9\n:0100030055A7\n:00000001FF\n");                         // 55 at 1 and 3
    PtySession s(dir.path(), c.args, {"ZEK_LANG=en", "ZEK_TRACE=trace.txt"});
    EXPECT_EQ(s.wait_exit(), 1) << c.args[0];
    EXPECT_NE(s.screen().find(c.said), std::string::npos) << s.screen();
    EXPECT_TRUE(read_file(dir.path() + "/trace.txt").empty()) << c.said;
  }
}

TEST(OneShot, AReadWhoseFileCannotBeWrittenSaysWhy) {
  TempCwd dir;
  write_file("ro.bin", "x");
  chmod("ro.bin", 0444);
  Shot r = zek(dir, {"read", "-t", "256", "ro.bin"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "zek read: ro.bin: read-only\n");
}

// A board that stops answering: each operation says so, as the dialogue does,
// after the summary's NG, and ends with 2.
TEST(OneShot, ALostBoardGivesTheReason) {
  const std::vector<std::vector<std::string>> commands = {
      {"read", "-t", "256", "out.bin"}, {"verify", "-t", "256", "a.hex"}, {"blank", "-t", "256"}};
  for (const std::vector<std::string>& args : commands) {
    TempCwd dir;
    write_file("a.hex", a_hex);
    PtySession s(dir.path(), args, {"ZEK_LANG=en", "ZEK_SIM=board=drop:200"});
    EXPECT_EQ(s.wait_exit(), 2) << args[0];
    EXPECT_NE(s.screen().find("zek " + args[0] + ": Err:The board does not answer."), std::string::npos)
        << s.screen();
    EXPECT_NE(s.screen().find("bytes: NG"), std::string::npos) << s.screen();
  }
}

TEST(OneShot, TheCatalogueAndTheUsage) {
  TempCwd dir;
  Shot types = zek(dir, {"types"});
  EXPECT_EQ(types.code, 0);
  EXPECT_EQ(std::count(types.out.begin(), types.out.end(), '\n'), 14);
  EXPECT_NE(types.out.find("256   27256            32768  Vcc 6.0  Vpp 12.5  1000 us  +1\n"), std::string::npos)
      << types.out;
  Shot usage = zek(dir, {"write", "-h"});
  EXPECT_EQ(usage.code, 0);
  EXPECT_TRUE(usage.out.starts_with("usage: zek write -t TYPE")) << usage.out;
  EXPECT_NE(usage.out.find("      --no-verify     no verify after the write\n"), std::string::npos) << usage.out;
  Shot help = zek(dir, {"--help"});
  EXPECT_NE(help.out.find("  zek write    write a file to the ROM and verify it (- for standard input)\n"),
            std::string::npos)
      << help.out;
  // In Japanese the summary speaks it; a file named as a word is given as
  // ./read, and without an extension it is binary.
  write_file("read", a_hex);
  int code = -1;
  std::string ja = run_piped(dir.path(), {"verify", "-t", "256", "./read"}, "", &code, {"ZEK_OUTPUT="});
  EXPECT_EQ(code, 2);
  // A verify that failed gives no checksums: they would be the file's alone.
  EXPECT_TRUE(ja.ends_with("ﾍﾞﾘﾌｧｲ 27256 ./read: ﾌｧｲﾙ 000000-000037 → ROM 00000-00037: 56 ﾊﾞｲﾄ: NG 000000\n")) << ja;
}

// On a terminal, a progress bar on standard error.
TEST(OneShot, AProgressBarOnATerminal) {
  TempCwd dir;
  write_file("a.bin", std::string(0x2000, '\x11'));
  PtySession s(dir.path(), {"write", "-t", "256", "a.bin"}, {"ZEK_LANG=en"});
  EXPECT_EQ(s.wait_exit(), 0) << s.screen();
  EXPECT_NE(s.screen().find("write   "), std::string::npos) << s.screen();
  EXPECT_NE(s.screen().find("% ["), std::string::npos) << s.screen();
  EXPECT_NE(s.screen().find("/8192 bytes"), std::string::npos) << s.screen();
  EXPECT_NE(s.screen().find("write 27256 a.bin: file 000000-001FFF to ROM 00000-01FFF: 8192 bytes, pulse 1000 us x1, max "),
            std::string::npos)
      << s.screen();
}

// A signal in the middle of a write: the socket is powered off, the reset last.
TEST(OneShot, ASignalPowersTheSocketOff) {
  TempCwd dir;
  write_file("a.bin", std::string(0x2000, '\x11'));
  PtySession s(dir.path(), {"write", "-t", "256", "a.bin"},
               {"ZEK_LANG=en", "ZEK_SIM=time=real,image=chip.bin", "ZEK_TRACE=trace.txt"});
  ASSERT_TRUE(s.wait_for("write   ", std::chrono::seconds(20))) << s.screen();
  ASSERT_TRUE(s.wait_for(" 10% [", std::chrono::seconds(20))) << s.screen();
  s.signal(SIGTERM);
  EXPECT_EQ(s.wait_exit(), 128 + SIGTERM);
  std::vector<std::string> sent = trace_lines(dir.path() + "/trace.txt");
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent.back(), "E0");
  EXPECT_NE(std::find(sent.begin(), sent.end(), "97"), sent.end());  // it was programming
  EXPECT_NE(s.screen().find(": the chip is partly programmed"), std::string::npos) << s.screen();
}

// "-" is standard input for write and verify, standard output for read;
// with the image there, the summary goes to standard error.
TEST(OneShot, APipeCarriesTheImage) {
  TempCwd dir;
  std::string image(0x8000, '\xFF');
  for (size_t i = 0; i < 0x400; ++i) image[i] = static_cast<char>(i * 7);
  const std::string sim = "ZEK_SIM=image=chip.bin";
  Shot w = zek(dir, {"write", "-t", "256", "-"}, {sim}, image.substr(0, 0x400));
  EXPECT_EQ(w.code, 0) << w.err;
  EXPECT_TRUE(w.out.starts_with("write 27256 -: file 000000-0003FF to ROM 00000-003FF: 1024 bytes")) << w.out;
  EXPECT_EQ(read_file(dir.path() + "/chip.bin"), image);
  Shot r = zek(dir, {"read", "-t", "256", "-"}, {sim});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, image);
  EXPECT_TRUE(r.err.starts_with("hint: the upper half (4000-7FFF) is all FF, the lower half is not\n"
                                "read 27256 -: ROM 00000-07FFF to file 000000-007FFF: 32768 bytes: OK\nCRC32 "))
      << r.err;
  EXPECT_FALSE(std::ifstream(dir.path() + "/-").good());  // no file named "-"
  // A format for a pipe, and a verify from one.
  Shot hex = zek(dir, {"read", "-t", "256", "--format", "hex", "-", "--json"}, {sim});
  EXPECT_TRUE(hex.out.starts_with(":20000000")) << hex.out.substr(0, 40);
  EXPECT_TRUE(nlohmann::json::parse(hex.err)["result"] == "OK") << hex.err;
  write_file("again.hex", hex.out);
  EXPECT_EQ(zek(dir, {"verify", "-t", "256", "-"}, {sim}, hex.out.substr(0, 0) + image).code, 0);
  EXPECT_EQ(zek(dir, {"verify", "-t", "256", "--format", "hex", "-"}, {sim}, hex.out).code, 0);
  EXPECT_EQ(zek(dir, {"verify", "-t", "256", "-"}, {sim}, "\x01").code, 2);
}

TEST(OneShot, TheJsonReportCarriesTheResult) {
  TempCwd dir;
  write_file("a.hex", a_hex);
  write_file("chip.bin", std::string(8, '\x00') + std::string(0x7FF8, '\xFF'));  // programmed under 0-7
  Shot w = zek(dir, {"write", "-t", "256", "--json", "a.hex"}, {"ZEK_SIM=image=chip.bin"});
  EXPECT_EQ(w.code, 2);
  const nlohmann::json j = nlohmann::json::parse(w.out);
  EXPECT_EQ(j["word"], "write");
  EXPECT_EQ(j["type"], "27256");
  EXPECT_EQ(j["file"], "a.hex");
  EXPECT_EQ(j["file_range"], (nlohmann::json{{"first", 0}, {"last", 15}}));
  EXPECT_EQ(j["rom_range"], (nlohmann::json{{"first", 0}, {"last", 15}}));
  EXPECT_EQ(j["bytes"], 16);
  EXPECT_EQ(j["result"], "NG");
  EXPECT_EQ(j["failure"], "needs_erase");
  EXPECT_EQ(j["exit_status"], 2);
  EXPECT_EQ(j["pulse_us"], 1000);
  EXPECT_EQ(j["add"], 1);
  // 01 to 07 want ones over the zeros; 00 at 0 is already there.
  EXPECT_EQ(j["failures"]["count"], 7);
  EXPECT_EQ(j["failures"]["first"], 1);
  EXPECT_EQ(j["failures"]["last"], 7);
  EXPECT_EQ(j["failures"]["samples"][0], (nlohmann::json{{"address", 1}, {"wanted", 1}, {"read", 0}}));
  EXPECT_EQ(j["doctor"][0]["class"], "needs_erase");
  EXPECT_EQ(j["doctor"][0]["certainty"], "firm");

  // The doctor's lines as data, the same in Japanese.
  ASSERT_EQ(zek(dir, {"write", "-t", "256", "a.hex"}, {"ZEK_SIM=image=good.bin"}).code, 0);
  Shot v = zek(dir, {"verify", "-t", "256", "--json", "a.hex"}, {"ZEK_SIM=image=good.bin,pin=17:low", "ZEK_LANG=ja"});
  const nlohmann::json d = nlohmann::json::parse(v.out)["doctor"][0];
  EXPECT_EQ(d["class"], "data_line_stuck") << v.out;
  EXPECT_EQ(d["lines"][0], (nlohmann::json{{"line", "D3"}, {"level", "low"}, {"socket_pin", 17}, {"chip_pin", 15}}));

  // A name that is not UTF-8: U+FFFD in the text, its bytes beside it.
  write_file("x\xE9.bin", std::string(4, '\x11'));
  Shot odd = zek(dir, {"write", "-t", "256", "--json", "x\xE9.bin"});
  EXPECT_EQ(odd.code, 0) << odd.err;
  const nlohmann::json o = nlohmann::json::parse(odd.out);
  EXPECT_EQ(o["file"], "x\xEF\xBF\xBD.bin");
  EXPECT_EQ(o["file_bytes"], "78e92e62696e");
  EXPECT_EQ(o["slowest_byte"]["budget_pulses"], 10);
}

// A path is bytes: opened and shown as given, whatever the locale.
TEST(OneShot, ANonAsciiPathWorks) {
  TempCwd dir;
  write_file("donn\xC3\xA9" "es.bin", a_bytes);
  Shot w = zek(dir, {"write", "-t", "256", "donn\xC3\xA9" "es.bin"}, {"ZEK_LANG=ja"});
  EXPECT_EQ(w.code, 0) << w.err;
  EXPECT_TRUE(w.out.starts_with("書き込み 27256 donn\xC3\xA9" "es.bin: ")) << w.out;
}

// Settings come from the command line only: a zek.CFG in the folder changes nothing.
TEST(OneShot, ASettingsFileIsReadOnlyWhenNamed) {
  TempCwd dir;
  write_file("zek.CFG", "ZEK configuration data 98-05-16\n\n256     50000   0\n");
  write_file("a.hex", a_hex);
  Shot w = zek(dir, {"write", "-t", "256", "a.hex"});
  EXPECT_NE(w.out.find(", pulse 1000 us x1, "), std::string::npos) << w.out;
  Shot c = zek(dir, {"verify", "-t", "256", "--config", "zek.CFG", "--json", "a.hex"});
  EXPECT_EQ(c.code, 2) << c.err;  // another chip: nothing was written to it
  Shot p = zek(dir, {"write", "-t", "256", "--config", "zek.CFG", "--pulse", "2000", "a.hex"});
  EXPECT_NE(p.out.find(", pulse 2000 us x0, "), std::string::npos) << p.out;
  EXPECT_EQ(zek(dir, {"write", "-t", "256", "--config", "none.CFG", "a.hex"}).code, 1);
}

// Only the bytes a file holds are checked, written and verified: patches on
// a programmed chip need no erase.
TEST(OneShot, ASparseFileTouchesOnlyItsBytes) {
  TempCwd dir;
  std::string chip(0x8000, '\x00');
  for (size_t i = 0; i < 0x10; ++i) chip[i] = chip[0x7FF0 + i] = '\xFF';
  write_file("chip.bin", chip);
  write_file("patch.hex",
             ":10000000000102030405060708090A0B0C0D0E0F78\n"
             ":107FF000F0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF09\n"
             ":00000001FF\n");
  Shot w = zek(dir, {"write", "-t", "256", "patch.hex"}, {"ZEK_SIM=image=chip.bin"});
  EXPECT_EQ(w.code, 0) << w.out << w.err;
  EXPECT_NE(w.out.find("file 000000-007FFF to ROM 00000-07FFF: 32 bytes,"), std::string::npos) << w.out;
  std::string expected = chip;
  for (size_t i = 0; i < 0x10; ++i) {
    expected[i] = static_cast<char>(i);
    expected[0x7FF0 + i] = static_cast<char>(0xF0 + i);
  }
  EXPECT_EQ(read_file(dir.path() + "/chip.bin"), expected);
  Shot v = zek(dir, {"verify", "-t", "256", "patch.hex"}, {"ZEK_SIM=image=chip.bin"});
  EXPECT_EQ(v.code, 0) << v.out;
  EXPECT_NE(v.out.find(": 32 bytes: OK"), std::string::npos) << v.out;
}

// A read of one lane keeps every other byte of the file, however long.
TEST(OneShot, AReadOfALaneKeepsTheRestOfTheFile) {
  TempCwd dir;
  write_file("lane.bin", std::string(0x8000, 'E'));
  write_file("big.bin", std::string(0x20000, 'x'));
  Shot r = zek(dir, {"read", "-t", "256", "--split", "0", "big.bin"}, {"ZEK_SIM=image=lane.bin"});
  EXPECT_EQ(r.code, 0) << r.err;
  std::string expected(0x20000, 'x');
  for (size_t i = 0; i < 0x10000; i += 2) expected[i] = 'E';
  EXPECT_EQ(read_file(dir.path() + "/big.bin"), expected);
}

// The read-modify-write of a lane holds a lock: a second zek on the file
// refuses at once and changes nothing.
TEST(OneShot, ALockedFileIsRefused) {
  TempCwd dir;
  write_file("out.bin", std::string(0x10000, 'x'));
  const int held = open((dir.path() + "/out.bin.lock").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  Shot r = zek(dir, {"read", "-t", "256", "--split", "1", "out.bin"}, {"ZEK_TRACE=trace.txt"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("zek read: out.bin: another zek is reading into it"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(dir.path() + "/out.bin"), std::string(0x10000, 'x'));
  EXPECT_TRUE(read_file(dir.path() + "/trace.txt").empty());
  close(held);
  EXPECT_EQ(zek(dir, {"read", "-t", "256", "--split", "1", "out.bin"}).code, 0);
}

// The simulated chip is the one -t names; another one named in ZEK_SIM is
// run as asked, and its first damage ends the command.
TEST(OneShot, TheSimulatedChipFollowsTheType) {
  TempCwd dir;
  write_file("a.hex", a_hex);
  Shot own = zek(dir, {"write", "-t", "32", "a.hex"});
  EXPECT_EQ(own.code, 0) << own.err;
  EXPECT_EQ(own.err, "");
  Shot other = zek(dir, {"write", "-t", "32", "--json", "a.hex"}, {"ZEK_SIM=chip=27256"});
  EXPECT_EQ(other.code, 2);
  EXPECT_EQ(nlohmann::json::parse(other.out)["failure"], "chip_damaged") << other.out;
  const std::string damage = "the chip is damaged\n  (command";  // wrapped at 80 columns
  EXPECT_NE(other.err.find(damage), std::string::npos) << other.err;
  EXPECT_EQ(other.err.find(damage), other.err.rfind(damage)) << other.err;  // once
}

// What a dumper does after a read: the checksums, the passes, the image's
// shape and the names DAT files give it. The DATs are made here, with the
// checksums the system's own tools give for the image.

// 8 KB (a 2764) of bytes that repeat nowhere.
std::string rom_image(uint32_t seed) {
  std::string bytes(0x2000, '\0');
  for (char& c : bytes) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  return bytes;
}

std::string command_output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char block[512];
  for (size_t n; (n = fread(block, 1, sizeof block, p)) > 0;) out.append(block, n);
  pclose(p);
  return out;
}

// CRC32 and SHA-1 of a file by sha1sum and gzip (whose listing gives the
// CRC32 of what it compressed).
struct ToolSums {
  std::string crc32;
  std::string sha1;
};
ToolSums tool_sums(const std::string& path) {
  std::istringstream listing(command_output("gzip -c '" + path + "' | gzip -lv"));
  std::string word, method, crc;
  std::getline(listing, word);  // the heading
  listing >> method >> crc;
  return {crc, command_output("sha1sum '" + path + "'").substr(0, 40)};
}

// The image in a DAT of each format, beside other ROMs, in dats/.
void write_dats(const ToolSums& s) {
  mkdir("dats", 0755);
  write_file("dats/a-datafile.xml",
             "<?xml version=\"1.0\"?>\n<datafile>\n<header><name>Test Boards</name></header>\n"
             "<machine name=\"other\"><rom name=\"x.u1\" size=\"8192\" crc=\"12345678\"/></machine>\n"
             "<machine name=\"board1\"><rom name=\"prog.u2\" size=\"8192\" crc=\"" + s.crc32 +
                 "\" sha1=\"" + s.sha1 + "\"/></machine>\n</datafile>\n");
  write_file("dats/b-softlist.xml",
             "<?xml version=\"1.0\"?>\n<softwarelist name=\"test_carts\">\n<software name=\"cart1\">"
             "<part name=\"cart\"><dataarea name=\"rom\" size=\"16384\">\n"
             "<rom name=\"low.bin\" size=\"8192\" crc=\"87654321\" offset=\"0\"/>\n"
             "<rom name=\"high.bin\" size=\"8192\" crc=\"" + s.crc32 + "\" sha1=\"" + s.sha1 +
                 "\" offset=\"2000\"/>\n</dataarea></part></software>\n</softwarelist>\n");
  write_file("dats/c-text.dat", "clrmamepro (\n\tname \"Text Boards\"\n)\n\ngame (\n\tname board2\n\trom ( name prog.bin size 8192 crc " +
                                    s.crc32 + " sha1 " + s.sha1 + " )\n)\n");
}

const char* const named_from_each[] = {
    ": Test Boards: board1, prog.u2 (SHA-1 confirmed)\n",
    ": test_carts: cart1, high.bin (SHA-1 confirmed)\n",
    ": Text Boards: board2, prog.bin (SHA-1 confirmed)\n",
};

TEST(Identify, AChipListedInEachDatIsNamedFromEach) {
  TempCwd dir;
  write_file("chip.bin", rom_image(1));
  const ToolSums sums = tool_sums(dir.path() + "/chip.bin");
  ASSERT_EQ(sums.crc32.size(), 8u);
  write_dats(sums);
  const std::string sim = "ZEK_SIM=image=chip.bin";

  // The read's checksums are those of the tools over the file it wrote.
  Shot r = zek(dir, {"read", "-t", "64", "out.bin"}, {sim});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find(": 8192 bytes: OK\nCRC32 " + sums.crc32 + ", SHA-1 " + sums.sha1 + ", sum "), std::string::npos)
      << r.out;
  const ToolSums written = tool_sums(dir.path() + "/out.bin");
  EXPECT_EQ(written.crc32, sums.crc32);
  EXPECT_EQ(written.sha1, sums.sha1);

  std::string each;
  for (const char* line : named_from_each) each += std::string("2764") + line;
  Shot chip = zek(dir, {"identify", "-t", "64", "--dat", "dats"}, {sim});
  EXPECT_EQ(chip.code, 0) << chip.err;
  EXPECT_EQ(chip.out, each);

  // An unlisted image: no match, with its checksums; status 2.
  write_file("stranger.bin", rom_image(2));
  const ToolSums stranger = tool_sums(dir.path() + "/stranger.bin");
  Shot files = zek(dir, {"identify", "--dat", "dats/a-datafile.xml", "--dat", "dats/c-text.dat", "out.bin", "stranger.bin"});
  EXPECT_EQ(files.code, 2) << files.err;
  EXPECT_EQ(files.out, std::string("out.bin") + named_from_each[0] + "out.bin" + named_from_each[2] +
                           "stranger.bin: no match (8192 bytes, CRC32 " + stranger.crc32 + ", SHA-1 " + stranger.sha1 +
                           ")\n");

  // A malformed DAT is named with its line, and the others still name the
  // chip; a file that cannot be read is named too. Status 1.
  write_file("dats/b-broken.dat", "game (\n\tname broken\n\trom ( name x size 8192 crc 0x12 )\n)\n");
  Shot broken = zek(dir, {"identify", "--dat", "dats", "out.bin", "missing.bin"});
  EXPECT_EQ(broken.code, 1);
  EXPECT_EQ(broken.out, std::string("out.bin") + named_from_each[0] + "out.bin" + named_from_each[1] + "out.bin" +
                            named_from_each[2]);
  EXPECT_NE(broken.err.find("zek identify: missing.bin: cannot be read: "), std::string::npos) << broken.err;
  EXPECT_NE(broken.err.find("zek identify: dats/b-broken.dat:3: "), std::string::npos) << broken.err;

  // The JSON carries the DATs, each look-up's checksums and matches, and the error.
  Shot json = zek(dir, {"identify", "-t", "64", "--dat", "dats", "--json"}, {sim});
  EXPECT_EQ(json.code, 1);
  const nlohmann::json j = nlohmann::json::parse(json.out);
  EXPECT_EQ(j["word"], "identify");
  EXPECT_EQ(j["failure"], "unreadable");
  EXPECT_EQ(j["checksums"]["sha1"], sums.sha1);
  const nlohmann::json& id = j["identify"];
  ASSERT_EQ(id["dats"].size(), 4u);
  EXPECT_EQ(id["dats"][1], (nlohmann::json{{"path", "dats/b-broken.dat"}, {"name", "b-broken.dat"}, {"format", "text"},
                                           {"used", false}}));
  EXPECT_EQ(id["errors"][0]["file"], "dats/b-broken.dat");
  EXPECT_EQ(id["errors"][0]["line"], 3);
  const nlohmann::json& lookup = id["images"][0]["lookups"][0];
  EXPECT_EQ(lookup["size"], 8192);
  EXPECT_EQ(lookup["crc32"], sums.crc32);
  ASSERT_EQ(lookup["matches"].size(), 3u);
  EXPECT_EQ(lookup["matches"][1], (nlohmann::json{{"dat", "test_carts"}, {"dat_path", "dats/b-softlist.xml"},
                                                  {"set", "cart1"}, {"rom", "high.bin"}, {"sha1_confirmed", true}}));
}

// With no --dat, the DATs in XDG_DATA_HOME's zek/dat, else ~/.local/share's.
TEST(Identify, TheDefaultDatsComeFromTheDataFolder) {
  TempCwd dir;
  write_file("chip.bin", rom_image(1));
  const ToolSums sums = tool_sums(dir.path() + "/chip.bin");
  write_dats(sums);
  const std::string home = dir.path() + "/home";
  const std::string data = dir.path() + "/data";
  for (const std::string& d : {home, home + "/.local", home + "/.local/share", home + "/.local/share/zek", data,
                               data + "/zek"})
    mkdir(d.c_str(), 0755);
  ASSERT_EQ(rename("dats", (home + "/.local/share/zek/dat").c_str()), 0);
  Shot by_home = zek(dir, {"identify", "chip.bin"}, {"HOME=" + home, "XDG_DATA_HOME="});
  EXPECT_EQ(by_home.code, 0) << by_home.err;
  EXPECT_EQ(by_home.out, std::string("chip.bin") + named_from_each[0] + "chip.bin" + named_from_each[1] + "chip.bin" +
                             named_from_each[2]);
  // XDG_DATA_HOME first: its folder is missing, which is an error.
  Shot by_xdg = zek(dir, {"identify", "chip.bin"}, {"HOME=" + home, "XDG_DATA_HOME=" + data});
  EXPECT_EQ(by_xdg.code, 1);
  EXPECT_EQ(by_xdg.err, "zek identify: " + data + "/zek/dat: no such file or directory\n");
  EXPECT_EQ(by_xdg.out, "chip.bin: no match (8192 bytes, CRC32 " + sums.crc32 + ", SHA-1 " + sums.sha1 + ")\n");
}

// A 2764's image in a 27256 read: it repeats every 8 KB, and is named at 8 KB.
TEST(Identify, ASmallerChipsImageIsNamedAtItsSize) {
  TempCwd dir;
  const std::string small = rom_image(1);
  write_file("small.bin", small);
  write_file("chip.bin", small + small + small + small);
  write_dats(tool_sums(dir.path() + "/small.bin"));
  const std::string sim = "ZEK_SIM=image=chip.bin";
  Shot r = zek(dir, {"read", "-t", "256", "--json", "out.bin"}, {sim});
  EXPECT_EQ(r.code, 0) << r.err;
  const nlohmann::json shape = nlohmann::json::parse(r.out)["shape"];
  ASSERT_EQ(shape.size(), 1u) << r.out;
  EXPECT_EQ(shape[0]["class"], "repeats");
  EXPECT_EQ(shape[0]["period"], 0x2000);
  EXPECT_EQ(shape[0]["fits"], "2764");
  EXPECT_EQ(shape[0]["lines"][0]["line"], "A13");
  Shot hinted = zek(dir, {"read", "-t", "256", "out.bin"}, {sim, "ZEK_HINTS=1"});
  EXPECT_EQ(hinted.err,
            "hint: the image repeats every 8 KB (2000 bytes): a 2764 in the socket, or A13\n"
            "      (socket pin 28, pin 26 of the 27256) held or open\n");
  Shot chip = zek(dir, {"identify", "-t", "256", "--dat", "dats/a-datafile.xml"}, {sim});
  EXPECT_EQ(chip.code, 0) << chip.err;
  EXPECT_EQ(chip.out, std::string("27256 as 8 KB") + named_from_each[0]);
  Shot file = zek(dir, {"identify", "--dat", "dats/c-text.dat", "out.bin"});
  EXPECT_EQ(file.code, 0) << file.err;
  EXPECT_EQ(file.out, std::string("out.bin as 8 KB") + named_from_each[2]);
}

// Each lane of a 16-bit pair is named on its own: read from its chip, or
// taken from the pair's file.
TEST(Identify, EachLaneOfASplitReadIsNamed) {
  TempCwd dir;
  const std::string lanes[] = {rom_image(3), rom_image(4)};
  write_file("even.bin", lanes[0]);
  write_file("odd.bin", lanes[1]);
  std::string pair;
  for (size_t i = 0; i < lanes[0].size(); ++i) pair += std::string{lanes[0][i], lanes[1][i]};
  write_file("pair.bin", pair);
  const ToolSums even = tool_sums(dir.path() + "/even.bin");
  const ToolSums odd = tool_sums(dir.path() + "/odd.bin");
  write_file("pair.xml", "<datafile><game name=\"pair\"><rom name=\"even.u1\" size=\"8192\" crc=\"" + even.crc32 +
                             "\" sha1=\"" + even.sha1 + "\"/><rom name=\"odd.u2\" size=\"8192\" crc=\"" + odd.crc32 +
                             "\"/></game></datafile>\n");
  struct Case {
    const char* lane;
    const char* chip;
    const char* named;  // after the image's name
  };
  const Case cases[] = {
      {"0", "even.bin", ": pair.xml: pair, even.u1 (SHA-1 confirmed)\n"},
      {"1", "odd.bin", ": pair.xml: pair, odd.u2 (CRC32 only)\n"},
  };
  for (const Case& c : cases) {
    Shot chip = zek(dir, {"identify", "-t", "64", "--split", c.lane, "--dat", "pair.xml"},
                    {std::string("ZEK_SIM=image=") + c.chip});
    EXPECT_EQ(chip.code, 0) << chip.err;
    EXPECT_EQ(chip.out, std::string("2764/") + c.lane + c.named);
    Shot file = zek(dir, {"identify", "--split", c.lane, "--dat", "pair.xml", "pair.bin"});
    EXPECT_EQ(file.code, 0) << file.err;
    EXPECT_EQ(file.out, std::string("pair.bin/") + c.lane + c.named);
  }
  EXPECT_EQ(zek(dir, {"identify", "--dat", "pair.xml", "pair.bin"}).code, 2);  // the pair as one image is unlisted
}

// A cell whose bits read at random: read in passes it is reported, the file
// holds its majority, and the status is 2; one pass cannot see it.
TEST(Passes, AFlakyCellIsReportedAndEndsWithTwo) {
  TempCwd dir;
  const std::string image = rom_image(1);
  write_file("chip.bin", image);
  write_dats(tool_sums(dir.path() + "/chip.bin"));
  const std::string sim = "ZEK_SIM=image=chip.bin,flaky=10:81";
  Shot r = zek(dir, {"read", "-t", "64", "--passes", "3", "out.bin"}, {sim});
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_TRUE(r.out.starts_with("ROM 00010: bits ")) << r.out;
  EXPECT_NE(r.out.find(": 8192 bytes, read 3 times: NG (1 byte unstable)\nCRC32 "), std::string::npos) << r.out;
  Shot j = zek(dir, {"read", "-t", "64", "--passes", "3", "--json", "out.bin"}, {sim});
  EXPECT_EQ(j.code, 2);
  const nlohmann::json report = nlohmann::json::parse(j.out);
  EXPECT_EQ(report["failure"], "unstable");
  EXPECT_EQ(report["passes"], 3);
  ASSERT_EQ(report["unstable"]["count"], 1);
  const nlohmann::json& u = report["unstable"]["bytes"][0];
  EXPECT_EQ(u["rom_address"], 0x10);
  EXPECT_NE(u["changed"].get<int>(), 0);
  EXPECT_EQ(u["changed"].get<int>() & ~0x81, 0);
  unsigned passes = 0;
  for (const nlohmann::json& seen : u["seen"]) passes += seen["count"].get<unsigned>();
  EXPECT_EQ(passes, 3u);
  const std::string out = read_file(dir.path() + "/out.bin");
  ASSERT_EQ(out.size(), image.size());
  EXPECT_EQ(static_cast<uint8_t>(out[0x10]), u["kept"].get<int>());
  EXPECT_EQ(out.substr(0x11), image.substr(0x11));
  // identify -t takes the passes too, and its status says the chip is unstable.
  Shot id = zek(dir, {"identify", "-t", "64", "--passes", "3", "--dat", "dats"}, {sim});
  EXPECT_EQ(id.code, 2);
  EXPECT_TRUE(id.out.starts_with("ROM 00010: bits ")) << id.out;
  Shot once = zek(dir, {"read", "-t", "64", "out.bin"}, {sim});
  EXPECT_EQ(once.code, 0) << once.out;
  EXPECT_TRUE(once.out.starts_with("read 2764 out.bin: ")) << once.out;
}

// A verify gives the checksums when the file holds the whole range it
// verified: a binary file, or records without a gap; else none.
TEST(OneShot, AVerifyOfAWholeRangeGivesItsChecksums) {
  TempCwd dir;
  write_file("chip.bin", a_bytes + std::string(0x8000 - 16, '\xff'));
  write_file("a.bin", a_bytes);
  write_file("a.hex", a_hex);
  write_file("gap.hex", ":0100000000FF\n:0100020002FB\n:00000001FF\n");
  const ToolSums sums = tool_sums(dir.path() + "/a.bin");
  const std::string line = "CRC32 " + sums.crc32 + ", SHA-1 " + sums.sha1 + ", sum 0078\n";
  for (const char* file : {"a.bin", "a.hex"}) {
    Shot v = zek(dir, {"verify", "-t", "256", file}, {"ZEK_SIM=image=chip.bin"});
    EXPECT_EQ(v.code, 0) << v.err;
    EXPECT_TRUE(v.out.ends_with(": 16 bytes: OK\n" + line)) << v.out;
  }
  Shot gap = zek(dir, {"verify", "-t", "256", "gap.hex"}, {"ZEK_SIM=image=chip.bin"});
  EXPECT_EQ(gap.code, 0) << gap.err;
  EXPECT_EQ(gap.out.find("CRC32"), std::string::npos) << gap.out;
  Shot json = zek(dir, {"verify", "-t", "256", "--json", "gap.hex"}, {"ZEK_SIM=image=chip.bin"});
  EXPECT_TRUE(nlohmann::json::parse(json.out)["checksums"].is_null()) << json.out;
}

}  // namespace
}  // namespace zek::test
