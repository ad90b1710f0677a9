// The settings read from the environment.
#include "shell/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace zek {
namespace {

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
  unsetenv("LANGUAGE");
  unsetenv("LC_ALL");
  setenv("LC_MESSAGES", "", 1);  // an empty one counts as not set
  names = read_environment().locale;
  EXPECT_EQ(names.language, nullptr);
  EXPECT_EQ(names.lc_all, nullptr);
  EXPECT_EQ(names.lc_messages, nullptr);
  EXPECT_STREQ(names.lang, "d");
}

}  // namespace
}  // namespace zek
