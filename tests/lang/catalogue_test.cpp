// The English catalogue: the PO file reader, po/en.po checked by msgfmt, every
// marked text of the program's sources in it, translated, in ASCII with the
// same printf conversions, and compiled into the program as it stands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/lang/language.h"
#include "platform/lang/po_file.h"

namespace zek {
namespace {

const std::string source_dir = ZEK_SOURCE_DIR;
const std::string en_po = source_dir + "/po/en.po";

// The command's standard output and error, and its exit status.
struct CommandResult {
  std::string output;
  int status = -1;
};

CommandResult run(const std::string& command) {
  CommandResult r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return r;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) r.output.append(buffer, n);
  r.status = pclose(p);
  return r;
}

bool have(const char* program) { return run(std::string("command -v ") + program).status == 0; }

std::vector<PoMessage> read_po_file(const std::string& path) {
  auto text = read_whole_file(path);
  if (!text) {
    ADD_FAILURE() << path << " cannot be read";
    return {};
  }
  std::string error;
  auto messages = read_po(*text, error);
  if (!messages) ADD_FAILURE() << path << ": " << error;
  return messages ? *messages : std::vector<PoMessage>{};
}

// The printf conversions of a text, in order ("%-8s", "%04X", "%%").
std::vector<std::string> conversions(const std::string& text) {
  std::vector<std::string> found;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    size_t j = i + 1;
    while (j < text.size() && std::string_view("-+ #0'").find(text[j]) != std::string_view::npos) ++j;
    while (j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == '*')) ++j;
    if (j < text.size() && text[j] == '.') {
      ++j;
      while (j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == '*')) ++j;
    }
    while (j < text.size() && std::string_view("hljztL").find(text[j]) != std::string_view::npos) ++j;
    if (j < text.size()) ++j;  // the conversion letter (or a stray character: kept, so it must match too)
    found.push_back(text.substr(i, j - i));
    i = j - 1;
  }
  return found;
}

TEST(PoReader, EntriesEscapesAndFlags) {
  const char* text =
      "# a comment\n"
      "msgid \"\"\n"
      "msgstr \"\"\n"
      "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
      "\n"
      "#: src/a.cpp:1\n"
      "msgid \"one \\\"two\\\" \\\\ \\t\\101\\x42\"\n"
      "msgstr \"\"\n"
      "\"first \"\n"
      "\"second\\n\"\n"
      "\n"
      "#, fuzzy, c-format\n"
      "msgid \"%d 件\"\n"
      "msgstr \"%d items\"\n"
      "\n"
      "#, fuzzy\n"
      "#~ msgid \"gone\"\n"
      "#~ msgstr \"gone\"\n"
      "\n"
      "msgctxt \"menu\"\n"
      "msgid \"ﾃｽﾄ\"\n"
      "msgstr \"Test\"\n"
      "msgid \"untranslated\"\n"
      "msgstr \"\"\n"
      "msgid \"file\"\n"
      "msgid_plural \"files\"\n"
      "msgstr[0] \"one file\"\n"
      "msgstr[1] \"files\"\n";
  std::string error;
  auto m = read_po(text, error);
  ASSERT_TRUE(m) << error;
  ASSERT_EQ(m->size(), 6u);
  EXPECT_EQ((*m)[0].id, "");
  EXPECT_EQ((*m)[0].str, "Content-Type: text/plain; charset=UTF-8\n");
  EXPECT_EQ((*m)[1].id, "one \"two\" \\ \tAB");
  EXPECT_EQ((*m)[1].str, "first second\n");
  EXPECT_EQ((*m)[1].line, 7);
  EXPECT_FALSE((*m)[1].fuzzy);
  EXPECT_EQ((*m)[2].id, "%d 件");
  EXPECT_TRUE((*m)[2].fuzzy);
  // The obsolete entry is skipped, and its fuzzy flag stays with it.
  EXPECT_EQ((*m)[3].context, "menu");
  EXPECT_EQ((*m)[3].id, "ﾃｽﾄ");
  EXPECT_EQ((*m)[3].str, "Test");
  EXPECT_FALSE((*m)[3].fuzzy);
  EXPECT_EQ((*m)[4].str, "");
  EXPECT_EQ((*m)[5].id, "file");
  EXPECT_EQ((*m)[5].str, "one file");
}

