// The settings the program takes from its environment. They are read here
// and nowhere else; start-up hands each to the part it configures.
#pragma once

#include "platform/lang/language.h"

namespace zek {

struct Environment {
  const char* machine = nullptr;  // ZEK_MACHINE: sim, parport or ioport
  const char* sim = nullptr;      // ZEK_SIM: the simulated PC, board and EPROM
  const char* dos = nullptr;      // ZEK_DOS: the emulated memory services
  const char* console = nullptr;  // ZEK_CONSOLE: utf-8 or cp932
  const char* trace = nullptr;    // ZEK_TRACE: where the command bytes are written
  const char* output = nullptr;   // ZEK_OUTPUT: raw or lines
  const char* lang = nullptr;     // ZEK_LANG: en or ja
  const char* hints = nullptr;    // ZEK_HINTS: 1 or 0
  const char* comspec = nullptr;  // COMSPEC: the command interpreter of the ! command
  const char* shell = nullptr;    // SHELL: the interpreter when COMSPEC is not set
  LocaleNames locale;             // LANGUAGE, LC_ALL, LC_MESSAGES, LANG: the language without ZEK_LANG
};

// The variables as set; an empty one counts as not set.
Environment read_environment();

}  // namespace zek
