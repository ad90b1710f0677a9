// The configuration file: EMS units, LPT number, current ROM type, and each
// type's pulse width and additional-pulse multiplier.
#pragma once

#include <cstdint>
#include <string>


namespace zek {

struct Zek;
struct Console;

inline constexpr const char* config_header = "ZEK configuration data 98-05-16\n\n";

// The configuration file's name: the program's base name with ".CFG".
std::string config_file_name(const std::string& program_path);
void read_config(Zek& z);
// Each prints its line with " --- OK." or " --- Error." and returns true for OK.
bool read_config_file(Zek& z, const std::string& path);
bool save_config(Zek& z);
// The whole text save_config writes, from the current settings.
std::string config_text(const Zek& z);
// Prints " --- OK." or " --- Error.".
void report_ok_error(Console& con, bool ok);

}  // namespace zek
