// The settings the program takes from its environment. They are read here
// and nowhere else; start-up hands each to the part it configures.
#pragma once

#include <string>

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
  const char* xdg_data_home = nullptr;  // XDG_DATA_HOME: where zek/dat holds the DATs identify uses
  const char* home = nullptr;           // HOME: ~/.local/share without XDG_DATA_HOME
  LocaleNames locale;             // LANGUAGE, LC_ALL, LC_MESSAGES, LANG: the language without ZEK_LANG
};

// The variables as set; an empty one counts as not set.
Environment read_environment();

// The folder of the DAT files identify uses by default: zek/dat in
// XDG_DATA_HOME (an absolute path; another is not used), else in
// ~/.local/share; empty when neither is known.
std::string default_dat_folder(const Environment& env);

}  // namespace zek
