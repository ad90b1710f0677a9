/*
 * Starts the program under test in a forked child and feeds it keys while gathering what it
 * writes. One class gives the child a pseudo-terminal, another keeps its key pipe open, and
 * run_piped plays a whole script at once. All of them prepare descriptors first, fork through
 * ZekProcess and then let go of the child's ends, because an end of output shows only when no
 * writer is left. The waiting calls turn a time limit into one deadline and poll against what
 * remains of it. Output is gathered only while such a call runs, since no background reader
 * exists.
 */
#include "support/pty_session.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace zek::test {

namespace {

using clock = std::chrono::steady_clock;

// A descriptor of the test becomes one of the program's standard streams.
void put_stream(int fd, int target) {
  // closed_stream is negative too, so the target is closed before the next test returns; -1 leaves
  // the target as it was inherited.
  if (fd == closed_stream) close(target);
  if (fd < 0) return;
  // dup2 onto the same number does nothing and would leave close-on-exec set, whereas a real
  // duplicate starts with the flag cleared.
  if (fd == target)
    fcntl(fd, F_SETFD, 0);  // it is already there: only keep it across the exec
  else
    dup2(fd, target);
}

// Runs between fork and exec and leaves only through execv or _exit, so the child never returns
// into the test's code or runs its exit handlers. A directory that can't be entered gives code
// 126, a binary that can't be run 127.
[[noreturn]] void start_in_child(const char* program, const std::string& cwd, const std::vector<std::string>& args,
                                 const std::vector<std::string>& env, const Streams& streams) {
  if (streams.terminal) {
    // Only a session leader without a controlling terminal can take one, so setsid has to come
    // before TIOCSCTTY.
    setsid();
    ioctl(streams.in, TIOCSCTTY, 0);
  }
  put_stream(streams.in, 0);
  put_stream(streams.out, 1);
  put_stream(streams.err, 2);
  if (chdir(cwd.c_str()) != 0) _exit(126);
  // What the tests compare is the console's own bytes in the system's own
  // texts, whatever the machine's locale and whether the output is a
  // terminal; a test that wants otherwise says so in its entries (an empty
  // value counts as not set).
  static char raw_output[] = "ZEK_OUTPUT=raw";
  static char system_texts[] = "ZEK_LANG=ja";
  // putenv keeps the pointer instead of copying, so each entry must live until the exec. A later
  // entry replaces an earlier one of the same name: "ZEK_LANG=en" in env wins over the default.
  putenv(raw_output);
  putenv(system_texts);
  for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // execv does not search PATH, and a relative program path is resolved from cwd, as chdir has
  // already happened.
  execv(argv[0], argv.data());
  _exit(127);
}

// A pipe whose two ends are close-on-exec: only what is made a standard
// stream reaches the program.
void make_pipe(Fd& read_end, Fd& write_end) {
  int fds[2];
  // A copy of the keys' write end surviving in the program would keep its own standard input from
  // ever reaching the end.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  read_end = Fd(fds[0]);
  write_end = Fd(fds[1]);
}

// Reads what `fd` holds now into `into`, without waiting; `ended` is set at
// the end of its output. Whether anything was read.
bool read_available(int fd, std::string& into, bool& ended) {
  bool got = false;
  char buf[65536];
  // Reads until the descriptor has nothing more, so it must be non-blocking. An interrupted read
  // returns without setting `ended`, and a later call carries on.
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      into.append(buf, static_cast<size_t>(n));
      got = true;
      continue;
    }
    // A terminal whose program has gone reads as an error (EIO), a pipe as 0.
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) ended = true;
    return got;
  }
}

// A pipe may take only part of the bytes, so the rest is offered again from `done`.
void write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("the keys could not be written");
    done += static_cast<size_t>(n);
  }
}

