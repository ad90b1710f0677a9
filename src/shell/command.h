// The command table's rows and the results the command loop reports. The
// main prompt's table and the hardware test mode's table share the row type.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/console/values.h"

namespace zek {

struct Console;
struct Zek;

// How a command ended: the line the loop adds after it.
enum class CommandResult : uint8_t {
  none,     // nothing to add (done, or ESC)
  ok,       // "# OK."
  ng,       // "# NG. ????"
  stopped,  // "--- break."
  bad,      // "????"
};

// A result that a script counts as a failed command.
constexpr bool is_failure(CommandResult r) {
  return r == CommandResult::ng || r == CommandResult::stopped || r == CommandResult::bad;
}

// How a title is printed: whole for the help, or from its second character
// when the command runs (the loop has echoed the key).
enum class TitleMode : uint8_t { describe, run };

// The values a title shows in its fields, in the order of its format.
enum class TitleFields : uint8_t {
  none,         // the title as it stands
  dump_range,   // the next dump's first and last address
  set_address,  // where Set memory goes on editing
  data_range,   // the current data range
};

// The values the titles show in their fields.
struct TitleValues {
  uint32_t dump_start = 0;   // the next dump's first and last address
  uint32_t dump_end = 0;
  uint32_t set_address = 0;  // where Set memory goes on editing
  uint32_t data_start = 0;   // the current data range
  uint32_t data_end = 0;
};

// What the loop reads after the title (and the row's prompt), before the
// handler runs. A line the console refused ends the command with "????".
enum class Parameters : uint8_t {
  none,           // nothing: the handler reads what it needs itself
  values,         // a value line; ESC ends the command with nothing to add, a line that does not parse with "????"
  text,           // a text line; ESC and an empty line end the command with nothing to add
  text_or_empty,  // a text line; ESC ends the command with nothing to add, an empty line goes to the handler
};

// What the loop has read for a handler.
struct CommandInput {
  // A value line: none (an empty line) or given, and the values.
  ArgsStatus status = ArgsStatus::none;
  ArgValues values;
  // A text line: what was typed, empty only under text_or_empty (it lives in
  // the console's line buffer).
  std::string_view text;

  // The value at a position, as the unsigned address the commands take.
  uint32_t at(int position) const { return static_cast<uint32_t>(values.arg_values[static_cast<size_t>(position)]); }
};

// One row of a command table, for handlers that work on a Context. The main
// prompt's rows are called on the program object; a row's handler may hand
// its command a narrower context of its own.
template <typename Context>
struct CommandRow {
  char key;          // the key that selects it: an upper-case letter, a digit or a sign
  const char* text;  // its title, a print format with its fields; its first character is the key
  CommandResult (*handler)(Context& context, const CommandInput& input);
  // What stands between the title and the parameter line's "=", when the
  // row has more than its title to show there.
  void (*prompt)(Context& context) = nullptr;
  const char* description = nullptr;  // what the help shows beside the title
  TitleFields title = TitleFields::none;
  Parameters parameters = Parameters::none;
  bool new_line = false;  // a listing starts a new line before this row
  // What a hint says after a "????" that gave no reason of its own: the
  // values the command takes (English).
  const char* usage = nullptr;
};

// Checked at compile time for each table: every title starts with its key,
// and no two rows share one.
template <typename Row>
constexpr bool keys_consistent(std::span<const Row> rows) {
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].text == nullptr || rows[i].text[0] != rows[i].key) return false;
    for (size_t j = i + 1; j < rows.size(); ++j) {
      if (rows[i].key == rows[j].key) return false;
    }
  }
  return true;
}

// The row of a key in a table, or null; a double-byte key code matches none.
template <typename Row>
const Row* find_row(std::span<const Row> rows, uint16_t key) {
  for (const Row& row : rows) {
    if (static_cast<unsigned char>(row.key) == key) return &row;
  }
  return nullptr;
}

using MenuCommand = CommandRow<Zek>;

// Prints a row's title with its fields: whole for the help, from its second
// character when the command runs (the loop has echoed the key). Returns the
// count of characters printed.
int16_t print_command_title(Console& con, const MenuCommand& row, TitleMode mode, const TitleValues& values);

}  // namespace zek
