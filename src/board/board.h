// The programmer board as the host sees it: which host and port, the port
// addresses, and the settle count measured at start-up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/trace.h"

namespace zek {

class Machine;
struct Console;

enum class HostKind : int16_t {
  unknown = 0,
  pc98 = 1,
  dosv = 2,
  card = 3,
};
inline constexpr size_t host_kind_count = 4;
// The row of a host kind in the tables indexed by it.
constexpr size_t host_index(HostKind kind) { return static_cast<size_t>(kind); }

struct Board {
  Machine* machine = nullptr;
  Console* con = nullptr;
  HostKind host_kind = HostKind::unknown;
  int16_t lpt_index = 0;  // 0-based LPT number, used on DOS/V only
  uint16_t port_data = 0;
  uint16_t port_status = 0;
  uint16_t port_ctrl = 0;
  int16_t strobe_loops = 1;
  bool simulated = false;  // the machine is the simulated PC; start-up says so
  CommandTrace trace;      // ZEK_TRACE, when asked for
};

}  // namespace zek
