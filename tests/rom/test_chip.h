// A small EPROM for the socket of the simulated board: cells that answer
// reads while the chip is powered and its output-enable line is down, and
// that clear bits to the latched byte once a cell has had its number of
// programming pulses with Vpp on its pin and the latch driving the pins.
// It is wired by the board's line table, written here on its own.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sim/board_model.h"

namespace zek::test {

// Which board lines reach the chip's pins.
struct ChipWiring {
  unsigned supply;       // socket Vcc
  unsigned read_enable;  // output enable: off while the chip drives its data pins
  unsigned vpp;          // the pin that takes Vpp
  unsigned pulse;        // the programming pulse
};

// By wiring class: 24-pin 2732; 28-pin 2764/27128, 27256, 27512; 32-pin
// 27101/27201, 27401, 27801.
inline constexpr std::array<ChipWiring, 7> board_wiring = {{
    {.supply = 2, .read_enable = 7, .vpp = 7, .pulse = 11},
    {.supply = 3, .read_enable = 9, .vpp = 5, .pulse = 13},
    {.supply = 3, .read_enable = 9, .vpp = 5, .pulse = 11},
    {.supply = 3, .read_enable = 7, .vpp = 7, .pulse = 11},
    {.supply = 4, .read_enable = 9, .vpp = 6, .pulse = 15},
    {.supply = 4, .read_enable = 9, .vpp = 6, .pulse = 11},
    {.supply = 4, .read_enable = 7, .vpp = 7, .pulse = 11},
}};

class TestChip final : public sim::SocketDevice {
 public:
  static constexpr uint16_t never = 0;  // a cell that never programs

  struct Pulse {
    uint32_t address;
    uint8_t data;
    uint32_t width_us;  // the timer runs between the pulse's start and end
  };

  // Plugged into the board for its lifetime; erased, each cell taking one pulse.
  TestChip(sim::Board& board, uint32_t size, ChipWiring wiring)
      : cells(size, 0xFF), pulses_needed(size, 1), pulses_taken(size, 0), board_(board), wiring_(wiring) {
    board_.plug(this);
  }
  ~TestChip() override { board_.plug(nullptr); }
  TestChip(const TestChip&) = delete;
  TestChip& operator=(const TestChip&) = delete;

  uint8_t data_pins(const sim::BoardState& s, uint64_t) override {
    if (!outputs(s)) return 0xFF;
    return cells[cell(s)];
  }

  void command_done(uint8_t, const sim::BoardState& s, uint64_t) override {
    if (outputs(s) && s.data_output()) ++latch_fights;
    bool pulse = s.line(wiring_.pulse);
    if (pulse && !in_pulse_) {
      in_pulse_ = true;
      pulse_start_ = {.address = cell(s), .data = s.latch, .width_us = 0};
      runs_at_start_ = board_.timer_runs_us.size();
      programming_ = powered(s) && s.vpp_on() && s.line(wiring_.vpp) && s.data_output();
    } else if (!pulse && in_pulse_) {
      in_pulse_ = false;
      Pulse p = pulse_start_;
      for (size_t i = runs_at_start_; i < board_.timer_runs_us.size(); ++i) p.width_us += board_.timer_runs_us[i];
      pulses.push_back(p);
      if (!programming_) return;
      uint16_t& taken = pulses_taken[p.address];
      ++taken;
      uint16_t need = pulses_needed[p.address];
      if (need != never && taken >= need) cells[p.address] &= p.data;
      if (p.address == breaks.address && taken >= breaks.after) cells[p.address] = 0x00;
    }
  }

  std::vector<uint8_t> cells;
  std::vector<uint16_t> pulses_needed;
  std::vector<uint16_t> pulses_taken;
  std::vector<Pulse> pulses;  // every pulse, whether it programmed or not
  // A cell that loses every bit once it has had `after` pulses.
  struct {
    uint32_t address = UINT32_MAX;
    uint16_t after = 0;
  } breaks;
  uint32_t latch_fights = 0;  // commands after which the latch drove the pins against the chip

 private:
  bool powered(const sim::BoardState& s) const { return s.vcc_on() && s.line(wiring_.supply); }
  bool outputs(const sim::BoardState& s) const { return powered(s) && !s.line(wiring_.read_enable); }
  uint32_t cell(const sim::BoardState& s) const { return s.address & static_cast<uint32_t>(cells.size() - 1); }

  sim::Board& board_;
  ChipWiring wiring_;
  bool in_pulse_ = false;
  bool programming_ = false;
  Pulse pulse_start_{};
  size_t runs_at_start_ = 0;
};

}  // namespace zek::test
