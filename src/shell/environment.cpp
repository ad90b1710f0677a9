/*
 * Gathers the environment variables into one Environment and derives the default DAT folder from
 * it. The fields are the pointers getenv gave, not copies, so changing a variable later can change
 * or invalidate them.
 */
#include "shell/environment.h"

#include <cstdlib>

namespace zek {

namespace {

const char* setting(const char* name) {
  const char* value = std::getenv(name);
  // Turning an empty value into null leaves callers one test: default_dat_folder checks HOME for
  // null alone, and an empty one cannot yield "/.local/share/zek/dat".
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
      .xdg_data_home = setting("XDG_DATA_HOME"),
      .home = setting("HOME"),
      .locale = {.language = setting("LANGUAGE"),
                 .lc_all = setting("LC_ALL"),
                 .lc_messages = setting("LC_MESSAGES"),
                 .lang = setting("LANG")},
  };
}

std::string default_dat_folder(const Environment& env) {
  if (env.xdg_data_home != nullptr && env.xdg_data_home[0] == '/') return std::string(env.xdg_data_home) + "/zek/dat";
  if (env.home != nullptr) return std::string(env.home) + "/.local/share/zek/dat";
  return {};
}

}  // namespace zek
