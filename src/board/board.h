// The programmer board as the host sees it: which host and port, the port
// addresses, and the settle count measured at start-up.
#pragma once

#include <cstdint>

#include "board/trace.h"

namespace zek {

class Machine;
struct Console;

enum HostKind : int16_t {
  host_unknown = 0,
  host_pc98 = 1,
  host_dosv = 2,
  host_card = 3,
};

struct Board {
  Machine* machine = nullptr;
  Console* con = nullptr;
  int16_t host_kind = host_unknown;
  int16_t lpt_index = 0;  // 0-based LPT number, used on DOS/V only
  uint16_t port_data = 0;
  uint16_t port_status = 0;
  uint16_t port_ctrl = 0;
  int16_t strobe_loops = 1;
  bool simulated = false;  // the machine is the simulated PC; start-up says so
  CommandTrace trace;      // ZEK_TRACE, when asked for
};

}  // namespace zek
