#include "platform/dos/interpreter.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/console/end_signal.h"

extern char** environ;

namespace zek {

namespace {

constexpr const char* fallback_interpreter = "/bin/sh";

// SIGINT and SIGQUIT ignored, as for the life of a child that has the
// terminal; put back as they were on destruction.
class ChildHasTheKeys {
 public:
  ChildHasTheKeys() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &saved_int_);
    sigaction(SIGQUIT, &ignore, &saved_quit_);
  }
  ~ChildHasTheKeys() {
    sigaction(SIGINT, &saved_int_, nullptr);
    sigaction(SIGQUIT, &saved_quit_, nullptr);
  }
  ChildHasTheKeys(const ChildHasTheKeys&) = delete;
  ChildHasTheKeys& operator=(const ChildHasTheKeys&) = delete;

 private:
  struct sigaction saved_int_ {};
  struct sigaction saved_quit_ {};
};

// How long a child that was passed an ending signal is given to end.
constexpr auto passed_signal_grace = std::chrono::milliseconds(900);
// How often the wait looks whether the child has ended or a signal came.
constexpr auto wait_step = std::chrono::milliseconds(20);

// Starts path; the child gets the default dispositions and an empty mask.
bool spawn(const std::string& path, const std::string& command_line, ChildGroup group, pid_t& pid) {
  std::vector<std::string> words = {path};
  if (!command_line.empty()) {
    words.emplace_back("-c");
    words.push_back(command_line);
  }
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGPIPE}) sigaddset(&defaults, sig);
  sigset_t empty;
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &empty);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (group == ChildGroup::own) {
    posix_spawnattr_setpgroup(&attr, 0);
    flags = static_cast<short>(flags | POSIX_SPAWN_SETPGROUP);
  }
  posix_spawnattr_setflags(&attr, flags);
  int error = posix_spawn(&pid, path.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  return error == 0;
}

}  // namespace

std::string interpreter_path(const InterpreterChoice& choice, int attempt) {
  const char* first = fallback_interpreter;
  if (choice.comspec != nullptr && *choice.comspec != '\0')
    first = choice.comspec;
  else if (choice.shell != nullptr && *choice.shell != '\0')
    first = choice.shell;
  if (attempt == 0) return first;
  if (attempt == 1 && std::string_view(first) != fallback_interpreter) return fallback_interpreter;
  return {};
}

namespace {

void send(pid_t pid, ChildGroup group, int sig) {
  if (group == ChildGroup::own)
    killpg(pid, sig);
  else
    kill(pid, sig);
}

// Waits for the child. A terminating signal is passed on to it at once; a
// child that has not ended within the grace is killed.
std::optional<int> wait_child(pid_t pid, ChildGroup group) {
  using clock = std::chrono::steady_clock;
  std::optional<clock::time_point> passed_at;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    if (r < 0 && errno != EINTR) return std::nullopt;
    if (!passed_at && end_signal_pending()) {
      send(pid, group, end_signal_number());
      passed_at = clock::now();
    }
    if (passed_at && clock::now() - *passed_at >= passed_signal_grace) {
      send(pid, group, SIGKILL);
      while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::nullopt;
      }
      return status;
    }
    // A signal cuts the sleep short.
    std::this_thread::sleep_for(wait_step);
  }
}

}  // namespace

std::optional<int> run_interpreter(const InterpreterChoice& choice, const std::string& command_line,
                                   ChildGroup group) {
  ChildHasTheKeys keys;
  pid_t pid = -1;
  bool started = false;
  for (int attempt = 0; !started; ++attempt) {
    std::string path = interpreter_path(choice, attempt);
    if (path.empty()) return std::nullopt;
    started = spawn(path, command_line, group, pid);
  }
  return wait_child(pid, group);
}

}  // namespace zek
