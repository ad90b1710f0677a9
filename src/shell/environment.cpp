#include "shell/environment.h"

#include <cstdlib>

namespace zek {

namespace {

const char* setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

Environment read_environment() {
  return Environment{
      .machine = setting("ZEK_MACHINE"),
      .sim = setting("ZEK_SIM"),
      .dos = setting("ZEK_DOS"),
      .console = setting("ZEK_CONSOLE"),
      .trace = setting("ZEK_TRACE"),
      .output = setting("ZEK_OUTPUT"),
      .lang = setting("ZEK_LANG"),
      .hints = setting("ZEK_HINTS"),
      .comspec = setting("COMSPEC"),
      .shell = setting("SHELL"),
      .locale = {.language = setting("LANGUAGE"),
                 .lc_all = setting("LC_ALL"),
                 .lc_messages = setting("LC_MESSAGES"),
                 .lang = setting("LANG")},
  };
}

}  // namespace zek
