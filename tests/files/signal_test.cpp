// A terminating signal ends the program promptly wherever it is, through its
// exit path: during an open that blocks, a load that runs long and a save
// (whose new file is removed). The built program runs with its keys from a
// pipe kept open, so it waits for more keys instead of ending at their end.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "files/files_fixture.h"
#include "support/pty_session.h"

namespace zek::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Promptly: the program's promise is 100 ms; the bound leaves room for a
// loaded machine and the sanitizer build.
constexpr auto promptly = 1000ms;

// Waits until the test holds; false on timeout.
template <typename Test>
bool wait_until(Test test, std::chrono::milliseconds timeout = 10s) {
  auto deadline = Clock::now() + timeout;
  while (!test()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// True when the process has the file open.
bool has_open(pid_t pid, const std::string& path) {
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code link_ec;
    if (std::filesystem::read_symlink(fd.path(), link_ec) == path) return true;
  }
  return false;
}

// Sends SIGTERM and gives the exit code and how long the program took to end.
int terminate(PipeSession& zek, Clock::duration& took) {
  auto sent = Clock::now();
  zek.signal(SIGTERM);
  int code = zek.wait_exit(5s);
  took = Clock::now() - sent;
  return code;
}

volatile sig_atomic_t lease_broken = 0;

TEST(EndSignal, EndsAnOpenThatBlocks) {
  // A write lease held here blocks the program's open for reading until it
  // is released (the system gives up only after lease-break-time, 45 s).
  TempCwd dir;
  write_file("leased.bin", "data");
  struct sigaction on_break {};
  on_break.sa_handler = [](int) { lease_broken = 1; };
  struct sigaction old {};
  ASSERT_EQ(::sigaction(SIGIO, &on_break, &old), 0);
  lease_broken = 0;
  int held = ::open("leased.bin", O_WRONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::fcntl(held, F_SETLEASE, F_WRLCK), 0) << "leases are needed for this test";
  {
    PipeSession zek(dir.path(), {}, {}, "Rleased.bin\r", "screen.txt");
    ASSERT_TRUE(wait_until([] { return lease_broken != 0; })) << "the program never opened the file";
    std::this_thread::sleep_for(20ms);
    Clock::duration took{};
    EXPECT_EQ(terminate(zek, took), 128 + SIGTERM);
    EXPECT_LT(took, promptly);
  }
  ::fcntl(held, F_SETLEASE, F_UNLCK);
  ::close(held);
  ::sigaction(SIGIO, &old, nullptr);
}

TEST(EndSignal, EndsALongLoad) {
  // 64 GB of nothing, sparse: a text reader looks for records in it for a
  // long time.
  TempCwd dir;
  int fd = ::open("big.hex", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, off_t{64} << 30), 0);
  ::close(fd);
  PipeSession zek(dir.path(), {}, {}, "Rbig.hex\r", "screen.txt");
  ASSERT_TRUE(wait_until([&] { return has_open(zek.pid(), dir.path() + "/big.hex"); }));
  std::this_thread::sleep_for(50ms);
  Clock::duration took{};
  EXPECT_EQ(terminate(zek, took), 128 + SIGTERM);
  EXPECT_LT(took, promptly);
  // The exit path wrote out what the console held.
  EXPECT_NE(read_file("screen.txt").find("Read : big.hex (HEX data)"), std::string::npos) << read_file("screen.txt");
}

TEST(EndSignal, EndsASaveAndRemovesItsNewFile) {
  // 64 MB of EMS saved as S3 records: some 160 MB of text.
  TempCwd dir;
  PipeSession zek(dir.path(), {"/E1024"}, {"ZEK_DOS=ems=4096"}, "PO.S37 0 40DFFFF\r", "screen.txt");
  auto new_file = [] {
    for (const std::string& name : directory_names())
      if (name.starts_with(".zek-")) return true;
    return false;
  };
  ASSERT_TRUE(wait_until(new_file)) << read_file("screen.txt");
  Clock::duration took{};
  EXPECT_EQ(terminate(zek, took), 128 + SIGTERM);
  EXPECT_LT(took, promptly);
  EXPECT_EQ(directory_names(), std::set<std::string>{"screen.txt"});
}

}  // namespace
}  // namespace zek::test
