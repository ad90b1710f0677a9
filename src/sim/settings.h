// ZEK_SIM: the simulated PC and board, as comma-separated key=value settings.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/chips.h"

namespace zek::sim {

enum class HostModel : uint8_t { dosv, pc98, unknown };
// Where the board is plugged in.
enum class Plug : uint8_t { lpt1, lpt2, lpt3, pc98, card };
enum class BoardSetting : uint8_t { ok, absent, stuck_set, stuck_clear, no_off, no_timer, drop };

struct SimSettings {
  HostModel host = HostModel::dosv;
  // The BIOS data area words; unset means the host's own default.
  std::optional<std::array<uint16_t, 3>> lpt;
  std::optional<uint16_t> com1;
  std::optional<Plug> port;
  BoardSetting board = BoardSetting::ok;
  // board=drop:N: the commands the board carries out before it stops answering.
  uint32_t drop_after = 0;
  std::vector<uint16_t> lags{2};
  bool real_time = false;
  // The chip in the socket; nothing for an empty socket.
  std::optional<ChipModel> chip = ChipModel::c27256;
  // The file that keeps the chip's cells between runs; empty: the chip
  // starts erased and lives in memory.
  std::string image;
  // The seed of the cells' doses, and the weak and dead cells.
  CellSettings cells;
  // pin=N:low|high|open: socket pins held low, held high, or not connected.
  SocketFaults pins;

  // The values in force, defaults filled in from the host.
  std::array<uint16_t, 3> lpt_words() const;
  uint16_t com1_word() const;
  Plug plug() const;
};

// Reads the settings text (empty: all defaults). On a setting it does not
// understand it returns nothing and an error naming that setting.
std::optional<SimSettings> parse_sim_settings(std::string_view text, std::string& error);

}  // namespace zek::sim
