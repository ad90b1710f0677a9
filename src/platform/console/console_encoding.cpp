/*
 * Turns the console encoding setting into an encoding, matching names without regard to case and
 * asking the locale when it is null or empty.
 */
#include "platform/console/console_encoding.h"

#include <cctype>
#include <string>

#include "platform/console/text.h"

namespace zek {

bool console_encoding_from(const char* value, ConsoleEncoding& encoding) {
  if (value == nullptr || *value == '\0') {
    encoding = locale_is_cp932() ? ConsoleEncoding::cp932 : ConsoleEncoding::utf8;
    return true;
  }
  std::string v;
  for (const char* p = value; *p; ++p) v += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  if (v == "utf-8" || v == "utf8") {
    encoding = ConsoleEncoding::utf8;
    return true;
  }
  if (v == "cp932" || v == "shift-jis" || v == "sjis") {
    encoding = ConsoleEncoding::cp932;
    return true;
  }
  // An unknown name leaves the caller's encoding as it was.
  return false;
}

}  // namespace zek
