/*
 * Picks Japanese or English from a setting and the locale variables, and turns marked texts into
 * the chosen language. language_from and language_from_locale only work out a choice; it takes
 * effect once set_language stores it in the one atomic variable that tr and ntr read at each call.
 * English forms come from hash indexes over the compiled tables, built at the first lookup.
 */
#include "platform/lang/language.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <string>
#include <unordered_map>

namespace zek {

namespace {

std::atomic<Language> program_language{Language::japanese};

bool is_set(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

namespace {

// A locale name that asks for no translation: C or POSIX, with or without an
// encoding or modifier (C.UTF-8).
bool is_untranslated(std::string_view name) {
  // Without an encoding or modifier find_first_of gives npos, and substr then keeps the whole
  // name.
  const std::string_view base = name.substr(0, name.find_first_of(".@"));
  return base == "C" || base == "POSIX";
}

// A Japanese locale or language name: ja, ja_JP, ja_JP.UTF-8, ja.SJIS, ja@…
bool is_japanese(std::string_view name) {
  if (!name.starts_with("ja")) return false;
  // A third character must be a separator, so "jam" is not Japanese. The size test comes first
  // because "ja" has no name[2].
  return name.size() == 2 || name[2] == '_' || name[2] == '.' || name[2] == '@';
}

}  // namespace

Language language_from_locale(const LocaleNames& names) {
  std::string_view locale;
  for (const char* value : {names.lc_all, names.lc_messages, names.lang}) {
    if (is_set(value)) {
      locale = value;
      break;
    }
  }
  // An empty locale means that none of the three was set, since empty values were passed over.
  if (locale.empty() || is_untranslated(locale)) return Language::english;
  std::string_view chosen = locale;
  if (is_set(names.language)) {
    // The first entry of the list that names something.
    std::string_view list = names.language;
    while (!list.empty()) {
      const std::string_view entry = list.substr(0, list.find(':'));
      if (!entry.empty()) {
        chosen = entry;
        break;
      }
      // Drops an empty entry with its colon: ":ja:en" becomes "ja:en", whose first entry is ja.
      // min keeps the step inside the list when no colon follows.
      list.remove_prefix(std::min(list.size(), entry.size() + 1));
    }
  }
  return is_japanese(chosen) ? Language::japanese : Language::english;
}

bool language_from(const char* setting, const LocaleNames& names, Language& language) {
  // Filled in before the setting is looked at, so an unknown value leaves the locale's choice
  // behind.
  language = language_from_locale(names);
  if (!is_set(setting)) return true;
  std::string v;
  for (const char* p = setting; *p; ++p) v += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  if (v == "en") {
    language = Language::english;
    return true;
  }
  if (v == "ja") {
    language = Language::japanese;
    return true;
  }
  return false;
}

void set_language(Language language) { program_language.store(language); }

Language current_language() { return program_language.load(); }

const char* english_of(std::string_view text) {
  // The keys are views into the catalogue's own literals, so nothing is copied. Of entries with
  // the same text, emplace keeps the first.
  static const std::unordered_map<std::string_view, const char*> index = [] {
    std::unordered_map<std::string_view, const char*> m;
    for (std::size_t i = 0; i < english_catalogue_size; ++i)
      m.emplace(english_catalogue[i].text, english_catalogue[i].english);
    return m;
  }();
  auto it = index.find(text);
  return it == index.end() ? nullptr : it->second;
}

const char* ntr(const char* one, const char* other, unsigned long n) {
  if (current_language() == Language::english) {
    static const std::unordered_map<std::string_view, const PluralEntry*> index = [] {
      std::unordered_map<std::string_view, const PluralEntry*> m;
      for (std::size_t i = 0; i < english_plurals_size; ++i) m.emplace(english_plurals[i].text, &english_plurals[i]);
      return m;
    }();
    // The lookup goes by the singular text alone. A count of 0 takes the other form, as 2 does.
    if (auto it = index.find(one); it != index.end()) return n == 1 ? it->second->one : it->second->other;
  }
  return n == 1 ? one : other;
}

const char* tr(const char* text) {
  if (current_language() == Language::japanese) return text;
  const char* english = english_of(text);
  return english != nullptr ? english : text;
}

}  // namespace zek