int left_ms(clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
  // A negative timeout would make poll wait for ever, so a passed deadline becomes 0. Fractions
  // are dropped: 0.4 ms left also gives 0.
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

const char* zek_binary() {
  const char* b = std::getenv("ZEK_BINARY");
  if (b == nullptr) throw std::runtime_error("ZEK_BINARY is not set");
  return b;
}

// A program that called exit(3) gives 3; one ended by SIGKILL (9) gives 137.
int exit_code(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

void Fd::reset() {
  if (fd_ >= 0) close(fd_);
  // With -1 stored, a second reset or the destructor closes nothing, and a number reused by
  // another descriptor stays untouched.
  fd_ = -1;
}

// ---------------------------------------------------------------------------

ZekProcess::ZekProcess(const std::string& cwd, const std::vector<std::string>& args,
                       const std::vector<std::string>& env, const Streams& streams) {
  // Looked up before the fork, so an unset variable throws in the test and not in the child.
  const char* program = zek_binary();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) start_in_child(program, cwd, args, env, streams);
}

ZekProcess::~ZekProcess() {
  // A status of 0 or more means the child is already reaped and its pid may belong to another
  // process, so it must not be killed then.
  if (pid_ > 0 && status_ < 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
}

bool ZekProcess::ended() {
  if (status_ >= 0) return true;
  int status = 0;
  // WNOHANG makes waitpid return 0 while the child runs. The status is stored once, because a
  // reaped child can't be waited for again.
  if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
  return status_ >= 0;
}

int ZekProcess::wait_exit(std::chrono::milliseconds timeout, const std::function<void()>& meanwhile) {
  auto deadline = clock::now() + timeout;
  // The end is checked before the deadline, so even a timeout of 0 looks once. `meanwhile`
  // replaces the sleep and has to do its own waiting, or the loop spins.
  while (!ended()) {
    if (clock::now() >= deadline) return -1;
    if (meanwhile)
      meanwhile();
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return exit_code(status_);
}

int ZekProcess::wait() {
  if (status_ < 0) waitpid(pid_, &status_, 0);
  return exit_code(status_);
}

void ZekProcess::signal(int sig) const { kill(pid_, sig); }

// ---------------------------------------------------------------------------

PtySession::PtySession(const std::string& cwd, const std::vector<std::string>& args,
                       const std::vector<std::string>& env)
    : PtySession(cwd, args, env, Options{}) {}

PtySession::PtySession(const std::string& cwd, const std::vector<std::string>& args,
                       const std::vector<std::string>& env, const Options& options) {
  master_ = Fd(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (master_.get() < 0 || grantpt(master_.get()) != 0 || unlockpt(master_.get()) != 0)
    throw std::runtime_error("no pseudo-terminal");
  char name[128];
  if (ptsname_r(master_.get(), name, sizeof name) != 0) throw std::runtime_error("no pseudo-terminal name");
  slave_ = Fd(open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (slave_.get() < 0) throw std::runtime_error("the pseudo-terminal does not open");
  struct winsize ws {};
  ws.ws_row = 25;
  ws.ws_col = 80;
  ioctl(slave_.get(), TIOCSWINSZ, &ws);
  // read_available and write_keys both rely on EAGAIN from this end to know when to stop.
  fcntl(master_.get(), F_SETFL, O_NONBLOCK);

  Streams streams{slave_.get(), slave_.get(), slave_.get(), true};
  Fd err_write;
  if (options.errors_apart) {
    make_pipe(err_, err_write);
    fcntl(err_.get(), F_SETFL, O_NONBLOCK);
    streams.err = err_write.get();
  }
  // This local write end, like err_write, closes when the constructor returns. The program's copy
  // then decides when the pipe ends.
  Fd out_write;
  if (options.output_through_tee) {
    make_pipe(out_, out_write);
    fcntl(out_.get(), F_SETFL, O_NONBLOCK);
    streams.out = out_write.get();
    // The tee needs the program's side of the terminal, since bytes written to master_ would
    // arrive as typed keys. The duplicate stays open when slave_ is reset below.
    tee_terminal_ = Fd(dup(slave_.get()));
  }
  process_.emplace(cwd, args, env, streams);
  // Closed only after the fork, when the child has its own copy. Once nobody holds this side,
  // reading master_ fails and the screen counts as ended.
  if (!options.hold_terminal) slave_.reset();
}

bool PtySession::tee_output() {
  const size_t before = log_.size();
  bool out_ended = false;
  read_available(out_.get(), log_, out_ended);
  // Starts at the old length of the log, so only the bytes just read go to the terminal.
  for (size_t at = before; at < log_.size();) {
    ssize_t n = write(tee_terminal_.get(), log_.data() + at, log_.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
  if (out_ended) {
    out_.reset();
    tee_terminal_.reset();  // as tee ends, its hold on the terminal goes
  }
  return log_.size() > before;
}

bool PtySession::read_output(int timeout_ms) {
  struct pollfd fds[3];
  nfds_t n = 0;
  if (out_.get() >= 0) fds[n++] = {out_.get(), POLLIN, 0};
  // An ended terminal would make poll return at once each time, so it is left out.
  if (!screen_ended_) fds[n++] = {master_.get(), POLLIN, 0};
  if (err_.get() >= 0) fds[n++] = {err_.get(), POLLIN, 0};
  // With nothing left to read, the poll only waits.
  if (poll(fds, n, timeout_ms) <= 0) return false;
  bool got = false;
  // Poll only wakes the call: every open source is then read, and an idle one returns at once. The
  // tee goes first, so what it puts on the terminal can be picked up by the screen read that
  // follows.
  if (out_.get() >= 0) got = tee_output();
  // The read stands left of `|| got`; the other way round it would be skipped whenever the tee had
  // brought something.
  if (!screen_ended_) got = read_available(master_.get(), screen_, screen_ended_) || got;
  if (err_.get() >= 0) {
    bool errors_ended = false;
    got = read_available(err_.get(), errors_, errors_ended) || got;
    if (errors_ended) err_.reset();
  }
  return got;
}

bool PtySession::wait_for(const std::string& text, std::chrono::milliseconds timeout) {
  auto deadline = clock::now() + timeout;
  for (;;) {
    size_t at = screen_.find(text, mark_);
    if (at != std::string::npos) {
      // The mark moves past the match, so equal texts are matched one by one: on a screen of
      // "A>A>", waiting for "A>" sets the mark to 2, then to 4, and a third wait needs new output.
      // A failed wait leaves it in place.
      mark_ = at + text.size();
      return true;
    }
    if (screen_ended_ || clock::now() >= deadline) return false;
    read_output(left_ms(deadline));
  }
}

bool PtySession::write_keys(const std::string& keys) {
  size_t done = 0;
  while (done < keys.size()) {
    ssize_t n = write(master_.get(), keys.data() + done, keys.size() - done);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      // The terminal's input is full: the program reads on once its output
      // is taken, unless it has ended.
      if (ended()) return false;
      read_output(1);
      continue;
    }
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void PtySession::send(const std::string& keys) {
  if (!write_keys(keys)) throw std::runtime_error("write to the terminal failed");
}

int PtySession::wait_exit(std::chrono::milliseconds timeout) {
  // Reading while waiting keeps the program from blocking on a full terminal; the 5 ms poll also
  // paces the loop.
  int code = process_->wait_exit(timeout, [this] { read_output(5); });
  if (!ended()) return -1;
  // Output written just before the exit may still be buffered, so it is read until a call brings
  // nothing.
  while (read_output(0)) {
  }
  return code;
}

unsigned long PtySession::local_flags() const {
  struct termios t {};
  // The master end reports the settings shared by the pair, so this works after slave_ has been
  // closed.
  tcgetattr(master_.get(), &t);
  return t.c_lflag;
}

void PtySession::cook_terminal() {
  struct termios t {};
  tcgetattr(master_.get(), &t);
  t.c_iflag |= ICRNL | IXON;
  t.c_oflag |= OPOST;
  t.c_lflag |= ECHO | ICANON | IEXTEN | ISIG;
  // TCSANOW applies at once and keeps input not yet read.
  tcsetattr(master_.get(), TCSANOW, &t);
}

int PtySession::unread_keys() const {
  int unread = 0;
  // Asked on the program's side, because the master end would count output instead of keys.
  if (slave_.get() < 0 || ioctl(slave_.get(), FIONREAD, &unread) != 0) return -1;
  return unread;
}

// ---------------------------------------------------------------------------

PipeSession::PipeSession(const std::string& cwd, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const std::string& keys,
                         const std::string& output_file) {
  Fd keys_read;
  make_pipe(keys_read, keys_);
  Fd out_write;
  if (output_file.empty()) {
    make_pipe(out_, out_write);
    fcntl(out_.get(), F_SETFL, O_NONBLOCK);
  } else {
    out_write = Fd(open((cwd + "/" + output_file).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (out_write.get() < 0) throw std::runtime_error("the output file does not open");
  }
  // With a file, output and error share one open description and hence one offset, so neither
  // overwrites the other. Without one, standard error stays the test's own.
  Streams streams{keys_read.get(), out_write.get(), output_file.empty() ? -1 : out_write.get(), false};
  process_.emplace(cwd, args, env, streams);
  // keys_read is still open here, so a program that has already ended can't cause SIGPIPE during
  // this write.
  write_all(keys_.get(), keys);
}

bool PipeSession::wait_for(const std::string& text, std::chrono::milliseconds timeout) {
  auto deadline = clock::now() + timeout;
  // With output going to a file there is nothing to read, so the wait gives up without polling.
  bool ended = out_.get() < 0;
  for (;;) {
    // Searches from the start each time, unlike PtySession: a text found once is found again by
    // the next call.
    if (screen_.find(text) != std::string::npos) return true;
    if (ended || clock::now() >= deadline) return false;
    struct pollfd pfd {out_.get(), POLLIN, 0};
    if (poll(&pfd, 1, left_ms(deadline)) > 0) read_available(out_.get(), screen_, ended);
  }
}

// ---------------------------------------------------------------------------

std::string run_piped(const std::string& cwd, const std::vector<std::string>& args, const std::string& keys, int* code,
                      const std::vector<std::string>& env, std::chrono::milliseconds timeout) {
  ::signal(SIGPIPE, SIG_IGN);  // the program may end before it read every key
  Fd keys_read;
  Fd keys_write;
  Fd out_read;
  Fd out_write;
  make_pipe(keys_read, keys_write);
  make_pipe(out_read, out_write);
  ZekProcess process(cwd, args, env, Streams{keys_read.get(), out_write.get(), -1, false});
  // Both child ends must go here: the writer gets an error once the program is gone, and the read
  // loop sees the end of output.
  keys_read.reset();
  out_write.reset();
  // Keys go in from a thread, so a large output cannot block the writer.
  std::thread writer([fd = keys_write.release(), keys] {
    size_t done = 0;
    while (done < keys.size()) {
      ssize_t n = write(fd, keys.data() + done, keys.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    // The thread owns the released descriptor, and closing it is what gives the program its end of
    // input.
    close(fd);
  });
  // A program that does not end in time, or writes without end, is killed,
  // so that a test fails instead of waiting for ever.
  constexpr size_t output_max = size_t{64} << 20;
  std::string output;
  char buf[65536];
  auto deadline = clock::now() + timeout;
  for (;;) {
    int left = left_ms(deadline);
    struct pollfd pfd {out_read.get(), POLLIN, 0};
    // The size is checked before each read, so the output can pass output_max by at most one
    // buffer of 65536 bytes.
    if (left <= 0 || output.size() > output_max || poll(&pfd, 1, left) == 0) {
      process.signal(SIGKILL);
      break;
    }
    ssize_t n = read(out_read.get(), buf, sizeof buf);
    if (n <= 0) break;
    output.append(buf, static_cast<size_t>(n));
  }
  // Closed before the wait, so a program still writing gets an error instead of blocking on a full
  // pipe.
  out_read.reset();
  int status = process.wait();
  // Joined after the program is reaped: its read end is gone by then, so a writer blocked on a
  // full pipe fails and finishes.
  writer.join();
  if (code) *code = status;
  return output;
}

}  // namespace zek::test
