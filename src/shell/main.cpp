// Program entry: the console on standard input and output, the program
// object, and the exit path every end of the program takes.
#include <sys/resource.h>
#include <unistd.h>

#include <cctype>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "shell/environment.h"
#include "shell/exit_status.h"
#include "shell/run.h"
#include "shell/oneshot/oneshot.h"
#include "platform/console/terminal.h"
#include "platform/console/text.h"
#include "platform/lang/language.h"
#include "platform/machine/machine_failure.h"
#include "shell/dialogue_report.h"
#include "shell/startup.h"
#include "shell/zek.h"

namespace {

enum class Request { run, help, version, unknown_option };

// An argument in the form of an option: "--" and more, or "-" and a letter.
// A negative number ("-10", an offset) is none; a file whose name begins
// with "-" is given as "./-name".
bool looks_like_option(const char* arg) {
  if (arg[0] != '-') return false;
  if (arg[1] == '-') return true;
  return std::isalpha(static_cast<unsigned char>(arg[1])) != 0;
}

// The options, wherever they stand, before anything else: the first help,
// version or unknown option decides. -k and --keep-going are the session's
// (start-up takes them); every other argument keeps its meaning.
Request request_of(int argc, char** argv, const char*& unknown) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!looks_like_option(arg)) continue;
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) return Request::help;
    if (std::strcmp(arg, "--version") == 0 || std::strcmp(arg, "-V") == 0) return Request::version;
    if (zek::is_keep_going_option(arg)) continue;
    unknown = arg;
    return Request::unknown_option;
  }
  return Request::run;
}

// ZEK_HINTS: 1 shows the hint lines, 0 leaves them out; without it, they
// come with English.
bool hints_from(const char* setting, zek::Language language, bool& on) {
  on = language == zek::Language::english;
  if (setting == nullptr) return true;
  if (std::strcmp(setting, "1") == 0 || std::strcmp(setting, "0") == 0) {
    on = setting[0] == '1';
    return true;
  }
  return false;
}

// ZEK_OUTPUT: raw keeps the console's bytes as they are, lines writes lines
// a log can hold; without it, lines when the output is not a terminal.
bool output_form_from(const char* setting, std::optional<zek::OutputForm>& form) {
  if (setting == nullptr) return true;
  if (std::strcmp(setting, "raw") == 0) {
    form = zek::OutputForm::raw;
    return true;
  }
  if (std::strcmp(setting, "lines") == 0) {
    form = zek::OutputForm::lines;
    return true;
  }
  return false;
}

// Prints the help or the version through the console's encoder, and reads no
// key: the terminal stays as it is.
int answer(Request request, zek::ConsoleEncoding encoding, std::optional<zek::OutputForm> form) {
  zek::TerminalDevice terminal(-1, STDOUT_FILENO, encoding, form);
  zek::Console con(terminal);
  if (request == Request::help)
    zek::print_help(con);
  else
    zek::print_line(con, "zek " ZEK_VERSION);
  return zek::exit_done;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything opens a file, the locale's among them.
  if (!zek::hold_standard_descriptors()) return zek::exit_start_up_failed;
  std::setlocale(LC_ALL, "");
  const zek::Environment env = zek::read_environment();
  zek::ConsoleEncoding encoding{};
  const bool encoding_known = zek::console_encoding_from(env.console, encoding);
  std::optional<zek::OutputForm> form;
  const bool form_known = output_form_from(env.output, form);
  // The language before anything is shown, so that --help and /? speak it.
  zek::Language language{};
  const bool language_known = zek::language_from(env.lang, env.locale, language);
  zek::set_language(language);
  // A one-shot command's options are its own.
  const bool one_shot = argc > 1 && zek::is_one_shot_word(argv[1]);
  if (!one_shot && zek::is_unknown_one_shot_word(argc, argv)) {
    std::fprintf(stderr, "zek: unknown command %s (see zek --help)\n", argv[1]);
    return zek::exit_start_up_failed;
  }
  const char* unknown = nullptr;
  Request request = one_shot ? Request::run : request_of(argc, argv, unknown);
  if (request == Request::unknown_option) {
    std::fprintf(stderr, "zek: unknown option %s (see zek --help)\n", unknown);
    return zek::exit_start_up_failed;
  }
  if (request != Request::run) {
    // A setting that is not understood gives way to the default here.
    if (!encoding_known) zek::console_encoding_from(nullptr, encoding);
    return answer(request, encoding, form);
  }
  if (!encoding_known) {
    std::fprintf(stderr, "zek: ZEK_CONSOLE must be utf-8 or cp932\n");
    return zek::exit_start_up_failed;
  }
  if (!form_known) {
    std::fprintf(stderr, "zek: ZEK_OUTPUT must be raw or lines\n");
    return zek::exit_start_up_failed;
  }
  if (!language_known) {
    std::fprintf(stderr, "zek: ZEK_LANG must be en or ja\n");
    return zek::exit_start_up_failed;
  }
  bool hints = false;
  if (!hints_from(env.hints, language, hints)) {
    std::fprintf(stderr, "zek: ZEK_HINTS must be 1 or 0\n");
    return zek::exit_start_up_failed;
  }
  std::vector<std::string> args;
  std::vector<bool> usable;
  for (int i = 0; i < argc; ++i) {
    auto converted = zek::name_from_locale(argv[i]);
    usable.push_back(converted.has_value());
    args.push_back(converted ? *converted : std::string(argv[i]));
  }

  int code = 0;
  if (one_shot) {
    // A one-shot command's paths are bytes, opened and shown as given.
    const std::vector<std::string> given(argv, argv + argc);
    code = zek::run_one_shot(given, env, {.encoding = encoding, .form = form, .hints = hints});
  } else {
    zek::TerminalDevice terminal(STDIN_FILENO, STDOUT_FILENO, encoding, form);
    zek::Zek z(terminal);
    z.con.hints = hints;
    const zek::RunEnds ends{
        .machine_refused = [&z](const std::string& line) { zek::print_wrapped(z.con, line); },
        .machine_failed = [&z](const zek::MachineFailure& failure) { zek::show_machine_failure(z.con, failure); },
        .fault = [&z](const std::exception& e) { zek::print_wrapped(z.con, std::string("Err:") + e.what()); },
    };
    code = zek::run_on_machine(z, env, ends, [&] {
      zek::zek_main(z, env, args, usable);
      return zek::exit_done;
    });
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
