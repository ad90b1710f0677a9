// The programmer board as the host sees it: which host and port, the port
// addresses, and the settle count measured at start-up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/trace.h"

namespace zek {

class Machine;
class BoardReport;

enum class HostKind : int16_t {
  unknown = 0,
  pc98 = 1,
  dosv = 2,
  card = 3,
};
inline constexpr size_t host_kind_count = 4;
// The row of a host kind in the tables indexed by it.
constexpr size_t host_index(HostKind kind) { return static_cast<size_t>(kind); }

// How long a timer run may overrun its duration before the wait gives it up,
// measured on the host's monotonic clock (Board::overrun_limit_ms).
inline constexpr uint32_t timer_overrun_limit_ms = 1000;

struct Board {
  Machine* machine = nullptr;
  BoardReport* report = nullptr;  // told what start-up found and of a timer given up
  HostKind host_kind = HostKind::unknown;
  int16_t lpt_index = 0;  // 0-based LPT number, used on DOS/V only
  uint16_t port_data = 0;
  uint16_t port_status = 0;
  uint16_t port_ctrl = 0;
  int16_t strobe_loops = 1;
  bool simulated = false;  // the machine is the simulated PC; start-up says so
  CommandTrace trace;      // ZEK_TRACE, when asked for
  // The board's timer has stopped answering: a wait on it was given up, or
  // its status line no longer follows the selections, so the settles of a
  // power-off pass on the host's clock. Kept by the board's code alone:
  // board_expect_answer takes the board to answer again, as a ROM command
  // and each test-mode key do at their start.
  bool not_answering = false;
  uint32_t overrun_limit_ms = timer_overrun_limit_ms;
  // Something was switched on (a supply, a control line) since the last
  // all-reset: the way out then switches Vpp off before the reset.
  bool switched_on = false;
};

}  // namespace zek
