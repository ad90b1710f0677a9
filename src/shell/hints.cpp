/*
 * Adds formatted hint lines to the list a Hints refers to, and words a tally's noun for its count.
 */
#include "shell/hints.h"

#include <cstdarg>
#include <cstdio>

#include "platform/lang/language.h"

namespace zek {

void hint_after(const Hints& hints, const char* format, ...) {
  if (!hints.on) return;
  // A hint longer than 255 characters is cut off there.
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  hints.lines.emplace_back(text);
}

const char* tally_words(bool blank, unsigned long count) {
  return blank ? ntr("byte is not blank", "bytes are not blank", count) : ntr("byte differs", "bytes differ", count);
}

}  // namespace zek
