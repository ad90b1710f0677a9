/*
 * Runs a program either under a pseudo-terminal or through a pair of pipes, and collects what it
 * writes. Both ways fork, and the child goes through the same exec helper, while the parent keeps
 * the other ends. In a session, each read appends to one growing screen text, and waiting for a
 * text searches it from a mark that moves past each match. The raw wait status stays negative
 * until the child is reaped, which tells the destructor whether there is still a process to kill.
 */
#include "e2e/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace zek::test {

namespace {

const char* binary() {
  const char* b = std::getenv("ZEK_BINARY");
  if (b == nullptr) throw std::runtime_error("ZEK_BINARY is not set");
  return b;
}

[[noreturn]] void exec_child(const char* program, const std::string& cwd, const std::vector<std::string>& args,
                             const std::vector<std::string>& env) {
  // _exit ends the forked copy without running the parent's exit handlers or flushing its stdio
  // buffers a second time.
  if (chdir(cwd.c_str()) != 0) _exit(126);
  // putenv keeps the pointer instead of copying, so the strings must live until execv replaces the
  // process.
  for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

// Turns a raw wait status into a shell-style code: exit 1 gives 1, death by SIGKILL (9) gives 128
// + 9 = 137.
int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

PtySession::PtySession(const std::string& cwd, const std::vector<std::string>& args,
                       const std::vector<std::string>& env) {
  struct winsize ws {};
  ws.ws_row = 25;
  ws.ws_col = 80;
  // Looked up before the fork, so a missing variable throws in the parent.
  const char* program = binary();
  pid_ = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) exec_child(program, cwd, args, env);
}

PtySession::~PtySession() {
  if (pid_ > 0 && status_ < 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
  if (master_ >= 0) close(master_);
}

bool PtySession::read_some(int timeout_ms) {
  struct pollfd pfd {master_, POLLIN, 0};
  if (poll(&pfd, 1, timeout_ms) <= 0) return false;
  char buf[4096];
  ssize_t n = read(master_, buf, sizeof buf);
  // On Linux, reading the master fails with EIO once the program's side is closed, so an error
  // counts as end of output.
  if (n <= 0) return false;
  screen_.append(buf, static_cast<size_t>(n));
  return true;
}

bool PtySession::wait_for(const std::string& text, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    size_t at = screen_.find(text, mark_);
    if (at != std::string::npos) {
      // A match at 10 of a 3-character text moves the mark to 13, so the next wait for the same
      // prompt needs a new one.
      mark_ = at + text.size();
      return true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A negative timeout would make poll wait without limit.
    if (left.count() <= 0) return false;
    if (!read_some(static_cast<int>(left.count())) && std::chrono::steady_clock::now() >= deadline) return false;
  }
}

void PtySession::send(const std::string& keys) {
  size_t done = 0;
  while (done < keys.size()) {
    ssize_t n = write(master_, keys.data() + done, keys.size() - done);
    if (n <= 0) throw std::runtime_error("write to the terminal failed");
    done += static_cast<size_t>(n);
  }
}

int PtySession::wait_exit(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (status_ < 0) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      status_ = status;
      break;
    }
    // The status stays negative here, so a later call can wait again and the destructor still
    // kills the program.
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    // Reading while waiting keeps the program from blocking on a full terminal buffer, and the 20
    // ms paces the loop.
    read_some(20);
  }
  // Output written just before the exit may still be in the terminal.
  while (read_some(0)) {
  }
  return decode_status(status_);
}

void PtySession::signal(int sig) { kill(pid_, sig); }

unsigned long PtySession::local_flags() const {
  struct termios t {};
  tcgetattr(master_, &t);
  return t.c_lflag;
}

void PtySession::cook_terminal() {
  struct termios t {};
  tcgetattr(master_, &t);
  t.c_iflag |= ICRNL | IXON;
  t.c_oflag |= OPOST;
  t.c_lflag |= ECHO | ICANON | IEXTEN | ISIG;
  tcsetattr(master_, TCSANOW, &t);
}

std::string run_piped(const std::string& cwd, const std::vector<std::string>& args, const std::string& keys, int* code,
                      const std::vector<std::string>& env, std::chrono::milliseconds timeout) {
  ::signal(SIGPIPE, SIG_IGN);  // the program may end before it read every key
  const char* program = binary();
  int in[2];
  int out[2];
  if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    exec_child(program, cwd, args, env);
  }
  // With the parent's copies closed, the writer gets an error once the program is gone, and the
  // reader sees end of file.
  close(in[0]);
  close(out[1]);
  // Keys go in from a thread, so a large output cannot block the writer.
  std::thread writer([fd = in[1], keys] {
    size_t done = 0;
    while (done < keys.size()) {
      ssize_t n = write(fd, keys.data() + done, keys.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(fd);
  });
  // A program that does not end in time, or writes without end, is killed,
  // so that a test fails instead of waiting for ever.
  constexpr size_t output_max = size_t{64} << 20;
  std::string output;
  char buf[65536];
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    struct pollfd pfd {out[0], POLLIN, 0};
    if (left.count() <= 0 || output.size() > output_max || poll(&pfd, 1, static_cast<int>(left.count())) == 0) {
      kill(pid, SIGKILL);
      break;
    }
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    output.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // The program has been reaped by now, so a writer stuck on a full pipe fails and ends.
  writer.join();
  if (code) *code = decode_status(status);
  return output;
}

}  // namespace zek::test
