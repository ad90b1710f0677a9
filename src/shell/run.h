// The way every run of the program goes, the dialogue's and a one-shot
// command's alike: the machine chosen (ZEK_MACHINE, ZEK_SIM) and handed to
// the program, the body run, whatever ends it caught, and the exit handlers
// run on every way out, so the socket is switched off and the terminal
// restored before the exit status is returned.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace zek {

struct Zek;
struct Environment;
struct MachineFailure;

// How a front end shows what ended a run before its body did.
struct RunEnds {
  // The machine settings are not usable: the "Err:" line that says why.
  std::function<void(const std::string& line)> machine_refused;
  // A real machine's call failed: its lines.
  std::function<void(const MachineFailure& failure)> machine_failed;
  // A fault of the program itself.
  std::function<void(const std::exception& fault)> fault;
};

// The exit status of the body or of the ProgramExit that ended it, or
// exit_start_up_failed for an end that `ends` shows.
int run_on_machine(Zek& z, const Environment& env, const RunEnds& ends, const std::function<int()>& body);

}  // namespace zek
