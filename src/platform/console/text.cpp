#include "platform/console/text.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>

namespace zek {
namespace {

std::optional<std::string> convert(const char* to, const char* from, std::string_view in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(in.size() * 4 + 8, '\0');
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  char* dst = out.data();
  size_t dst_left = out.size();
  size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
  bool ok = r != static_cast<size_t>(-1) && src_left == 0;
  if (ok) ok = iconv(cd, nullptr, nullptr, &dst, &dst_left) != static_cast<size_t>(-1);
  iconv_close(cd);
  if (!ok) return std::nullopt;
  out.resize(out.size() - dst_left);
  return out;
}

bool codeset_is_cp932(const char* codeset) {
  std::string c;
  for (const char* p = codeset; p && *p; ++p) c += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  return c.find("932") != std::string::npos || c.find("SJIS") != std::string::npos ||
         c.find("SHIFT") != std::string::npos || c.find("31J") != std::string::npos;
}

}  // namespace

const char* sj(const char* utf8) {
  static std::map<const char*, std::string> cache;
  auto it = cache.find(utf8);
  if (it == cache.end()) {
    auto converted = utf8_to_cp932(utf8);
    // A literal without a CP932 form is a fault in the program's own texts.
    if (!converted) throw std::logic_error(std::string("text has no CP932 form: ") + utf8);
    it = cache.emplace(utf8, std::move(*converted)).first;
  }
  return it->second.c_str();
}

std::optional<std::string> utf8_to_cp932(std::string_view utf8) { return convert("CP932", "UTF-8", utf8); }
std::optional<std::string> cp932_to_utf8(std::string_view cp932) { return convert("UTF-8", "CP932", cp932); }

bool locale_is_cp932() { return codeset_is_cp932(nl_langinfo(CODESET)); }

namespace {

// The names kept as given: their CP932 forms, and the bytes each stands for.
std::map<std::string, std::string, std::less<>>& given_names() {
  static std::map<std::string, std::string, std::less<>> names;
  return names;
}

}  // namespace

// A locale that is neither CP932 nor UTF-8 (the C locale of a bare shell, say)
// still names files in UTF-8, as Linux file systems do.
std::optional<std::string> name_to_locale(std::string_view cp932) {
  if (auto it = given_names().find(cp932); it != given_names().end()) return it->second;
  if (locale_is_cp932()) return std::string(cp932);
  return cp932_to_utf8(cp932);
}

std::string shown_form(std::string_view local) {
  std::string shown;
  for (size_t i = 0; i < local.size();) {
    const auto b = static_cast<unsigned char>(local[i]);
    size_t length = std::min(utf8_length(b), local.size() - i);
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(local[i + k]) & 0xC0) != 0x80) length = 1;
    // A character, or a byte that begins none, with no CP932 form: "?".
    shown += utf8_to_cp932(local.substr(i, length)).value_or("?");
    i += length;
  }
  return shown;
}

std::string keep_given_name(std::string_view local) {
  std::string shown = shown_form(local);
  given_names().insert_or_assign(shown, std::string(local));
  return shown;
}

std::optional<std::string> name_from_locale(std::string_view local) {
  if (locale_is_cp932()) return std::string(local);
  return utf8_to_cp932(local);
}

}  // namespace zek
