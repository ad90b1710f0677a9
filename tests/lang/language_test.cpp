// The language choice from ZEK_LANG and the locale variables, and the lookup
// of a marked text in each language.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/console/text.h"
#include "platform/lang/language.h"

namespace zek {
namespace {

constexpr Language ja = Language::japanese;
constexpr Language en = Language::english;

struct ChoiceCase {
  const char* zek_lang;
  LocaleNames names;  // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
  bool understood;
  Language language;
};

TEST(LanguageChoice, SettingAndLocaleVariables) {
  const ChoiceCase cases[] = {
      // No variable at all, C or POSIX: no translation wanted, which here is English.
      {nullptr, {}, true, en},
      {nullptr, {nullptr, nullptr, nullptr, "C"}, true, en},
      {nullptr, {nullptr, nullptr, nullptr, "C.UTF-8"}, true, en},
      {nullptr, {nullptr, nullptr, nullptr, "POSIX"}, true, en},
      {nullptr, {nullptr, nullptr, nullptr, ""}, true, en},
      // LANG alone, whether or not such a locale is installed: Japanese for a
      // Japanese one, English for anything else.
      {nullptr, {nullptr, nullptr, nullptr, "en_US.UTF-8"}, true, en},
      {nullptr, {nullptr, nullptr, nullptr, "en"}, true, en},
      {nullptr, {nullptr, nullptr, nullptr, "ja_JP.UTF-8"}, true, ja},
      {nullptr, {nullptr, nullptr, nullptr, "ja_JP.SJIS"}, true, ja},
      {nullptr, {nullptr, nullptr, nullptr, "ja_JP.eucJP"}, true, ja},
      {nullptr, {nullptr, nullptr, nullptr, "ja"}, true, ja},
      {nullptr, {nullptr, nullptr, nullptr, "de_DE.UTF-8"}, true, en},
      {nullptr, {nullptr, nullptr, nullptr, "jam_JM"}, true, en},
      // The locale is the first set of LC_ALL, LC_MESSAGES, LANG.
      {nullptr, {nullptr, nullptr, "en_US.UTF-8", "ja_JP.UTF-8"}, true, en},
      {nullptr, {nullptr, nullptr, "ja_JP.UTF-8", "en_US.UTF-8"}, true, ja},
      {nullptr, {nullptr, "C", "ja_JP.UTF-8", "ja_JP.UTF-8"}, true, en},
      {nullptr, {nullptr, "ja_JP.UTF-8", "en_US.UTF-8", "C"}, true, ja},
      // LANGUAGE's first entry decides over a locale that is not C...
      {"", {"en_US:ja", "ja_JP.UTF-8", nullptr, "ja_JP.UTF-8"}, true, en},
      {nullptr, {"ja:en", "en_US.UTF-8", nullptr, "en_US.UTF-8"}, true, ja},
      {nullptr, {":ja", nullptr, nullptr, "de_DE.UTF-8"}, true, ja},
      // ...and is not read when the locale is C or none is set.
      {nullptr, {"ja", "C", nullptr, nullptr}, true, en},
      {nullptr, {"ja", nullptr, nullptr, "C.UTF-8"}, true, en},
      {nullptr, {"ja", nullptr, nullptr, nullptr}, true, en},
      // An empty variable counts as not set.
      {nullptr, {"", "", "", "ja_JP.UTF-8"}, true, ja},
      {nullptr, {"", "", "", ""}, true, en},
      // ZEK_LANG over every locale variable; an empty one is not set.
      {"en", {"ja", "ja_JP.UTF-8", "ja_JP.UTF-8", "ja_JP.UTF-8"}, true, en},
      {"ja", {"en", "en_US.UTF-8", "en_US.UTF-8", "en_US.UTF-8"}, true, ja},
      {"EN", {}, true, en},
      {"Ja", {nullptr, nullptr, nullptr, "en_US.UTF-8"}, true, ja},
      {"", {nullptr, nullptr, nullptr, "en_US.UTF-8"}, true, en},
      // A value it does not know: not understood, the locale's choice kept.
      {"fr", {nullptr, nullptr, nullptr, "en_US.UTF-8"}, false, en},
      {"fr", {nullptr, nullptr, nullptr, "ja_JP.UTF-8"}, false, ja},
      {"english", {}, false, en},
      {"en_US.UTF-8", {}, false, en},
      {"en ", {}, false, en},
  };
  for (const ChoiceCase& c : cases) {
    auto text = [](const char* v) { return v == nullptr ? std::string("unset") : '"' + std::string(v) + '"'; };
    std::string where = "ZEK_LANG=" + text(c.zek_lang) + " LANGUAGE=" + text(c.names.language) +
                        " LC_ALL=" + text(c.names.lc_all) + " LC_MESSAGES=" + text(c.names.lc_messages) +
                        " LANG=" + text(c.names.lang);
    Language language = c.language == en ? ja : en;  // the opposite, so that a value left unset shows
    EXPECT_EQ(language_from(c.zek_lang, c.names, language), c.understood) << where;
    EXPECT_EQ(language, c.language) << where;
  }
}

// The test programs, like the program before start-up sets it, show the
// system's texts whatever the machine's locale.
TEST(LanguageChoice, SystemTextsUntilSet) {
  setenv("LANG", "en_US.UTF-8", 1);
  setenv("LANGUAGE", "en", 1);
  EXPECT_EQ(current_language(), ja);
  EXPECT_EQ(tr("Err:ﾒﾓﾘｰが足りません｡"), std::string("Err:ﾒﾓﾘｰが足りません｡"));
}

class Lookup : public ::testing::Test {
 protected:
  void TearDown() override { set_language(ja); }
};

TEST_F(Lookup, SystemTextsAreTheTextsThemselves) {
  set_language(ja);
  const char* text = "Err:ﾒﾓﾘｰが足りません｡";
  EXPECT_EQ(tr(text), text);  // the same pointer: sj()'s cache and every byte stay
  const char* unknown = "ない文";
  EXPECT_EQ(tr(unknown), unknown);
  EXPECT_EQ(std::string(sj(tr(text))), *utf8_to_cp932(text));
}

TEST_F(Lookup, EnglishFromTheCatalogue) {
  set_language(en);
  EXPECT_EQ(current_language(), en);
  EXPECT_STREQ(tr("Err:ﾒﾓﾘｰが足りません｡"), "Err:Not enough memory.");
  // A text of escapes and continuation lines in the PO file.
  EXPECT_STREQ(tr("\nErr:ﾎﾞｰﾄﾞのﾀｲﾏｰが終わりません｡\n"), "\nErr:The board's timer does not run out.\n");
  // The English form passes sj() as it is, and the result stays put for its cache.
  const char* english = tr("Err:回路がつながっていません｡");
  EXPECT_STREQ(sj(english), "Err:No board answers on the port.");
  EXPECT_EQ(tr("Err:回路がつながっていません｡"), english);
  // A text the catalogue lacks stays the system's.
  const char* unknown = "ない文";
  EXPECT_EQ(tr(unknown), unknown);
  EXPECT_EQ(english_of(unknown), nullptr);
  // Back to the system's texts.
  set_language(ja);
  EXPECT_STREQ(tr("Err:ﾒﾓﾘｰが足りません｡"), "Err:ﾒﾓﾘｰが足りません｡");
}

// A text with a count: the form for it, from the catalogue in English; a
// text the catalogue lacks, and the system's texts, one form for 1 and the
// other for any other count.
TEST_F(Lookup, PluralForms) {
  const char* one = ": %lu ﾊﾞｲﾄ";
  for (unsigned long n : {0UL, 1UL, 2UL}) {
    set_language(ja);
    EXPECT_EQ(ntr(one, one, n), one);
    EXPECT_STREQ(ntr("no such byte", "no such bytes", n), n == 1 ? "no such byte" : "no such bytes");
    set_language(en);
    EXPECT_STREQ(ntr(one, one, n), n == 1 ? ": %lu byte" : ": %lu bytes");
    EXPECT_STREQ(ntr("byte differs", "bytes differ", n), n == 1 ? "byte differs" : "bytes differ");
    EXPECT_STREQ(ntr("no such byte", "no such bytes", n), n == 1 ? "no such byte" : "no such bytes");
  }
}

TEST_F(Lookup, TableTextsMarkedWithN) {
  static constexpr const char* titles[] = {N_("Err:ﾒﾓﾘｰが足りません｡"), N_("Err:ﾒﾓﾘｰが確保できません｡")};
  static_assert(titles[0][0] == 'E');
  set_language(en);
  EXPECT_STREQ(tr(titles[0]), "Err:Not enough memory.");
  EXPECT_STREQ(tr(titles[1]), "Err:The memory cannot be allocated.");
}

}  // namespace
}  // namespace zek
