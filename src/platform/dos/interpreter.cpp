#include "platform/dos/interpreter.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string_view>
#include <vector>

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

// Starts path; the child gets the default dispositions and an empty mask.
bool spawn(const std::string& path, const std::string& command_line, pid_t& pid) {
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
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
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

int run_interpreter(const InterpreterChoice& choice, const std::string& command_line) {
  ChildHasTheKeys keys;
  pid_t pid = -1;
  bool started = false;
  for (int attempt = 0; !started; ++attempt) {
    std::string path = interpreter_path(choice, attempt);
    if (path.empty()) return -1;
    started = spawn(path, command_line, pid);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

}  // namespace zek
