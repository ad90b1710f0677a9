#include "shell/run.h"

#include <memory>

#include "platform/dos/exit.h"
#include "platform/machine/machine_failure.h"
#include "shell/environment.h"
#include "shell/machine_select.h"
#include "shell/startup.h"
#include "shell/zek.h"

namespace zek {

int run_on_machine(Zek& z, const Environment& env, const RunEnds& ends, const std::function<int()>& body) {
  std::unique_ptr<Machine> machine;  // outlives the program's exit handlers, which reach the board
  int code = 0;
  try {
    MachineChoice choice = choose_machine(env.machine, env.sim);
    if (!choice.machine) {
      ends.machine_refused(choice.error);
      code = exit_start_up_failed;
    } else {
      machine = std::move(choice.machine);
      z.board.machine = machine.get();
      z.board.simulated = choice.simulated;
      code = body();
    }
  } catch (const ProgramExit& e) {
    code = e.code;
  } catch (const MachineFailure& failure) {
    ends.machine_failed(failure);
    code = exit_start_up_failed;
  } catch (const std::exception& fault) {
    // Still out through the exit handlers, so the socket is switched off
    // and the terminal restored.
    ends.fault(fault);
    code = exit_start_up_failed;
  }
  z.exits.run();
  z.board.machine = nullptr;
  return code;
}

}  // namespace zek
