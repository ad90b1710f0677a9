#include "platform/lang/language.h"

#include <atomic>
#include <cctype>
#include <string>
#include <unordered_map>

namespace zek {

namespace {

std::atomic<Language> program_language{Language::japanese};

bool is_set(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

Language language_from_locale(const LocaleNames& names) {
  for (const char* value : {names.language, names.lc_all, names.lc_messages, names.lang}) {
    if (!is_set(value)) continue;
    return std::string_view(value).starts_with("en") ? Language::english : Language::japanese;
  }
  return Language::japanese;
}

bool language_from(const char* setting, const LocaleNames& names, Language& language) {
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
  static const std::unordered_map<std::string_view, const char*> index = [] {
    std::unordered_map<std::string_view, const char*> m;
    for (std::size_t i = 0; i < english_catalogue_size; ++i)
      m.emplace(english_catalogue[i].text, english_catalogue[i].english);
    return m;
  }();
  auto it = index.find(text);
  return it == index.end() ? nullptr : it->second;
}

const char* tr(const char* text) {
  if (current_language() == Language::japanese) return text;
  const char* english = english_of(text);
  return english != nullptr ? english : text;
}

}  // namespace zek
