// The manual page as man shows it, and the install that puts it where man
// finds it beside the program.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "shell/menu.h"
#include "support/temp_dir.h"

namespace zek {
namespace {

struct Outcome {
  std::string out;
  int code = -1;
};

// Runs a shell command line; its standard output and exit code.
Outcome run(const std::string& command) {
  Outcome r;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
  int status = pclose(pipe);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// Renders as plain text with every groff warning on (groff names them all
// "w"); what groff says goes to the file `warnings`.
Outcome render(const std::string& man_arguments, const std::string& warnings) {
  return run("env -u MAN_KEEP_FORMATTING MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings=w " + man_arguments + " 2>" +
             quoted(warnings));
}

// The tags of the COMMANDS section: the first word of each line indented by
// seven blanks, where the tag stands, before the text at the next stop.
std::set<std::string> command_tags(const std::string& page) {
  std::set<std::string> tags;
  std::istringstream lines(page);
  std::string line;
  bool inside = false;
  while (std::getline(lines, line)) {
    if (!line.empty() && line[0] != ' ') inside = line == "COMMANDS";
    if (!inside || line.size() < 8 || line.compare(0, 7, "       ") != 0 || line[7] == ' ') continue;
    size_t end = line.find(' ', 7);
    // A tag is short and the text after it begins at the eighth column on.
    if (end != std::string::npos && end - 7 <= 2 && line.compare(end, 2, "  ") == 0) tags.insert(line.substr(7, end - 7));
  }
  return tags;
}

TEST(ManPage, RendersWithoutWarningsAndNamesEveryCommandKey) {
  test::TempCwd dir;
  Outcome page = render("-l " + quoted(ZEK_MAN_PAGE), dir.path() + "/warnings");
  ASSERT_EQ(page.code, 0) << "man is missing? tools/setup installs it";
  EXPECT_EQ(test::read_file(dir.path() + "/warnings"), "");
  EXPECT_NE(page.out.find("read, program, verify and blank-check"), std::string::npos) << page.out;

  std::set<std::string> keys;
  for (const MenuCommand& row : menu_table()) keys.insert(std::string(1, row.text[0]));
  ASSERT_EQ(keys.size(), 19u);
  EXPECT_EQ(command_tags(page.out), keys) << page.out;
}

TEST(Install, PutsTheProgramAndItsManualPageUnderThePrefix) {
  test::TempCwd dir;
  const std::string prefix = dir.path() + "/usr";
  ASSERT_EQ(run(std::string(ZEK_CMAKE) + " --install " + quoted(ZEK_BUILD_DIR) + " --prefix " + quoted(prefix) +
                " >/dev/null")
                .code,
            0);
  EXPECT_EQ(test::read_file(prefix + "/share/man/man1/zek.1"), test::read_file(ZEK_MAN_PAGE));
  ASSERT_EQ(access((prefix + "/bin/zek").c_str(), X_OK), 0);

  // What a user types: man finds the page under the prefix, and the program runs.
  Outcome page = render("-M " + quoted(prefix + "/share/man") + " zek", dir.path() + "/warnings");
  EXPECT_EQ(page.code, 0);
  EXPECT_NE(page.out.find("ZEK(1)"), std::string::npos) << page.out;
  Outcome usage = run(quoted(prefix + "/bin/zek") + " '/?' </dev/null");  // quoted: the shell would expand /?
  EXPECT_EQ(usage.code, 1);
  EXPECT_NE(usage.out.find("ROM writer"), std::string::npos) << usage.out;
}

}  // namespace
}  // namespace zek
