// The settings read from the environment.
#include "shell/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace zek {
namespace {

// Each variable gets its own letter, so a value that landed in the wrong field would show.
TEST(Environment, ReadsTheFourLocaleVariables) {
  setenv("LANGUAGE", "a", 1);
  setenv("LC_ALL", "b", 1);
  setenv("LC_MESSAGES", "c", 1);
  setenv("LANG", "d", 1);
  LocaleNames names = read_environment().locale;
  EXPECT_STREQ(names.language, "a");
  EXPECT_STREQ(names.lc_all, "b");
  EXPECT_STREQ(names.lc_messages, "c");
  EXPECT_STREQ(names.lang, "d");
  // LANG keeps its "d" from above, so the second read tells a removed variable, an empty one and a
  // set one apart.
  unsetenv("LANGUAGE");
  unsetenv("LC_ALL");
  setenv("LC_MESSAGES", "", 1);  // an empty one counts as not set
  names = read_environment().locale;
  EXPECT_EQ(names.language, nullptr);
  EXPECT_EQ(names.lc_all, nullptr);
  EXPECT_EQ(names.lc_messages, nullptr);
  EXPECT_STREQ(names.lang, "d");
}

// identify's DATs: zek/dat in XDG_DATA_HOME when it is absolute, else in
// ~/.local/share.
TEST(Environment, TheDefaultDatFolder) {
  struct Case {
    const char* xdg_data_home;
    const char* home;
    const char* folder;
  };
  const Case cases[] = {
      {"/data", "/home/u", "/data/zek/dat"},
      {nullptr, "/home/u", "/home/u/.local/share/zek/dat"},
      {"relative", "/home/u", "/home/u/.local/share/zek/dat"},
      {nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    // Filled by hand, so the process's own variables play no part in these cases.
    Environment env;
    env.xdg_data_home = c.xdg_data_home;
    env.home = c.home;
    // The "-" stands in for a null xdg_data_home, which must not be streamed as a C string.
    EXPECT_EQ(default_dat_folder(env), c.folder) << (c.xdg_data_home ? c.xdg_data_home : "-");
  }
  // Read from the variables, which are put back after.
  const char* names[] = {"XDG_DATA_HOME", "HOME"};
  // Copies, since the pointer from getenv may go stale once setenv changes the variable.
  std::string before[2];
  // Kept apart from the text, so a variable that was unset is removed again and not left set to an
  // empty string.
  bool was_set[2];
  for (int i = 0; i < 2; ++i) {
    const char* v = std::getenv(names[i]);
    was_set[i] = v != nullptr;
    if (v != nullptr) before[i] = v;
  }
  setenv("XDG_DATA_HOME", "/x", 1);
  setenv("HOME", "/h", 1);
  const Environment read = read_environment();
  EXPECT_STREQ(read.xdg_data_home, "/x");
  EXPECT_STREQ(read.home, "/h");
  // The checks above are EXPECTs, which do not leave the test, so this runs even when one fails.
  for (int i = 0; i < 2; ++i) {
    if (was_set[i])
      setenv(names[i], before[i].c_str(), 1);
    else
      unsetenv(names[i]);
  }
}

}  // namespace
}  // namespace zek
