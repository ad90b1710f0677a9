// Program entry: the console on standard input and output, the program
// object, and the exit path every end of the program takes.
#include <sys/resource.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "shell/environment.h"
#include "shell/machine_select.h"
#include "platform/console/terminal.h"
#include "platform/console/text.h"
#include "shell/startup.h"
#include "shell/zek.h"

namespace {

enum class Request { run, help, version };

// --help and --version, wherever they stand, before anything else: the first
// of them decides. Every other argument keeps its meaning.
Request request_of(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) return Request::help;
    if (std::strcmp(argv[i], "--version") == 0) return Request::version;
  }
  return Request::run;
}

// Prints the help or the version through the console's encoder, and reads no
// key: the terminal stays as it is.
int answer(Request request, zek::ConsoleEncoding encoding) {
  zek::TerminalDevice terminal(-1, STDOUT_FILENO, encoding);
  zek::Console con(terminal);
  if (request == Request::help)
    zek::print_help(con);
  else
    zek::print_line(con, "zek " ZEK_VERSION);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  const zek::Environment env = zek::read_environment();
  zek::ConsoleEncoding encoding{};
  const bool encoding_known = zek::console_encoding_from(env.console, encoding);
  if (Request request = request_of(argc, argv); request != Request::run) {
    // A setting that is not understood gives way to the locale's encoding here.
    if (!encoding_known) zek::console_encoding_from(nullptr, encoding);
    return answer(request, encoding);
  }
  if (!encoding_known) {
    std::fprintf(stderr, "zek: ZEK_CONSOLE must be utf-8 or cp932\n");
    return 1;
  }
  std::vector<std::string> args;
  std::vector<bool> usable;
  for (int i = 0; i < argc; ++i) {
    auto converted = zek::name_from_locale(argv[i]);
    usable.push_back(converted.has_value());
    args.push_back(converted ? *converted : std::string(argv[i]));
  }

  int code = 0;
  {
    zek::TerminalDevice terminal(STDIN_FILENO, STDOUT_FILENO, encoding);
    std::unique_ptr<zek::Machine> machine;  // outlives the program object and its exit handlers
    zek::Zek z(terminal);
    try {
      // The simulated PC, or a real one: ZEK_MACHINE and ZEK_SIM.
      auto choice = zek::choose_machine(env.machine, env.sim, z.con);
      if (!choice.machine) {
        zek::print_line(z.con, choice.error.c_str());
        zek::program_exit(1);
      }
      machine = std::move(choice.machine);
      z.board.machine = machine.get();
      z.board.simulated = choice.simulated;
      zek::zek_main(z, env, args, usable);
    } catch (const zek::ProgramExit& e) {
      code = e.code;
    } catch (const std::exception& e) {
      // A fault of the program itself: still leave through the exit handlers,
      // so the socket is switched off and the terminal restored.
      zek::print_line(z.con, (std::string("Err:") + e.what()).c_str());
      code = 1;
    }
    z.exits.run();
  }
  if (code > 128 && code < 128 + 32) {
    // Ended by a signal: end the same way, now that everything is restored.
    // QUIT would also leave a core of this clean ending, which tells nothing.
    if (code - 128 == SIGQUIT) {
      struct rlimit no_core {};
      setrlimit(RLIMIT_CORE, &no_core);
    }
    std::signal(code - 128, SIG_DFL);
    std::raise(code - 128);
  }
  return code;
}
