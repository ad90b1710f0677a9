// The command table's rows and the results the command loop reports.
#pragma once

#include <cstdint>

namespace zek {

struct Zek;

using CommandResult = uint16_t;
inline constexpr CommandResult result_none = 0;   // nothing to add (done, or ESC)
inline constexpr CommandResult result_ok = 1;     // "# OK."
inline constexpr CommandResult result_ng = 2;     // "# NG. ????"
inline constexpr CommandResult result_break = 3;  // "--- break."
inline constexpr CommandResult result_bad = 4;    // "????"

// Mode 1 runs the command; mode 0 prints the whole title for the help and
// gives the count of characters printed.
inline constexpr uint16_t mode_describe = 0;
inline constexpr uint16_t mode_run = 1;

// The values a title shows in its fields, in the order of its format.
enum class TitleFields : uint8_t {
  none,         // the title as it stands
  dump_range,   // the next dump's first and last address
  set_address,  // where Set memory goes on editing
  data_range,   // the current data range
};

// What the loop reads after the title, before the handler runs.
enum class Parameters : uint8_t {
  none,    // nothing: the handler reads what it needs itself
  values,  // a value line; ESC gives result 0, a line that does not parse 4
  text,    // a text line; ESC and an empty line give result 0
};

// A handler gets what the loop read: for a value line args_none or
// args_given (the values are in the shell state), for a text line its length
// (the text is in the console's line buffer), otherwise 0.
using CommandHandler = CommandResult (*)(Zek& z, int16_t line);

struct MenuCommand {
  const char* text;         // title, a print format with its fields; its first character is the key
  const char* description;  // shown by the help
  TitleFields title;
  Parameters parameters;
  CommandHandler handler;
};

}  // namespace zek
