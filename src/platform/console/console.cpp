#include "platform/console/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/dos/exit.h"
#include "platform/console/text.h"
#include "platform/console/wrap.h"
#include "platform/lang/language.h"

namespace zek {

namespace {

constexpr uint16_t key_tab = 9;
constexpr uint16_t key_lf = 10;
constexpr uint16_t key_cr = 13;
constexpr uint16_t key_esc = 27;
constexpr uint16_t key_backspace = 8;
constexpr uint16_t key_ctrl_c = 3;
constexpr int16_t line_limit = 158;

void write_byte(Console& con, char byte) { con.dev.write(&byte, 1); }

}  // namespace

void put_char(Console& con, uint16_t code) {
  char byte = static_cast<char>(code & 0xFF);
  write_byte(con, byte);
  con.at_line_start = byte == '\n';
}

void put_text(Console& con, const char* text) {
  // Runs without line feeds go out whole; a line feed gets its carriage return.
  const char* run = text;
  for (const char* p = text; *p; ++p) {
    // A line that begins with "Err:" is counted: a script stops at it.
    if (con.at_line_start && std::strncmp(p, "Err:", 4) == 0) ++con.error_lines;
    con.at_line_start = false;
    if (*p == '\n') {
      con.dev.write(run, static_cast<size_t>(p - run));
      con.dev.write("\r\n", 2);
      run = p + 1;
      con.at_line_start = true;
    }
  }
  con.dev.write(run, std::strlen(run));
}

int16_t print_fmt(Console& con, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(con.print_buffer, sizeof con.print_buffer, format, args);
  va_end(args);
  if (n < 0) {
    con.print_buffer[0] = '\0';
    n = 0;
  }
  if (n > static_cast<int>(sizeof con.print_buffer) - 1) n = sizeof con.print_buffer - 1;
  put_text(con, con.print_buffer);
  return static_cast<int16_t>(n);
}

void print_line(Console& con, const char* text) {
  put_text(con, text);
  put_text(con, "\n");
}

void print_hint(Console& con, const char* format, ...) {
  if (!con.hints) return;
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(con.print_buffer, sizeof con.print_buffer, format, args);
  va_end(args);
  if (n < 0) return;
  std::string line = std::string("hint: ") + con.print_buffer;
  if (con.in_line) {
    con.held_hints.push_back(std::move(line));
    return;
  }
  print_wrapped(con, line, 6);
}

void print_wrapped(Console& con, std::string_view text, size_t indent) {
  if (indent == wrap_as_the_line) indent = continuation_indent(text);
  // The system's texts keep every line as it was, byte for byte.
  const size_t width = current_language() == Language::english ? con.dev.columns() : text.size();
  for (const std::string& line : wrap_words(text, width, indent)) {
    put_text(con, line.c_str());
    put_text(con, "\n");
  }
}

namespace {

// The hints that came while a line was edited, now that it has ended.
void show_held_hints(Console& con) {
  for (const std::string& line : std::exchange(con.held_hints, {})) print_wrapped(con, line, 6);
}

// Asks the device for a key when none is held. A zero byte means that no
// key is ready. A special key counts for a poll that any key answers
// (any_key), and is passed over by a read.
bool poll_held_key(Console& con, bool any_key) {
  while (con.held_key == 0) {
    int byte = con.dev.poll_key();
    if (byte <= 0) return false;
    if (byte == key_special && !any_key) continue;
    con.held_key = static_cast<uint16_t>(byte);
  }
  return true;
}

}  // namespace

bool key_ready(Console& con) {
  if (con.dev.scripted()) {
    con.dev.poll_without_key();
    return false;
  }
  return poll_held_key(con, true);
}

bool key_waiting(Console& con) { return poll_held_key(con, true) || con.dev.input_ended(); }

namespace {

// One byte from held_key, waiting for the device when none is held. The end
// of input ends the program, as the end of a redirected keyboard did.
uint16_t take_byte(Console& con) {
  // What waits to be written out goes before the first poll, which shows the
  // prompt: whoever sees the prompt finds the trace of what came before it.
  if (con.held_key == 0 && con.before_wait != nullptr) con.before_wait(con.before_wait_context);
  while (!poll_held_key(con, false)) {
    con.dev.flush();
    int byte = con.dev.wait_key();
    // A line cut off by the end of the input is not run: the program ends
    // as though a command had failed.
    if (byte < 0) {
      con.line_cut_off = con.in_line;
      program_exit(con.in_line ? exit_line_cut_off : 0);
    }
    if (byte != key_special) con.held_key = static_cast<uint16_t>(byte);
  }
  const uint16_t byte = std::exchange(con.held_key, uint16_t{0});
  if (byte == key_cr || (byte == key_lf && !con.last_key_cr)) ++con.line_ends_read;
  con.last_key_cr = byte == key_cr;
  return byte;
}

}  // namespace

uint16_t read_key(Console& con) {
  uint16_t first = take_byte(con);
  if (first == key_special) return first;
  if (is_lead_byte(first) || first == 0xFF) {
    uint16_t second = take_byte(con);
    if (second == key_special) second = 0;  // only a poll holds one, and none runs here
    return static_cast<uint16_t>(first << 8 | second);
  }
  return first;
}

namespace {

// Marks the console as taking a line for as long as the editor runs.
class LineTaking {
 public:
  explicit LineTaking(Console& con) : con_(con) { con_.in_line = true; }
  ~LineTaking() { con_.in_line = false; }
  LineTaking(const LineTaking&) = delete;
  LineTaking& operator=(const LineTaking&) = delete;

