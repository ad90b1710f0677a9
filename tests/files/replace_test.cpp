// Saves that never destroy a file: a failed save leaves the file it would
// have replaced as it was, links lead to the file replaced and permissions
// stay. Names that are not regular files are refused before anything opens
// them.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "files/files_fixture.h"

namespace zek::test {
namespace {

const std::string precious = "precious\n";

mode_t mode_of(const char* path) {
  struct stat st {};
  return ::stat(path, &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(SaveOverAFile, AFailedSaveLeavesItAsItWas) {
  struct Case {
    const char* what;
    uint16_t ems_units;
    const char* line;
    const char* error;
    bool full_disk;
  };
  const Case cases[] = {
      {"S1 records cannot hold the end", 0, "keep.S19 0 10000", "Err:HEX address area. (010000)", false},
      {"Intel HEX past 1 MB", 4, "keep.HEX 0 100000", "Err:HEX address area. (100000)", false},
      {"full disk, text", 0, "keep.S 0 FF", "Err:File write err. (000100)", true},
      {"full disk, binary", 0, "keep.bin 0 FF", "Err:File write err. (000000)", true},
  };
  for (const Case& c : cases) {
    Saver p(960, c.ems_units);
    const std::string name = std::string(c.line).substr(0, std::string(c.line).find(' '));
    write_file(name, precious);
    ::chmod(name.c_str(), 0640);
    SaveOutcome r{};
    {
      // Room for a few bytes: the new file fails part-way.
      FullDisk full(c.full_disk ? 16 : RLIM_INFINITY);
      r = p.save(c.line);
    }
    EXPECT_EQ(r, SaveOutcome::failed) << c.what;
    EXPECT_EQ(p.last_line(), std::string(c.error) + "\n") << c.what;
    EXPECT_EQ(read_file(name), precious) << c.what;
    EXPECT_EQ(mode_of(name.c_str()), 0640u) << c.what;
    EXPECT_EQ(directory_names(), std::set<std::string>{name}) << c.what;  // the new file is gone
  }
}

TEST(SaveOverAFile, ASaveReplacesItKeepingItsPermissions) {
  Saver p;
  write_file("t.hex", precious);
  ::chmod("t.hex", 0604);
  EXPECT_EQ(p.save("t.hex 0 F"), SaveOutcome::saved);
  EXPECT_EQ(read_file("t.hex"), ihex(0, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}) + ":00000001FF\r\n");
  EXPECT_EQ(mode_of("t.hex"), 0604u);
  EXPECT_EQ(directory_names(), std::set<std::string>{"t.hex"});
}

TEST(SaveOverAFile, ThroughALinkTheFileItLeadsToIsReplaced) {
  Saver p;
  ASSERT_EQ(::mkdir("real", 0755), 0);
  write_file("real/t.bin", precious);
  ::chmod("real/t.bin", 0600);
  ASSERT_EQ(::symlink("real/t.bin", "link.bin"), 0);
  ASSERT_EQ(::symlink("link.bin", "link2.bin"), 0);  // a chain of links
  EXPECT_EQ(p.save("link2.bin 0 3"), SaveOutcome::saved);
  EXPECT_EQ(read_file("real/t.bin"), std::string("\0\1\2\3", 4));
  EXPECT_EQ(mode_of("real/t.bin"), 0600u);
  char to[64] = {};
  EXPECT_EQ(::readlink("link.bin", to, sizeof to - 1), 10);
  EXPECT_STREQ(to, "real/t.bin");
  EXPECT_EQ(directory_names(), (std::set<std::string>{"link.bin", "link2.bin", "real"}));

  // A failed save through the link leaves the file as it was.
  {
    FullDisk full;
    EXPECT_EQ(p.save("link.bin 0 3"), SaveOutcome::failed);
  }
  EXPECT_EQ(read_file("real/t.bin"), std::string("\0\1\2\3", 4));

  // A link to no file yet makes the file it names.
  ASSERT_EQ(::symlink("real/new.bin", "new.bin"), 0);
  EXPECT_EQ(p.save("new.bin 0 1"), SaveOutcome::saved);
  EXPECT_EQ(read_file("real/new.bin"), std::string("\0\1", 2));
  struct stat st {};
  ASSERT_EQ(::lstat("new.bin", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(SaveOverAFile, AReadOnlyFileIsNotReplaced) {
  // No write permission bits: read-only for root too.
  Saver p;
  write_file("ro.s", precious);
  ::chmod("ro.s", 0444);
  EXPECT_EQ(p.save("ro.s 0 F"), SaveOutcome::not_created);
  EXPECT_EQ(p.last_line(), "(Permission denied)\n");
  EXPECT_EQ(read_file("ro.s"), precious);
  EXPECT_EQ(directory_names(), std::set<std::string>{"ro.s"});
}

// A FIFO would block an open for ever and /dev/zero never end: were either
// opened, the alarm ends the test as a failure instead of a hang.
class NotARegularFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkfifo("fifo.bin", 0644), 0);
    ASSERT_EQ(::mkfifo("fifo.hex", 0644), 0);
    ASSERT_EQ(::symlink("/dev/zero", "zero.hex"), 0);
    ASSERT_EQ(::symlink("/dev/null", "null.bin"), 0);
    ASSERT_EQ(::mkdir("dir.s", 0755), 0);
    ::alarm(20);
  }
  void TearDown() override { ::alarm(0); }
  Files f;
};

TEST_F(NotARegularFile, IsNoFileToLoad) {
  for (const char* name : {"fifo.bin", "fifo.hex", "zero.hex", "null.bin", "dir.s"}) {
    EXPECT_EQ(load_file(f.buf, f.report, name, 0).outcome, LoadOutcome::no_file) << name;
    std::string screen = f.screen();
    EXPECT_EQ(screen.substr(screen.find('\n') + 1), "Err:No file.\r\n") << name;
  }
}

TEST_F(NotARegularFile, IsNotSavedTo) {
  const std::pair<const char*, const char*> cases[] = {
      {"fifo.bin", "Not a regular file"}, {"fifo.hex", "Not a regular file"},
      {"null.bin", "Not a regular file"}, {"dir.s", "Is a directory"}};
  for (auto [name, why] : cases) {
    SaveResult r = save_file(f.buf, f.report, name, 0, 0xF);
    EXPECT_EQ(r.outcome, SaveOutcome::not_created) << name;
    EXPECT_EQ(r.io_calls, 0u) << name;
    std::string screen = f.screen();
    EXPECT_EQ(screen.substr(screen.find('\n') + 1), "Err:File write err.\r\n(" + std::string(why) + ")\r\n") << name;
  }
  EXPECT_EQ(directory_names(), (std::set<std::string>{"fifo.bin", "fifo.hex", "zero.hex", "null.bin", "dir.s"}));
}

}  // namespace
}  // namespace zek::test
