// Runs a session of the corpus on the built program, in a fresh temporary
// directory that is its working directory, so that its file names are
// relative and no path of the machine enters what it shows.
//
// A piped session has the whole of its keys, and their end, waiting on
// standard input before the program starts, so that a loop that ends at the
// next key of a script finds it at its first look, however slow the machine.
// A session at the terminal sends its keys only after the text its steps
// wait for; a key that is to stop a running command is typed ahead with the
// command's own line, so the command finds it at its first poll, or, where a
// step skips, the varying stretch is left out of what is compared.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "corpus/corpus.h"
#include "support/pty_session.h"

namespace zek::test::corpus {

namespace fs = std::filesystem;

namespace {

using clock = std::chrono::steady_clock;

// How long a step at the terminal may wait for its text: a failed replay
// ends in this time, not in the harness's much longer one.
constexpr std::chrono::seconds terminal_step_limit{30};
// What stands for a stretch left out of the screen or the trace.
constexpr std::string_view skipped = std::string_view("\0skipped\0", 9);

class ScratchDir {
 public:
  ScratchDir() {
    char pattern[] = "/tmp/zek-corpus-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("no temporary directory");
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A file's bytes, none when it is not there.
std::string bytes_left_in(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The trace's file: the last ZEK_TRACE entry, when it names one.
std::string trace_name(const std::vector<std::string>& env) {
  std::string name;
  for (const std::string& e : env)
    if (e.rfind("ZEK_TRACE=", 0) == 0) name = e.substr(10);
  return name;
}

void put_inputs(const std::string& dir, const std::vector<File>& files) {
  for (const File& f : files) {
    fs::path path = fs::path(dir) / f.name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << f.bytes;
  }
}

// Everything the session left, but its trace, in order of name.
void take_results(const std::string& dir, const std::string& trace, Outcome& o) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), dir).string());
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string bytes = bytes_left_in(fs::path(dir) / name);
    if (!trace.empty() && name == trace) {
      o.traced = true;
      o.trace = std::move(bytes);
    } else {
      o.left.push_back({name, std::move(bytes)});
    }
  }
}

// The program's name and place must not enter what it shows: it reads its
// configuration from beside itself when the working directory has none, and
// names that file by the program's own name.
void check_program() {
  const fs::path program(zek_binary());
  if (program.filename() != "zek")
    throw std::runtime_error("ZEK_BINARY must name a program called zek, not " + program.string());
  if (fs::exists(program.parent_path() / "zek.CFG"))
    throw std::runtime_error((program.parent_path() / "zek.CFG").string() +
                             " would be read by every session: remove it");
}

void piped(const Session& s, const std::vector<std::string>& env, const std::string& dir, Outcome& o) {
  ::signal(SIGPIPE, SIG_IGN);
  int in[2];
  int out[2];
  int err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error("no pipes");
  Fd keys_read(in[0]);
  Fd keys_write(in[1]);
  Fd out_read(out[0]);
  Fd out_write(out[1]);
  Fd err_read(err[0]);
  Fd err_write(err[1]);
  if (s.keys.size() > 60000) throw std::runtime_error(s.name + ": more keys than a pipe holds");
  for (size_t done = 0; done < s.keys.size();) {
    ssize_t n = write(keys_write.get(), s.keys.data() + done, s.keys.size() - done);
    if (n <= 0) throw std::runtime_error("the keys could not be written");
    done += static_cast<size_t>(n);
  }
  keys_write.reset();
  ZekProcess process(dir, s.args, env, Streams{keys_read.get(), out_write.get(), err_write.get(), false});
  keys_read.reset();
  out_write.reset();
  err_write.reset();

  constexpr size_t output_max = size_t{64} << 20;
  const auto deadline = clock::now() + session_time_limit;
  std::string* into[2] = {&o.out, &o.err};
  Fd* from[2] = {&out_read, &err_read};
  char buf[65536];
  while (out_read.get() >= 0 || err_read.get() >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    if (left <= 0 || o.out.size() + o.err.size() > output_max) {
      o.problem = left <= 0 ? "the program did not end in time" : "the program wrote without end";
      process.signal(SIGKILL);
      break;
    }
    struct pollfd fds[2];
    nfds_t n = 0;
    int which[2];
    for (int i = 0; i < 2; ++i) {
      if (from[i]->get() < 0) continue;
      which[n] = i;
      fds[n++] = {from[i]->get(), POLLIN, 0};
    }
    if (poll(fds, n, static_cast<int>(left)) <= 0) continue;
    for (nfds_t k = 0; k < n; ++k) {
      if (fds[k].revents == 0) continue;
      ssize_t got = read(fds[k].fd, buf, sizeof buf);
      if (got > 0)
        into[which[k]]->append(buf, static_cast<size_t>(got));
      else if (got == 0 || errno != EINTR)
        from[which[k]]->reset();
    }
  }
  o.status = process.wait();
}

