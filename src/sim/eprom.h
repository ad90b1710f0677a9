// The EPROM in the simulated socket, as hardware. It sees its pins as the
// board's lines set them (sim/wiring.h) and behaves by its datasheet's truth
// table: it reads when powered with chip and output enabled, programs a cell
// only while its Vcc and Vpp lie in its programming ranges and its
// programming pin is pulsed with the data latch on its data pins, and clears
// bits only (1 to 0). The electrical rules are checked on every command the
// board carries out; what breaks them is reported, and a chip given more than
// its rating no longer programs. A socket pin with a fault gives the chip the
// level the fault holds it at: an address input held or floating high, a
// supply pin unpowered, a data pin that takes no programming.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "sim/board_model.h"
#include "sim/cells.h"
#include "sim/chips.h"
#include "sim/wiring.h"

namespace zek::sim {

enum class ViolationKind : uint8_t {
  over_rating,        // a pin given more than its absolute maximum: the chip is damaged
  vpp_without_vcc,    // the programming voltage on the Vpp pin while the chip's Vcc is off
  bus_contention,     // the data latch drives the data pins while the chip outputs
  powered_at_prompt,  // the socket still powered while the program waits for a command key
  pin_contention,     // a data pin held low or high by a fault while the chip drives its outputs
};

struct Violation {
  ViolationKind kind;
  uint8_t command;   // the command byte the board had just carried out
  std::string line;  // as written to standard error: "sim: ..."
};

// Every violation of the run, in order; each also goes to standard error as
// one line.
class ViolationLog {
 public:
  void report(ViolationKind kind, uint8_t command, const std::string& what);
  const std::vector<Violation>& all() const { return all_; }
  bool to_stderr = true;

 private:
  std::vector<Violation> all_;
};

class Eprom final : public SocketDevice {
 public:
  static constexpr uint64_t never = std::numeric_limits<uint64_t>::max();
  static constexpr uint64_t weak_pulse_ns = 1'000'000;  // a weak cell's pulses are of 1000 µs

  Eprom(const ChipSpec& spec, CellStore cells, CellSettings settings, ViolationLog& log,
        const SocketFaults& faults = {});

  uint8_t data_pins(const BoardState& board, uint64_t now_ns) override;
  void command_done(uint8_t command, const BoardState& board, uint64_t now_ns) override;

  const ChipSpec& spec() const { return spec_; }
  std::span<uint8_t> cells() { return cells_.bytes(); }
  std::span<const uint8_t> cells() const { return cells_.bytes(); }
  bool in_file() const { return cells_.in_file(); }
  bool damaged() const { return damaged_; }
  bool outputs() const { return outputs_; }
  bool programming() const { return programming_; }
  // The pulse time a cell needs in the programming ranges before it takes
  // its data; `never` for a dead cell.
  uint64_t dose_ns(uint32_t cell) const;

 private:
  struct RatedPin {
    uint8_t chip_pin;
    uint16_t max_mv;
    const char* role;
    PinDrivers drivers;
  };

  // The level of a socket pin the lines drive, after its fault; an open
  // supply pin is unpowered, an open logic input floats high.
  uint16_t level(const PinDrivers& drivers, uint8_t socket_pin, bool supply, const BoardState& s) const;
  uint16_t rated_level(const RatedPin& r, const BoardState& s) const;
  // The cell the board's address counter selects through the address pins.
  uint32_t cell_at(uint32_t address) const {
    return ((address & ~address_held_low_) | address_held_high_) & cell_mask_;
  }

  // What the chip does in one state of the board's lines and supply levels.
  struct Evaluation {
    uint32_t key = std::numeric_limits<uint32_t>::max();
    bool outputs = false;
    bool programs = false;  // in programming mode with Vcc and Vpp inside its ranges
    uint8_t rules = 0;      // the violations this state is
  };
  static uint32_t key_of(const BoardState& s) {
    return s.lines | uint32_t{s.vcc_select} << 16 | uint32_t{s.vpp_select} << 18;
  }
  Evaluation evaluate(const BoardState& s) const;
  void take(const Evaluation& e, const BoardState& s, uint8_t command);
  void add_dose(uint64_t now_ns);

  const ChipSpec& spec_;
  CellStore cells_;
  CellSettings settings_;
  ViolationLog& log_;
  uint32_t cell_mask_;
  // The pins the chip's behaviour depends on, from the board's wiring, and
  // their socket pins.
  PinDrivers vcc_, vpp_, oe_, ce_, program_;
  uint8_t vcc_pin_ = 0, vpp_pin_ = 0, oe_pin_ = 0, ce_pin_ = 0, program_pin_ = 0;
  SocketFaults faults_;
  uint32_t address_held_low_ = 0;   // address bits a fault holds at 0
  uint32_t address_held_high_ = 0;  // held at 1, or floating high
  uint8_t data_faulted_ = 0;        // data bits whose pin has a fault: they take no programming
  uint8_t data_held_ = 0;           // data bits held low or high: they fight the chip's outputs
  bool contention_reported_ = false;
  uint64_t flaky_reads_ = 0;  // the looks at a flaky cell so far, which draw its bits
  // Every pin the board can drive within the chip's footprint, with its rating.
  std::array<RatedPin, 16> rated_{};
  size_t rated_count_ = 0;
  // Partial doses: pulse time each cell has had since it last took data.
  std::vector<uint32_t> given_ns_;

  // What the chip does in the board's present state, worked out again only
  // when the lines or the supply levels change; the last few states are
  // kept, since the sequences switch back and forth between a handful.
  uint32_t key_ = std::numeric_limits<uint32_t>::max();
  std::array<Evaluation, 8> recent_{};
  size_t next_recent_ = 0;
  bool outputs_ = false;
  bool programming_ = false;  // in programming mode, inside its ranges, not damaged
  bool damaged_ = false;
  uint8_t active_rules_ = 0;  // the violations that hold now, each reported once as it begins
  // The stretch of programming now running: since when, which cell, what data.
  uint64_t segment_start_ns_ = 0;
  uint32_t segment_cell_ = 0;
  uint8_t segment_data_ = 0xFF;
};

// A millivolt level as a text: "12.5 V", "21 V", "6.25 V".
std::string volts(uint16_t mv);

}  // namespace zek::sim
