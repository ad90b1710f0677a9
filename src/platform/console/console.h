// The console operations every command uses: character and text output,
// formatted output, key polling and reading, and the one-line editor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <string_view>

#include "platform/console/console_device.h"
#include "platform/console/wrap.h"

namespace zek {

struct Console {
  explicit Console(ConsoleDevice& device) : dev(device) {}
  ConsoleDevice& dev;
  uint16_t held_key = 0;        // one key byte (or key_special) of look-ahead; 0 when empty
  bool in_line = false;         // the line editor is taking a line
  bool at_line_start = true;    // the last text written ended a line
  uint32_t error_lines = 0;     // lines written that begin with "Err:" (wraps; only differences count)
  bool hints = false;           // print_hint shows its lines (ZEK_HINTS, or English)
  // Called whenever a key is read and none is held, before the output is
  // shown, so that what is buffered elsewhere (the command trace) is on file
  // by the time the prompt is seen.
  void (*before_wait)(void* context) = nullptr;
  void* before_wait_context = nullptr;
  char line_buffer[160] = {};   // the last line typed, zero-terminated
  // What the keys read tell about where the input stands, and what the
  // editor passed over in its last line, for the lines the loop adds.
  uint32_t line_ends_read = 0;  // CR, LF or CR LF, each one end, among the keys read
  bool last_key_cr = false;     // the last key read was a CR (an LF after it ends no other line)
  bool line_cut_off = false;    // the input ended inside a line, which ends the program
  bool ctrl_c_in_line = false;  // the editor passed over a Ctrl-C in the last line
  char refused_key[8] = {};     // the first character the editor refused in the last line, as typed (UTF-8)
  std::vector<std::string> held_hints;  // hints that came while a line was edited, shown once it ends
  char print_buffer[256] = {};  // where print_fmt formats
};

void put_char(Console& con, uint16_t code);
// Writes a zero-terminated text, a carriage return before every line feed.
void put_text(Console& con, const char* text);
// printf-style into print_buffer, then put_text; returns the characters formatted.
int16_t print_fmt(Console& con, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A line of the program's standard output: the text and a line break. It
// shares the console's stream, so it appears in order with everything else.
void print_line(Console& con, const char* text);
// A hint: one extra line, in English in every language, where the system's
// own lines leave a user guessing; shown only when hints are on. It never
// changes the system's lines or their order.
// In English it wraps to the console's width, continued under the text
// after "hint: "; one that comes while a line is edited is shown once the
// line ends.
void print_hint(Console& con, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A line that zek adds (an error or advice of its own, not the system's),
// wrapped in English at blanks to the console's width, each continuation
// indented by `indent` blanks: by default the line's own leading blanks and
// two more. With the system's texts it is written as it is.
void print_wrapped(Console& con, std::string_view text, size_t indent = wrap_as_the_line);

// The poll by which a key interrupts a running command (a dump, the compare
// of Check memory, the ROM loops): true when a key is waiting. On a script it
// sees no key, so a scripted command runs to its end and leaves the keys
// that follow it to the next command.
bool key_ready(Console& con);
// The poll of a loop that a key ends by design (the hardware test mode's
// loops): true when a key is waiting, typed on the keyboard or next in a
// script. Once the input has ended it is also true, so such a loop ends, and
// the read_key that follows ends the program.
bool key_waiting(Console& con);
// Waits for a key; at the end of input the program ends: with exit code 0,
// or exit_line_cut_off inside a line, which is then not used. A special key
// is dropped here, unless a poll saw it first: then it is the key read.
uint16_t read_key(Console& con);
inline constexpr int exit_line_cut_off = 2;

// How a line from the editor ended.
enum class LineEnd : uint8_t {
  entered,    // Return or a line feed: the text is in line_buffer
  cancelled,  // ESC: line_buffer is empty
  refused,    // in a script, a character the console could not take: the
              // line (to its end) is not to be used, as nobody heard the bell
};
struct EditedLine {
  LineEnd end;
  int16_t length;  // the bytes in line_buffer (0..159)
  bool entered() const { return end == LineEnd::entered; }
  bool entered_text() const { return end == LineEnd::entered && length > 0; }
};
// The one-line editor, after an "=".
EditedLine input_line(Console& con);

}  // namespace zek
