// The built zek started from a test: under a pseudo-terminal (keys sent, the
// screen read back), with its keys from a pipe that stays open, or a whole
// script through pipes. Every way starts it alike: the binary named by
// ZEK_BINARY, in a given directory, with ZEK_OUTPUT=raw and ZEK_LANG=ja (the
// console's bytes, the system's texts), the arguments and the extra
// environment entries ("NAME=value") given, which may override those two.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zek::test {

// How long a step (a text awaited, an exit), or a whole piped session, may
// take before a test gives up on the program as hung. They only bound a
// failure: a step that passes ends as soon as its text or its exit comes,
// so they are generous enough for a machine loaded by many tests at once
// under the sanitizers.
inline constexpr std::chrono::seconds step_time_limit{60};
inline constexpr std::chrono::seconds session_time_limit{120};

// The binary named by ZEK_BINARY; throws when it is not set.
const char* zek_binary();

// The exit code of a wait status, or 128 + the signal that ended the process.
int exit_code(int wait_status);

// A descriptor of this process, closed when this goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset();

 private:
  int fd_ = -1;
};

// What becomes the program's standard streams: a descriptor of this process
// for each, -1 to keep this process's own, or closed_stream for none.
inline constexpr int closed_stream = -2;
struct Streams {
  int in = -1;
  int out = -1;
  int err = -1;
  // `in` is a terminal, made the program's controlling one in a session of
  // its own, as a shell does for a job it starts.
  bool terminal = false;
};

// The program started in a child process, killed and reaped when this goes
// while it still runs. Descriptors of this process that are close-on-exec do
// not reach it.
class ZekProcess {
 public:
  ZekProcess(const std::string& cwd, const std::vector<std::string>& args, const std::vector<std::string>& env,
             const Streams& streams);
  ~ZekProcess();
  ZekProcess(const ZekProcess&) = delete;
  ZekProcess& operator=(const ZekProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Whether it has ended; reaps it when it has.
  bool ended();
  // Waits for the end; its exit code (128 + signal), or -1 when it has not
  // ended within the timeout. Between looks `meanwhile` runs (reading its
  // output, say); without it, 1 ms passes.
  int wait_exit(std::chrono::milliseconds timeout, const std::function<void()>& meanwhile = {});
  // Waits for the end however long it takes; its exit code.
  int wait();
  // The wait status once it has ended, -1 before.
  int status() const { return status_; }
  void signal(int sig) const;

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

// The program under a pseudo-terminal of 80 columns and 25 lines.
class PtySession {
 public:
  struct Options {
    // Standard error to a pipe of its own, read into errors(), instead of
    // the terminal.
    bool errors_apart = false;
    // Keeps the terminal's other end open here, for unread_keys(). The
    // screen then never reaches an end of output.
    bool hold_terminal = false;
    // Standard output to a pipe whose bytes the session writes on to the
    // terminal as they come, and keeps in log(): zek | tee log.
    bool output_through_tee = false;
  };

  PtySession(const std::string& cwd, const std::vector<std::string>& args, const std::vector<std::string>& env = {});
  PtySession(const std::string& cwd, const std::vector<std::string>& args, const std::vector<std::string>& env,
             const Options& options);

  // Reads until the screen (everything read so far) holds `text` after the
  // last match; false on timeout or end of output.
  bool wait_for(const std::string& text, std::chrono::milliseconds timeout = step_time_limit);
  // Types the keys; throws when the terminal does not take them.
  void send(const std::string& keys);
  // Types the keys, reading output while the terminal's input is full; false
  // when the terminal did not take them all.
  bool write_keys(const std::string& keys);
  // Reads what the program has written, waiting up to `timeout_ms` for the
  // first of it; false when nothing came.
  bool read_output(int timeout_ms);
  // Waits for the program to end; its exit code, or 128 + signal; -1 when it
  // has not ended within the timeout.
  int wait_exit(std::chrono::milliseconds timeout = step_time_limit);
  bool ended() { return process_->ended(); }
  void signal(int sig) { process_->signal(sig); }
  pid_t pid() const { return process_->pid(); }
  // The terminal's local flags as the program left them.
  unsigned long local_flags() const;
  // Puts the terminal back in its ordinary line mode, as a shell does when
  // one of its jobs stops.
  void cook_terminal();
  // The keys typed that the program has not read yet; -1 unless the session
  // holds the terminal.
  int unread_keys() const;

  const std::string& screen() const { return screen_; }
  const std::string& errors() const { return errors_; }
  const std::string& log() const { return log_; }

 private:
  // With output_through_tee: what the pipe holds, into the log and onto the
  // terminal.
  bool tee_output();

  Fd master_;
  Fd slave_;
  Fd err_;
  Fd out_;
  Fd tee_terminal_;  // the terminal, for what the tee writes
  bool screen_ended_ = false;
  // Started once the descriptors are ready; ended before they close.
  std::optional<ZekProcess> process_;
  std::string screen_;
  std::string errors_;
  std::string log_;
  size_t mark_ = 0;
};

// The program with its keys from a pipe that stays open while this lasts, so
// that at their end it waits for more instead of ending, as at a terminal
// nobody types at. Its standard output and error go to `output_file` (in
// `cwd`) when one is named, else standard output to a pipe that wait_for
// reads.
class PipeSession {
 public:
  PipeSession(const std::string& cwd, const std::vector<std::string>& args, const std::vector<std::string>& env,
              const std::string& keys, const std::string& output_file = "");

  // Reads until the output holds `text`; false on timeout or end of output.
  bool wait_for(const std::string& text, std::chrono::milliseconds timeout = step_time_limit);
  // Its exit code (128 + signal), or -1 when it has not ended in time.
  int wait_exit(std::chrono::milliseconds timeout) { return process_->wait_exit(timeout); }
  // The wait status once it has ended, -1 before.
  int status() const { return process_->status(); }
  void signal(int sig) { process_->signal(sig); }
  pid_t pid() const { return process_->pid(); }
  const std::string& screen() const { return screen_; }

 private:
  Fd keys_;
  Fd out_;
  std::optional<ZekProcess> process_;
  std::string screen_;
};

// Runs the binary with standard input from `keys` through a pipe and returns
// standard output; exit code in *code. A program still running after the
// timeout, or that wrote more than 64 MB, is killed (code 128 + SIGKILL).
std::string run_piped(const std::string& cwd, const std::vector<std::string>& args, const std::string& keys,
                      int* code, const std::vector<std::string>& env = {},
                      std::chrono::milliseconds timeout = session_time_limit);

}  // namespace zek::test
