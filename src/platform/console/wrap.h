// Word wrapping for the lines zek adds to the system's (hints, the doctor's
// lines, port errors and advice): a line longer than the output is wide is
// broken at blanks, its continuations indented. The system's own lines are
// never wrapped: they keep their layout.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zek {

// The width lines wrap to when the output does not tell: a log, a pipe.
inline constexpr size_t default_wrap_width = 80;

// The text as lines of at most `width` columns, broken at blanks; each line
// after the first begins with `indent` blanks. A text that fits is one line,
// as it is; a word longer than a line is not broken and stands alone. A
// column is a byte: in CP932 a half-width character is one, a double-byte
// character two.
std::vector<std::string> wrap_words(std::string_view text, size_t width, size_t indent);

// The indent of a wrapped line's continuations when the line sets none: its
// own leading blanks and two more.
size_t continuation_indent(std::string_view text);

// The columns of the terminal on `fd`, read now; default_wrap_width when it
// is no terminal or does not say.
size_t output_columns(int fd);

// The indent that asks for continuation_indent of the text.
inline constexpr size_t wrap_as_the_line = static_cast<size_t>(-1);

// A text zek writes straight to a descriptor (standard error), wrapped to
// its width, the continuations indented by `indent` (by default under the
// text and two more); each line ends with a line feed, the text's own last
// one among them.
std::string wrapped_for(int fd, std::string_view text, size_t indent = wrap_as_the_line);

}  // namespace zek
