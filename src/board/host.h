// Which host the program runs on, which port the board hangs on, and the
// line that says so.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "board/board.h"
#include "board/board_report.h"

namespace zek {

inline constexpr std::array<const char*, host_kind_count> host_names = {"(unknown)", "PC-9801", "DOS/V", "Home made I/O"};

// Reads memory only: the PC-9801 ROM signature, then the BIOS word of COM1.
// Gives HostKind::unknown, HostKind::pc98 or HostKind::dosv.
HostKind detect_host(Board& b);
// Sets the three port addresses from host_kind and lpt_index; or, when
// they name no usable port, says why and sets nothing more.
std::optional<PortRefusal> select_port(Board& b);

}  // namespace zek
