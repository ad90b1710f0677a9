/*
 * Builds the Machine that ZEK_MACHINE names, or returns an error line and no machine. Each branch
 * checks what it can before handing the machine over, so a caller can tell failure by the empty
 * pointer.
 */
#include "shell/machine_select.h"

#include <string_view>

#include "platform/machine/ioport.h"
#include "platform/machine/parport.h"
#include "sim/pc.h"
#include "sim/settings.h"

namespace zek {

MachineChoice choose_machine(const char* machine_name, const char* sim_settings) {
  MachineChoice choice;
  // Null reads as an empty name, which selects the simulator just as "sim" does.
  std::string_view name = machine_name ? machine_name : "";
  if (name.empty() || name == "sim") {
    std::string error;
    auto settings = sim::parse_sim_settings(sim_settings ? sim_settings : "", error);
    if (!settings) {
      choice.error = "Err:" + error;
      return choice;
    }
    auto pc = std::make_unique<sim::Pc>(*settings);
    // The constructor reports trouble through setup_error, so a half-set-up Pc is dropped here.
    if (!pc->setup_error().empty()) {
      choice.error = "Err:" + pc->setup_error();
      return choice;
    }
    choice.machine = std::move(pc);
    choice.simulated = true;
    return choice;
  }
  if (name == "parport") {
    choice.machine = std::make_unique<ParportMachine>();
    return choice;
  }
  if (name == "ioport") {
    IoportOps* ops = system_ioport_ops();
    if (!ops) {
      choice.error = "Err:ZEK_MACHINE=ioport needs an x86 PC; use ZEK_MACHINE=parport";
      return choice;
    }
    // choice.error is passed along to receive the reason for a refusal.
    if (!IoportMachine::permitted(*ops, choice.error)) return choice;
    choice.machine = std::make_unique<IoportMachine>(*ops);
    return choice;
  }
  choice.error = "Err:ZEK_MACHINE=" + std::string(name) + " not understood: expected sim, parport or ioport";
  return choice;
}

}  // namespace zek
