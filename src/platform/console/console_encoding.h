// What the console speaks to the terminal: UTF-8, into which the display
// transcodes the program's CP932 and out of which typed keys are turned
// into CP932, or CP932 itself, passed through both ways as it is.
#pragma once

namespace zek {

enum class ConsoleEncoding { utf8, cp932 };

// The setting (utf-8 or cp932, null when not set) chooses; without one a
// CP932 or Shift-JIS locale gives cp932 and anything else utf8. Returns false
// for a value it does not know.
bool console_encoding_from(const char* setting, ConsoleEncoding& encoding);

}  // namespace zek
