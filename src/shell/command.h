// The command-handler convention and the results the command loop reports.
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
// returns the count of characters printed.
inline constexpr uint16_t mode_describe = 0;
inline constexpr uint16_t mode_run = 1;

using CommandHandler = CommandResult (*)(Zek& z, uint16_t mode, uint16_t index);

struct MenuCommand {
  const char* text;         // title; its first character is the key
  const char* description;  // shown by the help
  CommandHandler handler;
};

}  // namespace zek
