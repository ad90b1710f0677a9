// A reader of GNU gettext's PO files, as far as the program's catalogue uses
// them: entries of msgid and msgstr (each a string and its continuation
// lines, with C escapes), plural entries of two forms (msgid_plural,
// msgstr[0] and msgstr[1], as English has them), their flags (fuzzy, c-format), the header entry,
// and obsolete entries (#~), which are skipped. The build turns po/en.po
// into the compiled catalogue with it, and the tests read the template and
// the translation with it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zek {

struct PoMessage {
  std::string context;  // msgctxt, empty when none
  std::string id;       // msgid, unescaped; empty for the header entry
  std::string plural;   // msgid_plural, unescaped; empty for an entry without plural forms
  std::string str;      // msgstr (msgstr[0] of a plural entry), unescaped
  std::string str_plural;  // msgstr[1] of a plural entry, unescaped
  bool fuzzy = false;   // flagged "#, fuzzy"
  int line = 0;         // where its msgid stands, from 1
};

// The entries of a PO file in order; std::nullopt with `error` naming the
// line for a file it cannot read.
std::optional<std::vector<PoMessage>> read_po(std::string_view text, std::string& error);

// The file's contents; std::nullopt when it cannot be read.
std::optional<std::string> read_whole_file(const std::string& path);

}  // namespace zek
