// A terminating signal ends the program promptly wherever it is, through its
// exit path: during an open that blocks, a load that runs long and a save
// (whose new file is removed). The built program runs with its keys from a
// pipe kept open, so it waits for more keys instead of ending at their end.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "files/files_fixture.h"

namespace zek::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Promptly: the program's promise is 100 ms; the bound leaves room for a
// loaded machine and the sanitizer build.
constexpr auto promptly = 1000ms;

class Running {
 public:
  Running(const std::string& dir, const std::vector<std::string>& args, const std::vector<std::string>& env,
          const std::string& keys) {
    const char* binary = std::getenv("ZEK_BINARY");
    if (binary == nullptr) return;
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[0], 0);
      int out = ::open((dir + "/screen.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out, 1);
      ::dup2(out, 2);
      ::close(fds[0]);
      ::close(fds[1]);
      if (::chdir(dir.c_str()) != 0) ::_exit(120);
      for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> argv{const_cast<char*>(binary)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(binary, argv.data());
      ::_exit(121);
    }
    ::close(fds[0]);
    keys_ = fds[1];
    if (::write(keys_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) return;
  }
  ~Running() {
    if (pid_ > 0 && code_ < 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (keys_ >= 0) ::close(keys_);
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // The exit code (128 + the signal when one killed it), or -1 on timeout.
  int wait_exit(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (code_ < 0 && Clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_)
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      else
        std::this_thread::sleep_for(1ms);
    }
    return code_;
  }

  // Waits until the test holds; false on timeout.
  template <typename Test>
  static bool wait_until(Test test, std::chrono::milliseconds timeout = 10s) {
    auto deadline = Clock::now() + timeout;
    while (!test()) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

 private:
  pid_t pid_ = -1;
  int keys_ = -1;
  int code_ = -1;
};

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
int terminate(Running& zek, Clock::duration& took) {
  auto sent = Clock::now();
  ::kill(zek.pid(), SIGTERM);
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
    Running zek(dir.path(), {}, {}, "Rleased.bin\r");
    ASSERT_TRUE(zek.started());
    ASSERT_TRUE(Running::wait_until([] { return lease_broken != 0; })) << "the program never opened the file";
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
  Running zek(dir.path(), {}, {}, "Rbig.hex\r");
  ASSERT_TRUE(zek.started());
  ASSERT_TRUE(Running::wait_until([&] { return has_open(zek.pid(), dir.path() + "/big.hex"); }));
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
  Running zek(dir.path(), {"/E1024"}, {"ZEK_DOS=ems=4096"}, "PO.S37 0 40DFFFF\r");
  ASSERT_TRUE(zek.started());
  auto new_file = [] {
    for (const std::string& name : directory_names())
      if (name.starts_with(".zek-")) return true;
    return false;
  };
  ASSERT_TRUE(Running::wait_until(new_file)) << read_file("screen.txt");
  Clock::duration took{};
  EXPECT_EQ(terminate(zek, took), 128 + SIGTERM);
  EXPECT_LT(took, promptly);
  EXPECT_EQ(directory_names(), std::set<std::string>{"screen.txt"});
}

}  // namespace
}  // namespace zek::test
