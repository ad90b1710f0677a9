// The program's texts in English: the layouts hold as in the system's own
// texts (the help's descriptions at column 40, the test mode's cells of 15
// columns), only ASCII is shown, and what scripts read keeps its form.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console/text.h"
#include "platform/lang/language.h"
#include "shell/buffer_zek.h"
#include "shell/commands/test_mode_commands.h"
#include "shell/menu.h"

namespace zek {
namespace {

// The language for one test, back to the system's texts after it.
struct InEnglish {
  InEnglish() { set_language(Language::english); }
  ~InEnglish() { set_language(Language::japanese); }
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool ascii(const std::string& text) {
  return std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

TEST(English, TheHelpKeepsItsColumnsAndEveryTitleItsKey) {
  InEnglish english;
  test::BufferZek t;
  std::string shown = t.run("?");
  ASSERT_TRUE(ascii(shown)) << shown;
  std::vector<std::string> lines = lines_of(shown);
  ASSERT_GE(lines.size(), menu_table().size() + 1);
  for (size_t i = 0; i < menu_table().size(); ++i) {
    const std::string& line = lines[i + 1];
    ASSERT_GT(line.size(), 40u) << line;
    EXPECT_EQ(line[39], ' ') << line;  // the description begins after column 40
    EXPECT_NE(line[40], ' ') << line;
    EXPECT_EQ(line.substr(0, 4), "    ") << line;
    EXPECT_EQ(line[4], menu_table()[i].key) << line;  // the title begins with the row's key
  }
}

TEST(English, TheTestModeListingKeepsItsCells) {
  InEnglish english;
  ScriptDevice dev;
  Console con{dev};
  show_test_help(con);
  const std::string shown = dev.take_output();
  ASSERT_TRUE(ascii(shown)) << shown;
  std::vector<std::string> lines = lines_of(shown);
  ASSERT_EQ(lines.size(), 7u) << shown;
  EXPECT_EQ(lines[1], "--- test mode ---");
  for (size_t i = 2; i < 6; ++i) {
    EXPECT_EQ(lines[i].size() % 15, 0u) << lines[i];
    for (size_t cell = 0; cell < lines[i].size(); cell += 15) {
      EXPECT_EQ(lines[i][cell + 1], ':') << lines[i];
      EXPECT_EQ(lines[i][cell + 14], ' ') << lines[i];  // a label of 12 columns at most
    }
  }
  EXPECT_EQ(lines[6], "ESC:leave      ?:help");
}

// The result lines, the "Err:" prefix and the figures are the same in both.
TEST(English, WhatScriptsReadIsTheSame) {
  std::string in_japanese;
  std::string in_english;
  for (Language language : {Language::japanese, Language::english}) {
    set_language(language);
    test::BufferZek t;
    std::string shown;
    for (const char* keys : {"F0,F,12\r", "C0,F\r", "Q\x1b", "H"}) shown += t.run(keys);
    (language == Language::japanese ? in_japanese : in_english) = shown;
  }
  set_language(Language::japanese);
  EXPECT_EQ(in_english, in_japanese);
  EXPECT_NE(in_english.find("Sum : 000000 - 00000F = 0120"), std::string::npos) << in_english;
}

}  // namespace
}  // namespace zek
