// The machine the program runs on, chosen by ZEK_MACHINE: sim (the default,
// a simulated PC and board set up by ZEK_SIM), parport or ioport.
#pragma once

#include <memory>
#include <string>

#include "platform/machine/machine.h"

namespace zek {

struct MachineChoice {
  std::unique_ptr<Machine> machine;  // empty when the choice failed
  bool simulated = false;
  std::string error;                 // then the "Err:" line that says why
};

// machine_name and sim_settings are the environment's texts, or null.
// Real machines throw their later failures as MachineFailure.
MachineChoice choose_machine(const char* machine_name, const char* sim_settings);

}  // namespace zek