// The text with the stretches [from, to) left out.
std::string without(const std::string& text, const std::vector<std::pair<size_t, size_t>>& stretches) {
  std::string kept;
  size_t at = 0;
  for (auto [from, to] : stretches) {
    from = std::min(from, text.size());
    to = std::min(std::max(to, from), text.size());
    kept.append(text, at, from - at);
    kept.append(skipped);
    at = to;
  }
  kept.append(text, at);
  return kept;
}

size_t file_size(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
}

void at_terminal(const Session& s, const std::vector<std::string>& env, const std::string& dir,
                 const std::string& trace, Outcome& o) {
  PtySession t(dir, s.args, env, PtySession::Options{.errors_apart = true});
  const std::string trace_path = trace.empty() ? "" : dir + "/" + trace;
  size_t found_end = 0;  // where the text last waited for ends, as the session's own mark
  size_t trace_at_prompt = 0;
  // Where a skip began, until the next text found (the screen) or prompt (the trace).
  constexpr size_t none = std::string::npos;
  size_t screen_skip = none;
  size_t trace_skip = none;
  std::vector<std::pair<size_t, size_t>> screen_left_out;
  std::vector<std::pair<size_t, size_t>> trace_left_out;
  for (const Step& step : s.steps) {
    switch (step.kind) {
      case Step::Kind::wait:
      case Step::Kind::prompt: {
        if (!t.wait_for(step.text, terminal_step_limit)) {
          const std::string& screen = t.screen();
          o.problem =
              "the screen never showed [" + escape(step.text, Form::line) + "]; it ends with [" +
              escape(std::string_view(screen).substr(screen.size() > 200 ? screen.size() - 200 : 0), Form::line) + "]";
          break;
        }
        size_t at = t.screen().find(step.text, found_end);
        found_end = at + step.text.size();
        if (screen_skip != none) screen_left_out.emplace_back(screen_skip, at);
        screen_skip = none;
        if (step.kind == Step::Kind::prompt) {
          trace_at_prompt = trace_path.empty() ? 0 : file_size(trace_path);
          if (trace_skip != none) trace_left_out.emplace_back(trace_skip, trace_at_prompt);
          trace_skip = none;
        }
        break;
      }
      case Step::Kind::send:
        if (!t.write_keys(step.text)) o.problem = "the keys [" + escape(step.text, Form::line) + "] were not taken";
        break;
      case Step::Kind::skip:
        screen_skip = found_end;
        trace_skip = trace_at_prompt;
        break;
      case Step::Kind::signal:
        t.signal(std::stoi(step.text));
        break;
    }
    if (!o.problem.empty()) break;
  }
  // A skip to the end leaves out everything after it.
  if (screen_skip != none) screen_left_out.emplace_back(screen_skip, none);
  o.status = t.wait_exit(terminal_step_limit);
  if (o.status == -1 && o.problem.empty()) o.problem = "the program did not end";
  o.out = without(t.screen(), screen_left_out);
  o.err = t.errors();
  take_results(dir, trace, o);
  if (trace_skip != none) trace_left_out.emplace_back(trace_skip, none);
  if (o.traced) o.trace = without(o.trace, trace_left_out);
}

}  // namespace

Outcome run_session(const Session& s, const std::vector<std::string>& variant_env) {
  check_program();
  ScratchDir dir;
  put_inputs(dir.path(), s.files);
  std::vector<std::string> env = s.env;
  env.insert(env.end(), variant_env.begin(), variant_env.end());
  const std::string trace = trace_name(env);
  Outcome o;
  if (s.at_terminal) {
    at_terminal(s, env, dir.path(), trace, o);
  } else {
    piped(s, env, dir.path(), o);
    take_results(dir.path(), trace, o);
  }
  return o;
}

}  // namespace zek::test::corpus
