// The configuration file: EMS units, LPT number, current ROM type, and each
// type's pulse width and additional-pulse multiplier.
#pragma once

#include <cstdint>
#include <string>

namespace zek {

struct Zek;
struct Console;
struct RomCatalogue;

inline constexpr const char* config_header = "ZEK configuration data 98-05-16\n\n";

// What the configuration file holds, where the program keeps it, and the
// console its lines go to.
struct ConfigContext {
  Console& con;
  const std::string& program_path;  // the file is named after the program, and looked for beside it
  uint16_t& ems_units;
  int16_t& lpt_index;
  RomCatalogue& rom;  // the current type, and every type's pulse width and multiple
};
ConfigContext config_context(Zek& z);

// The configuration file's name: the program's base name with ".CFG".
std::string config_file_name(const std::string& program_path);
// The start-up step: the file in the current directory, else beside the
// program, when there is one.
void read_config(Zek& z);
// Each prints its line with " --- OK." or " --- Error." and returns true for OK.
bool read_config_file(const ConfigContext& c, const std::string& path);
bool save_config(const ConfigContext& c);
// The whole text save_config writes, from the current settings.
std::string config_text(const ConfigContext& c);
// Prints " --- OK." or " --- Error.".
void report_ok_error(Console& con, bool ok);

}  // namespace zek