 private:
  Console& con_;
};

}  // namespace

EditedLine input_line(Console& con) {
  char* line = con.line_buffer;
  put_char(con, '=');
  LineTaking taking(con);
  int16_t n = 0;
  bool refused = false;
  con.ctrl_c_in_line = false;
  con.refused_key[0] = '\0';
  line[0] = '\0';
  for (;;) {
    uint16_t code = read_key(con);
    if (code == key_tab) code = ' ';
    if (code == key_cr || code == key_lf) {
      put_text(con, "\n");
      line[n] = '\0';
      con.in_line = false;
      show_held_hints(con);
      return {.end = refused ? LineEnd::refused : LineEnd::entered, .length = n};
    }
    if (code == key_esc) {
      put_text(con, "\n");
      line[0] = '\0';
      con.in_line = false;
      show_held_hints(con);
      return {.end = LineEnd::cancelled, .length = 0};
    }
    if (code == key_backspace) {
      if (n == 0) continue;
      // Walk over every byte before the last one, two at a lead byte: a walk
      // that jumps past the last byte shows it is the trail of a double-byte
      // character, which is erased with its lead.
      int16_t i = 0;
      while (i < n - 1) i = static_cast<int16_t>(i + (is_lead_byte(static_cast<unsigned char>(line[i])) ? 2 : 1));
      int16_t erase = i > n - 1 ? 2 : 1;
      for (int16_t k = 0; k < erase; ++k) put_text(con, "\b \b");
      n = static_cast<int16_t>(n - erase);
      line[n] = '\0';
      continue;
    }
    if (code == key_refused) {
      // At the keyboard the person hears the bell and sees the line; a
      // script would run a line other than it wrote.
      put_text(con, "\a");
      if (con.dev.scripted()) refused = true;
      const std::string& typed = con.dev.last_refused();
      if (con.refused_key[0] == '\0' && typed.size() < sizeof con.refused_key)
        std::snprintf(con.refused_key, sizeof con.refused_key, "%s", typed.c_str());
      continue;
    }
    if (code == key_ctrl_c) con.ctrl_c_in_line = true;  // passed over, as every control key is
    if (code < 0x20) continue;
    if (n >= line_limit) continue;
    unsigned high = code >> 8;
    if (is_lead_byte(high)) {
      put_char(con, static_cast<uint16_t>(high));
      line[n++] = static_cast<char>(high);
    }
    put_char(con, code);
    line[n++] = static_cast<char>(code & 0xFF);
    line[n] = '\0';  // what is typed so far, should the input end inside the line
  }
}

}  // namespace zek
