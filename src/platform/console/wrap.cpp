#include "platform/console/wrap.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

namespace zek {

namespace {

std::vector<std::string> wrap_line(std::string_view text, size_t width, size_t indent) {
  if (text.size() <= width) return {std::string(text)};
  // The leading blanks stay with the first word.
  size_t p = text.find_first_not_of(' ');
  if (p == std::string_view::npos) return {std::string(text)};
  std::vector<std::string> lines;
  std::string line(text.substr(0, p));
  bool has_word = false;
  while (p < text.size()) {
    const size_t end = std::min(text.find(' ', p), text.size());
    const std::string_view word = text.substr(p, end - p);
    if (!has_word) {
      line += word;
    } else if (line.size() + 1 + word.size() <= width) {
      line += ' ';
      line += word;
    } else {
      lines.push_back(std::move(line));
      line = std::string(indent, ' ');
      line += word;
    }
    has_word = true;
    p = text.find_first_not_of(' ', end);
    if (p == std::string_view::npos) break;
  }
  lines.push_back(std::move(line));
  return lines;
}

}  // namespace

std::vector<std::string> wrap_words(std::string_view text, size_t width, size_t indent) {
  // A text of several lines (an error and its advice): each line wrapped on
  // its own, the first with the indent given, the others under their own
  // text. One whose lines all fit stays as it is.
  std::vector<std::string_view> pieces;
  for (size_t from = 0;;) {
    const size_t end = text.find('\n', from);
    pieces.push_back(text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
    if (end == std::string_view::npos) break;
    from = end + 1;
  }
  if (pieces.size() == 1) return wrap_line(text, width, indent);
  if (std::all_of(pieces.begin(), pieces.end(), [width](std::string_view l) { return l.size() <= width; }))
    return {std::string(text)};
  if (pieces.back().empty()) pieces.pop_back();  // the text's own last line end
  std::vector<std::string> lines;
  for (size_t i = 0; i < pieces.size(); ++i)
    for (std::string& l : wrap_line(pieces[i], width, i == 0 ? indent : continuation_indent(pieces[i])))
      lines.push_back(std::move(l));
  return lines;
}

size_t continuation_indent(std::string_view text) {
  const size_t blanks = text.find_first_not_of(' ');
  return (blanks == std::string_view::npos ? 0 : blanks) + 2;
}

std::string wrapped_for(int fd, std::string_view text, size_t indent) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (indent == wrap_as_the_line) indent = continuation_indent(text);
  std::string out;
  for (const std::string& line : wrap_words(text, output_columns(fd), indent)) out += line + "\n";
  return out;
}

size_t output_columns(int fd) {
  struct winsize ws {};
  if (isatty(fd) == 1 && ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return default_wrap_width;
}

}  // namespace zek
