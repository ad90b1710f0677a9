/*
 * Reads a PO file line by line into messages, with a small state machine. read_po fills one
 * current entry; `field` tells which keyword came last and so which may follow, and `continued`
 * points to the string that further quoted lines extend. An entry is stored when something after
 * its msgstr shows that it is over: a blank line, a comment, the next msgctxt or msgid, or the end
 * of the text. The first error ends the reading without any messages.
 */
#include "platform/lang/po_file.h"

#include <fstream>
#include <sstream>

namespace zek {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends the contents of a quoted string ("…" with C escapes) that begins
// `rest`; false when it is not one.
bool append_quoted(std::string_view rest, std::string& out) {
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  // Text is added to `out` as it is read, so a false result can leave part of the string there;
  // read_po then gives up the whole file.
  if (rest.empty() || rest.front() != '"') return false;
  std::size_t i = 1;
  for (;;) {
    if (i >= rest.size()) return false;
    char c = rest[i++];
    if (c == '"') break;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (i >= rest.size()) return false;
    char e = rest[i++];
    switch (e) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'v': out += '\v'; break;
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '\'': out += '\''; break;
      case '?': out += '?'; break;
      case 'x': {
        int value = 0, digits = 0;
        while (i < rest.size() && hex_digit(rest[i]) >= 0) value = value * 16 + hex_digit(rest[i++]), ++digits;
        if (digits == 0) return false;
        out += static_cast<char>(value);
        break;
      }
      default: {
        // An octal escape takes at most three digits, the first already in `e`: \101 gives 1, then
        // 8, then 65, the letter A, and a fourth digit would be ordinary text. Any other letter
        // after the backslash is refused.
        if (e < '0' || e > '7') return false;
        int value = e - '0';
        for (int n = 1; n < 3 && i < rest.size() && rest[i] >= '0' && rest[i] <= '7'; ++n) value = value * 8 + (rest[i++] - '0');
        out += static_cast<char>(value);
      }
    }
  }
  // After the closing quote only blanks and a carriage return may stand on the line.
  for (; i < rest.size(); ++i)
    if (rest[i] != ' ' && rest[i] != '\t' && rest[i] != '\r') return false;
  return true;
}

}  // namespace

std::optional<std::vector<PoMessage>> read_po(std::string_view text, std::string& error) {
  std::vector<PoMessage> messages;
  PoMessage current;
  // A flag comment stands before its entry, so the flag waits here until the entry's first keyword
  // takes it.
  bool fuzzy_pending = false;
  bool have_id = false;
  std::string* continued = nullptr;  // the string the next "…" line carries on
  enum class Field { none, context, id, plural, str, other_str } field = Field::none;

  // Stores the entry if a msgid was seen and makes everything ready for the next. With no msgid it
  // stores nothing, so the call at the end does no harm after a blank line or in an empty text.
  auto finish = [&] {
    if (have_id) messages.push_back(std::move(current));
    current = PoMessage{};
    have_id = false;
    continued = nullptr;
    field = Field::none;
  };
  std::string ignored;

  int line_number = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    // The last line may lack its newline; `pos` then ends up past the size and the loop stops.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    auto fail = [&](const char* what) {
      error = "line " + std::to_string(line_number) + ": " + what;
      return std::nullopt;
    };

    std::string_view trimmed = line;
    while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t')) trimmed.remove_prefix(1);
    if (trimmed.empty()) {
      // A blank line ends an entry only after its msgstr; between msgid and msgstr it is passed
      // over.
      if (field == Field::str || field == Field::other_str) finish();
      continue;
    }
    if (trimmed.front() == '#') {
      // A comment after a msgstr begins the next entry.
      if (field == Field::str || field == Field::other_str) finish();
      if (trimmed.starts_with("#,") && trimmed.find("fuzzy") != std::string_view::npos) fuzzy_pending = true;
      if (trimmed.starts_with("#~")) fuzzy_pending = false;  // the flags were an obsolete entry's
      continue;  // translator and source comments, obsolete entries
    }
    if (trimmed.front() == '"') {
      // `continued` is null before the first keyword and after each finished entry, so a quoted
      // line there belongs to nothing.
      if (continued == nullptr) return fail("a string continues no keyword");
      if (!append_quoted(trimmed, *continued)) return fail("a string that is not closed");
      continue;
    }
    std::size_t space = trimmed.find_first_of(" \t");
    std::string_view keyword = trimmed.substr(0, space);
    // `rest` keeps the blank before the quote, which append_quoted skips. A keyword alone on its
    // line leaves it empty, and the append below fails.
    std::string_view rest = space == std::string_view::npos ? std::string_view{} : trimmed.substr(space);
    if (keyword == "msgctxt" || keyword == "msgid") {
      if (field == Field::str || field == Field::other_str) finish();
      // A finished entry has cleared have_id just above, so a msgid still held here has had no
      // msgstr.
      if (keyword == "msgid" && have_id) return fail("a msgid without a msgstr before it");
      if (keyword == "msgctxt" && (have_id || field == Field::context)) return fail("a msgctxt out of place");
      // True only for the entry's first keyword. A msgid after its msgctxt does not come here, or
      // it would overwrite the flag the msgctxt took with false.
      if (field == Field::none) {
        current.fuzzy = fuzzy_pending;
        fuzzy_pending = false;
      }
      if (keyword == "msgctxt") {
        field = Field::context;
        continued = &current.context;
      } else {
        field = Field::id;
        have_id = true;
        current.line = line_number;
        continued = &current.id;
      }
    } else if (keyword == "msgid_plural") {
      if (field != Field::id) return fail("a msgid_plural without a msgid");
      field = Field::plural;
      continued = &current.plural;
    } else if (keyword == "msgstr" || keyword == "msgstr[0]") {
      if (field != Field::id && field != Field::plural) return fail("a msgstr without a msgid");
      field = Field::str;
      continued = &current.str;
    } else if (keyword.starts_with("msgstr[")) {
      // Plural forms must follow msgstr or msgstr[0]. Forms other than msgstr[1] are still checked
      // for their quotes, but their text goes to `ignored`.
      if (field != Field::str && field != Field::other_str) return fail("a plural msgstr out of order");
      field = Field::other_str;
      ignored.clear();
      continued = keyword == "msgstr[1]" ? &current.str_plural : &ignored;
    } else {
      return fail("a line that is no part of an entry");
    }
    if (!append_quoted(rest, *continued)) return fail("a keyword without its string");
  }
  // The text ended inside an entry. After a msgstr `field` is str or other_str, and finish stores
  // that last entry.
  if (field == Field::id || field == Field::plural || field == Field::context) {
    error = "the last entry has no msgstr";
    return std::nullopt;
  }
  finish();
  return messages;
}

std::optional<std::string> read_whole_file(const std::string& path) {
  // Binary mode keeps the bytes as they are; read_po takes off the carriage returns itself. An
  // empty file gives an empty string, not nullopt.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return s.str();
}

}  // namespace zek
