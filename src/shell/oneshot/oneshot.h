// One-shot commands: one operation from the command line, as a Makefile
// drives a programmer: `zek write -t 256 image.hex`, `zek read -t 256
// out.bin`, `zek verify`, `zek blank`, `zek types`. They run the dialogue's
// own operations with its safety (the socket off on every way out, a chip
// that needs an erase refused before its first pulse), show a summary line
// (or a JSON report) on standard output, problems and advice on standard
// error with a progress bar when it is a terminal, and end with 0 (done),
// 1 (a bad option, type, file or range: nothing sent to the board) or 2
// (the operation failed). They take their settings from the command line
// alone, and their paths as bytes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/console/console_encoding.h"
#include "platform/console/display.h"

namespace zek {

struct Environment;

// True when the first argument names a one-shot command.
bool is_one_shot_word(const char* arg);
// True when the first argument looks meant as one and is none
// ("zek burn -t 256 x"): no option, no existing file, without "." or "/",
// and followed by an option.
bool is_unknown_one_shot_word(int argc, char** argv);

// What the entry has decided before the command runs.
struct OneShotSettings {
  ConsoleEncoding encoding;
  std::optional<OutputForm> form;
  bool hints;
};

// Runs the command of args (args[0] the program, args[1] the word); the
// exit status, or 128 + a signal that ended it.
int run_one_shot(const std::vector<std::string>& args, const Environment& env, const OneShotSettings& settings);

}  // namespace zek
