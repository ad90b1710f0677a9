// The language of the program's texts. The system's own texts (Japanese,
// written in the source as UTF-8 and turned into CP932 by sj()) are the
// default; English gives each text's form from the catalogue po/en.po,
// compiled into the program. What scripts read (result lines, the "Err:"
// prefix, figures) is the same in both: the catalogue keeps those as they are.
//
// Marking a text: tr("…") where the text is shown, N_("…") for a text that
// stands in a constant table and goes through tr() where it is shown. Both
// are the keywords tools/update-po gives xgettext to make po/zek.pot.
//
//   print_line(con, sj(tr("Err:ﾒﾓﾘｰが足りません｡")));
//   constexpr const char* titles[] = {N_("ﾃｽﾄﾓｰﾄﾞ"), …};  …  sj(tr(titles[i]))
#pragma once

#include <cstddef>
#include <string_view>

namespace zek {

enum class Language { japanese, english };

// The locale variables that name a language, in the order they count
// (null or empty when not set). The program's environment holds them.
struct LocaleNames {
  const char* language = nullptr;     // LANGUAGE
  const char* lc_all = nullptr;       // LC_ALL
  const char* lc_messages = nullptr;  // LC_MESSAGES
  const char* lang = nullptr;         // LANG
};

// The language the locale variables ask for, read as gettext reads them:
// the first of LC_ALL, LC_MESSAGES and LANG that is set gives the locale.
// When it is C or POSIX (C.UTF-8 too), or none is set, no translation is
// wanted, which on this system means English, and LANGUAGE is not read;
// otherwise the first entry of LANGUAGE, when set, else the locale decides.
// A Japanese name (ja, ja_JP and its encodings) gives the system's texts,
// anything else English. The locale need not be installed: only the names
// are read.
Language language_from_locale(const LocaleNames& names);

// The ZEK_LANG setting (en or ja, in any case; null or empty when not set)
// chooses; without it the locale variables do. Returns false for a value it
// does not know, leaving the language the locale variables give, so that a
// caller that reports the setting can still speak in the user's language.
bool language_from(const char* setting, const LocaleNames& names, Language& language);

// The language of every text the program shows from now on. Set once at
// start-up; until then, and in the test programs unless a test sets it, the
// system's texts.
void set_language(Language language);
Language current_language();

// A marked text in the current language: the text itself (the same pointer)
// for the system's texts, its English form from the catalogue for English.
// A text the catalogue lacks stays as it is. The result lives for the whole
// run, so it can key sj()'s cache: sj(tr("…")).
const char* tr(const char* text) __attribute__((format_arg(1)));

// A marked text with a count, in its form for that count: the English
// catalogue's one or other form; without an entry (and for the system's
// texts, which have one form) `one` for a count of 1, `other` for any other,
// as gettext's ngettext gives them.
//   print_hint(con, ntr("%lu byte differs", "%lu bytes differ", n), n);
const char* ntr(const char* one, const char* other, unsigned long n) __attribute__((format_arg(1)))
__attribute__((format_arg(2)));

// The text's English form, or null when the catalogue has none.
const char* english_of(std::string_view text);

// Marks a text of a constant table for the catalogue; tr() translates it
// where it is shown.
constexpr const char* N_(const char* text) { return text; }

// The compiled catalogue: every translated entry of po/en.po, generated at
// build time from the po file.
struct CatalogueEntry {
  const char* text;     // the system's text (the msgid), UTF-8
  const char* english;  // its English form (the msgstr)
};
extern const CatalogueEntry english_catalogue[];
extern const std::size_t english_catalogue_size;
// Its plural entries (msgid_plural): the two English forms of each.
struct PluralEntry {
  const char* text;     // the msgid, the form for one
  const char* one;      // msgstr[0]
  const char* other;    // msgstr[1]
};
extern const PluralEntry english_plurals[];
extern const std::size_t english_plurals_size;

}  // namespace zek
