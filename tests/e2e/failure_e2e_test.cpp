// What counts as a failure: a script learns from the exit status that a
// load, a start-up argument, the board or the buffer failed, and no typo
// of a script reaches a chip. At the keyboard the person sees the error and
// goes on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/pty_session.h"
#include "support/temp_dir.h"

namespace zek::test {
namespace {

// 32 bytes at 0: two good records, then one whose checksum is wrong.
const std::string bad_sum_hex =
    ":10000000000102030405060708090A0B0C0D0E0F78\n"
    ":10001000101112131415161718191A1B1C1D1E1F68\n"
    ":10002000202122232425262728292A2B2C2D2E2F00\n"
    ":00000001FF\n";

struct ScriptCase {
  const char* name;
  std::vector<std::string> args;
  std::string keys;
  std::vector<std::string> env;
  int code;
  std::vector<std::string> shown;      // each somewhere in the output
  std::vector<std::string> not_shown;  // none anywhere
};

TEST(Failures, AScriptEndsWithTheStatusOfWhatFailed) {
  const std::string write_title = "Write ROM";
  const ScriptCase cases[] = {
      {"a missing file given to R", {}, "Rmissing.hex\rQ\r", {}, 2, {"Err:No file.\r\n# NG. ????"}, {"# OK."}},
      {"a HEX file with a bad checksum given to R", {}, "Rbad.hex\rQ\r", {}, 2, {"Err:Sum check err."}, {}},
      {"a save into a directory that does not exist", {}, "P /nonexistent/a.bin 0,7FFF\rQ\r", {}, 2,
       {"Err:File write err.\r\n(No such file or directory)\r\n# NG. ????"}, {"# OK."}},
      {"a save over a directory", {}, "P sub 0,FF\rQ\r", {}, 2, {"(Is a directory)\r\n# NG. ????"}, {}},
      {"a start-up file that does not exist", {"missing.hex", "0", "256"}, "W\rV\rQ\r", {}, 1,
       {"Err:No file."}, {write_title, "# OK."}},
      {"a start-up file with a bad checksum", {"bad.hex", "0", "256"}, "W\rV\rQ\r", {"ZEK_SIM=image=chip.bin"}, 1,
       {"Err:Sum check err."}, {write_title, "# OK."}},
      {"a type argument not in the catalogue", {"good.bin", "0", "27512"}, "W\rQ\r", {}, 1,
       {"Err:起動ｵﾌﾟｼｮﾝが間違っています｡"}, {write_title}},
      {"a path where a switch was meant", {"/Eproms/img.bin", "0", "512"}, "W\rQ\r", {}, 1,
       {"Err:起動ｵﾌﾟｼｮﾝが間違っています｡"}, {write_title}},
      {"a stray space before W", {"good.bin", "0", "256"}, " W\rQ\r", {}, 2,
       {"27256 (12.5v)= \r\n????\r\n"}, {"27512", write_title}},
      {"a stray space before W, going on", {"-k", "good.bin", "0", "256"}, " W\rQ\r", {}, 2,
       {"27256 (12.5v)= \r\n????\r\n27256 (12.5v)=W"}, {"27512"}},
      {"a ROM command on a board that failed its check", {"-k"}, "Y0,7FFF\rZ\rQ\r", {"ZEK_SIM=board=absent"}, 2,
       {"=0,7FFF\r\nErr:回路がつながっていません｡\r\n# NG. ????", "Z-check ROM=\r\nErr:回路がつながっていません｡\r\n# NG. ????"},
       {"# OK."}},
      {"a write from EMS that cannot be mapped", {"/E2"}, "WE0000,E00FF\rQ\r", {"ZEK_DOS=ems-map=fail"}, 2,
       {"Err:Out of memory."}, {"# OK."}},
      {"a save under a name with a character the console cannot take", {}, "P café.bin 0,FF\rQ\r", {}, 2,
       {"\a.bin 0,FF\r\n????"}, {"Save :"}},
      {"a load under such a name", {}, "Rcafé.bin\rQ\r", {}, 2, {"????"}, {"Read :"}},
      {"a line cut off by the end of the input", {"good.bin", "0", "256"}, "W 0,FF", {}, 2, {}, {"(max", "# OK."}},
      {"good commands", {"good.bin", "0", "256"}, "W\rV\rQ\r", {}, 0, {"# OK."}, {"Err:", "????"}},
  };
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempCwd dir;
    write_file("bad.hex", bad_sum_hex);
    write_file("good.bin", std::string(256, '\x5A'));
    write_file("caf.bin", "precious\n");
    ASSERT_EQ(::mkdir((dir.path() + "/sub").c_str(), 0755), 0);
    int code = -1;
    std::string out = run_piped(dir.path(), c.args, c.keys, &code, c.env);
    EXPECT_EQ(code, c.code) << out;
    for (const std::string& s : c.shown) EXPECT_NE(out.find(s), std::string::npos) << s << "\n" << out;
    for (const std::string& s : c.not_shown) EXPECT_EQ(out.find(s), std::string::npos) << s << "\n" << out;
    EXPECT_EQ(read_file(dir.path() + "/caf.bin"), "precious\n");
  }
}

// At the keyboard the same start-up goes on: the error is on the screen,
// the prompt follows, and the space bar steps the type.
TEST(Failures, AtTheKeyboardStartUpGoesOnAndTheSpaceBarStepsTheType) {
  TempCwd dir;
  PtySession s(dir.path(), {"missing.hex", "0", "27512"});
  ASSERT_TRUE(s.wait_for("27256 (12.5v)=")) << s.screen();
  EXPECT_NE(s.screen().find("Err:起動ｵﾌﾟｼｮﾝが間違っています｡"), std::string::npos) << s.screen();
  EXPECT_NE(s.screen().find("Err:No file."), std::string::npos) << s.screen();
  s.send(" ");
  EXPECT_TRUE(s.wait_for("27512 (12.5v)=")) << s.screen();
  s.send("Q\r");
  EXPECT_EQ(s.wait_exit(), 0);
}

// The chip's image file cut short from outside while zek waits at its
// prompt: the write that follows goes on, and what it programs is in the file.
TEST(Failures, AnImageFileCutShortFromOutsideStopsNothing) {
  TempCwd dir;
  write_file("good.bin", std::string(256, '\x5A'));
  PtySession s(dir.path(), {"good.bin", "0", "256"}, {"ZEK_SIM=image=chip.bin"});
  ASSERT_TRUE(s.wait_for("27256 (12.5v)=")) << s.screen();
  ASSERT_EQ(::truncate((dir.path() + "/chip.bin").c_str(), 0), 0);
  s.send("W\r");
  EXPECT_TRUE(s.wait_for("# OK.", std::chrono::seconds(20))) << s.screen();
  s.send("Q\r");
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_EQ(read_file(dir.path() + "/chip.bin"), std::string(256, '\x5A'));
}

}  // namespace
}  // namespace zek::test
