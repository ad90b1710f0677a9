// Start-up: banner, usage, configuration, command line, the "  file:" line,
// then the rest of the bring-up in its fixed order.
#pragma once

#include <string>
#include <vector>

namespace zek {

struct Zek;

void print_usage(Zek& z);
// The text after the "/" of a switch; 0 accepted, -1 rejected.
int parse_switch(Zek& z, const char* text);
// Steps of start-up up to the command loop. args[0] is the program's path;
// all are CP932 (the entry converts them from the locale, and marks one that
// cannot be converted by leaving it out of `usable`).
void start_up(Zek& z, const std::vector<std::string>& args, const std::vector<bool>& usable);
// Start-up and then the command loop; returns only through ProgramExit.
[[noreturn]] void zek_main(Zek& z, const std::vector<std::string>& args, const std::vector<bool>& usable);

}  // namespace zek
