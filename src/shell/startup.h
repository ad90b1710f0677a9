// Start-up: banner, usage, configuration, command line, the "  file:" line,
// then the rest of the bring-up in its fixed order.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/commands/file_commands.h"
#include "shell/exit_status.h"

namespace zek {

struct Zek;
struct Console;
struct Environment;

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file of the program's and no port device can take its place and be
// read as keys or written as the screen. False when one cannot be opened.
bool hold_standard_descriptors();
// -k or --keep-going: a script runs on after a failed command.
bool is_keep_going_option(const char* arg);
// The usage text and the environment settings.
void print_usage_text(Console& con);
// What /? prints: the usage text, the environment settings, and the ports a
// real machine knows.
void print_usage(Zek& z);
// What --help prints: the banner, the usage text and the environment settings.
void print_help(Console& con);
// The file commands' context on the program's state.
FileContext file_context(Zek& z);
// Loads the current data file into the program's buffer, its lines to
// report (or to the dialogue's screen), and takes the data range it reached.
LoadResult load_current_file(Zek& z, FileReport& report);
LoadResult load_current_file(Zek& z);
// The buffer's part of start-up, without its lines: the emulated DOS from
// its settings (ZEK_DOS; null keeps what the program object holds), the
// conventional block and the EMS part when EMS units are wanted. The error
// line (CP932) that ends start-up, or whether the EMS asked for is missing.
struct BufferStart {
  std::optional<std::string> error;
  bool ems_unavailable = false;
};
BufferStart start_buffer(Zek& z, const char* dos_settings);
// The buffer's part of start-up: the emulated DOS from its settings (ZEK_DOS;
// null keeps what the program object holds), the conventional block, the EMS
// part when EMS units are wanted, buffer_size and the memory size line. A
// setting that is not understood, or too little memory, ends the program.
void buffer_start_up(Zek& z, const char* dos_settings);
// Opens the command-byte trace (ZEK_TRACE; null for none); the line that
// says why it cannot, or none.
std::optional<std::string> start_trace(Zek& z, const char* trace_path);
// Opens the command-byte trace (ZEK_TRACE; null for none), or shows the line
// that says why it cannot: a script ends there, before the board hears from
// it; at the keyboard start-up goes on without a trace.
void open_trace(Zek& z, const char* trace_path);
// The board's part of start-up: host, port, the port line, the board check
// and the reset, shown on the console with what a real machine noticed. When
// no port can be chosen or the machine fails, the error line and what the
// system shows end the program with exit_start_up_failed.
void board_start_up_or_end(Zek& z);
// The text after the "/" of a switch; true when it is taken. When it is
// refused, *why (unless null) says why: the switch and its range.
bool parse_switch(Zek& z, const char* text, std::string* why = nullptr);
// Steps of start-up up to the command loop. args[0] is the program's path;
// all are CP932 (the entry converts them from the locale, and marks one that
// cannot be converted by leaving it out of `usable`; the file argument is
// then kept in its own bytes).
void start_up(Zek& z, const Environment& env, const std::vector<std::string>& args, const std::vector<bool>& usable);
// Start-up and then the command loop; returns only through ProgramExit.
[[noreturn]] void zek_main(Zek& z, const Environment& env, const std::vector<std::string>& args,
                           const std::vector<bool>& usable);

}  // namespace zek
