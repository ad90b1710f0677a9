// The built zek under a pseudo-terminal: keys sent, the screen read back.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace zek::test {

class PtySession {
 public:
  // Starts the binary named by ZEK_BINARY in `cwd` with the arguments and
  // extra environment entries ("NAME=value").
  PtySession(const std::string& cwd, const std::vector<std::string>& args, const std::vector<std::string>& env = {});
  ~PtySession();

  // Reads until the screen (everything read so far) holds `text` after the
  // last match; false on timeout or end of output.
  bool wait_for(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  void send(const std::string& keys);
  // Waits for the program to end; its exit code, or 128 + signal.
  int wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  void signal(int sig);
  // The terminal's local flags as the program left them.
  unsigned long local_flags() const;
  // Puts the terminal back in its ordinary line mode, as a shell does when
  // one of its jobs stops.
  void cook_terminal();

  const std::string& screen() const { return screen_; }

 private:
  bool read_some(int timeout_ms);

  int master_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
  std::string screen_;
  size_t mark_ = 0;
};

// Runs the binary with standard input from `keys` through a pipe and returns
// standard output; exit code in *code. A program still running after the
// timeout, or that wrote more than 64 MB, is killed (code 128 + SIGKILL).
std::string run_piped(const std::string& cwd, const std::vector<std::string>& args, const std::string& keys,
                      int* code, const std::vector<std::string>& env = {},
                      std::chrono::milliseconds timeout = std::chrono::seconds(20));

}  // namespace zek::test
