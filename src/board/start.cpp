#include "board/start.h"

#include "board/check.h"
#include "board/host.h"
#include "board/protocol.h"
#include "board/board_report.h"
#include "platform/dos/exit.h"
#include "platform/console/terminal_signals.h"
#include "platform/machine/machine_failure.h"

namespace zek {

namespace {

// The board a fault of the program switches off.
Board* fault_board = nullptr;

// A fault of the program (a crash, an abort) ends it without its exit path:
// the board is switched off here, Vpp first, whatever the program was doing,
// and the trace keeps what was sent.
void switch_off_at_fault() {
  Board* b = fault_board;
  if (b == nullptr) return;
  try {
    board_switch_off(*b);
  } catch (...) {
    // A machine that fails now: nothing more can reach the board.
  }
  b->trace.flush();
}

}  // namespace

bool board_start_up(Board& b, ExitHandlers& exits) {
  if (b.host_kind == HostKind::unknown) b.host_kind = detect_host(b);
  if (std::optional<PortRefusal> refused = select_port(b)) {
    if (b.report != nullptr) b.report->port_refused(*refused);
    return false;
  }
  if (b.report != nullptr) b.report->port_chosen(b);
  b.strobe_loops = board_check(b);
  if (b.host_kind != HostKind::unknown) {
    // Every way out leaves the socket unpowered: 0xE0 switches off both
    // supplies, the data output and every control line; where something is
    // still on (the test mode's keys), Vpp goes off first. A machine that
    // fails now can only end the program, which is already ending.
    exits.add([&b] {
      set_fatal_fault_action(nullptr);  // the exit path itself switches the board off
      fault_board = nullptr;
      try {
        if (b.switched_on)
          board_switch_off(b);
        else
          board_reset_all(b);
      } catch (const ProgramExit&) {
      } catch (const MachineFailure&) {
      }
      b.trace.flush();
    });
    fault_board = &b;
    set_fatal_fault_action(switch_off_at_fault);
  }
  board_reset_all(b);
  return true;
}

}  // namespace zek