TEST(PoReader, RefusesWhatIsNoPoFile) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"msgid \"open\nmsgstr \"\"\n", "line 1: a keyword without its string"},
      {"msgstr \"x\"\n", "line 1: a msgstr without a msgid"},
      {"\"x\"\n", "line 1: a string continues no keyword"},
      {"msgid \"a\"\nmsgid \"b\"\nmsgstr \"\"\n", "line 2: a msgid without a msgstr before it"},
      {"msgid \"a\"\nmsgstr \"b\" x\n", "line 2: a keyword without its string"},
      {"msgid \"a\"\nmsgstr \"b\\q\"\n", "line 2: a keyword without its string"},
      {"msgid \"a\"\n", "the last entry has no msgstr"},
      {"msgid \"a\"\nmsgstr \"\"\nwhat\n", "line 3: a line that is no part of an entry"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(read_po(c.text, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(EnglishCatalogue, MsgfmtFindsNothingUntranslatedOrFuzzy) {
  if (!have("msgfmt")) GTEST_SKIP() << "msgfmt is not installed (tools/setup installs gettext)";
  CommandResult r = run("msgfmt --check --statistics -o /dev/null '" + en_po + "'");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("translated message"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("untranslated"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("fuzzy"), std::string::npos) << r.output;
}

// The template made afresh from the sources: every text marked there has its
// English form, and po/zek.pot holds the same texts.
TEST(EnglishCatalogue, EveryMarkedTextIsTranslated) {
  if (!have("xgettext")) GTEST_SKIP() << "xgettext is not installed (tools/setup installs gettext)";
  const std::string pot = std::string(ZEK_TEST_BUILD_DIR) + "/zek.pot";
  CommandResult r = run("'" + source_dir + "/tools/update-po' --pot '" + pot + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  std::map<std::string, PoMessage> english;
  for (auto& m : read_po_file(en_po)) english[m.id] = m;
  std::set<std::string> marked;
  for (const auto& m : read_po_file(pot)) {
    if (m.id.empty()) continue;
    marked.insert(m.id);
    auto it = english.find(m.id);
    if (it == english.end()) {
      ADD_FAILURE() << "po/en.po has no entry for \"" << m.id << "\" (run tools/update-po)";
      continue;
    }
    EXPECT_FALSE(it->second.str.empty()) << "untranslated: " << m.id;
    EXPECT_FALSE(it->second.fuzzy) << "fuzzy: " << m.id;
  }
  EXPECT_FALSE(marked.empty());
  std::set<std::string> committed;
  for (const auto& m : read_po_file(source_dir + "/po/zek.pot"))
    if (!m.id.empty()) committed.insert(m.id);
  EXPECT_EQ(committed, marked) << "po/zek.pot is not the sources' template (run tools/update-po)";
}

// Every text of the program outside ASCII is marked, so that it has an
// English form: a string literal with a byte above 0x7F stands inside tr()
// or N_(), or is one of ntr()'s two forms. The configuration file's comments stay the system's in every
// language (a stored file reads back the same everywhere), and comments of
// the source are no texts.
TEST(EnglishCatalogue, NoTextOutsideAsciiIsLeftUnmarked) {
  std::vector<std::string> unmarked;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(source_dir + "/src")) {
    const std::string path = entry.path().string();
    if (!entry.is_regular_file() || !(path.ends_with(".cpp") || path.ends_with(".h"))) continue;
    if (path.ends_with("shell/config.cpp") || path.find("/platform/lang/") != std::string::npos) continue;
    std::ifstream in(path);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      const size_t comment = line.find("//");
      const std::string code = line.substr(0, comment);
      size_t ntr_first_end = std::string::npos;  // where the first form of an ntr() ends
      for (size_t open = code.find('"'); open != std::string::npos; open = code.find('"', open + 1)) {
        size_t close = open + 1;
        while (close < code.size() && code[close] != '"') close += code[close] == '\\' ? 2 : 1;
        if (close >= code.size()) break;
        const std::string literal = code.substr(open + 1, close - open - 1);
        const bool outside_ascii =
            std::any_of(literal.begin(), literal.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        const std::string before = code.substr(0, open);
        const bool second_form = ntr_first_end != std::string::npos && code.substr(ntr_first_end, open - ntr_first_end) == "\", ";
        ntr_first_end = before.ends_with("ntr(") ? close : std::string::npos;
        const bool marked = before.ends_with("tr(") || before.ends_with("N_(") || second_form;
        if (outside_ascii && !marked) unmarked.push_back(path.substr(source_dir.size()) + ":" + std::to_string(number));
        open = close;
      }
    }
  }
  EXPECT_TRUE(unmarked.empty()) << testing::PrintToString(unmarked);
}

TEST(EnglishCatalogue, AsciiWithTheSameConversions) {
  ASSERT_EQ(conversions("%-8s%-8u;%s %3d%% %04X %c %.2f %lu"),
            (std::vector<std::string>{"%-8s", "%-8u", "%s", "%3d", "%%", "%04X", "%c", "%.2f", "%lu"}));
  size_t checked = 0;
  for (const auto& m : read_po_file(en_po)) {
    if (m.id.empty()) continue;
    ++checked;
    for (unsigned char c : m.str)
      EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << "not ASCII: \"" << m.str << "\"";
    EXPECT_EQ(conversions(m.str), conversions(m.id)) << m.id << " -> " << m.str;
    EXPECT_EQ(m.str.starts_with("Err:"), m.id.starts_with("Err:")) << m.id << " -> " << m.str;
  }
  EXPECT_GT(checked, 0u);
}

// What the build compiled in is po/en.po as it stands: every translated entry,
// with its escapes and continuation lines, and nothing else.
TEST(EnglishCatalogue, CompiledInAsThePoFileHasIt) {
  size_t translated = 0;
  size_t plurals = 0;
  for (const auto& m : read_po_file(en_po)) {
    if (m.id.empty() || m.str.empty() || m.fuzzy) continue;
    if (!m.plural.empty()) {
      // A plural entry: its form for one and for any other count.
      ++plurals;
      set_language(Language::english);
      EXPECT_EQ(std::string(ntr(m.id.c_str(), m.plural.c_str(), 1)), m.str) << m.id;
      EXPECT_EQ(std::string(ntr(m.id.c_str(), m.plural.c_str(), 0)), m.str_plural) << m.id;
      EXPECT_EQ(std::string(ntr(m.id.c_str(), m.plural.c_str(), 2)), m.str_plural) << m.id;
      set_language(Language::japanese);
      continue;
    }
    ++translated;
    const char* english = english_of(m.id);
    ASSERT_NE(english, nullptr) << m.id;
    EXPECT_EQ(std::string(english), m.str);
  }
  EXPECT_EQ(english_catalogue_size, translated);
  EXPECT_EQ(english_plurals_size, plurals);
  EXPECT_GT(plurals, 0u);
}

}  // namespace
}  // namespace zek
