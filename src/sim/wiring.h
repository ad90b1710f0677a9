// How the board's control lines reach the EPROM socket. The socket has 32
// pins; a 28- or 24-pin chip sits at its lower end, so that every package's
// ground pin is socket pin 16: chip pin n is socket pin n + 2 for a 28-pin
// chip and n + 4 for a 24-pin one. Each of the three positions has its own
// Vcc pin; the output-enable pin (socket pin 24) and the chip-enable pin
// (socket pin 22) are the same for all three.
#pragma once

#include <array>
#include <cstdint>

#include "sim/board_model.h"
#include "sim/chips.h"

namespace zek::sim {

// Which pin of each position carries which signal, in the chip's own pin
// numbers; 0 where the position has no such pin.
struct Position {
  Package package;
  uint8_t vcc;
  uint8_t own_vpp;  // the Vpp pin of a chip that has its own
  uint8_t oe;       // OE, or OE/Vpp of a chip that shares them
  uint8_t ce;       // CE, or CE/PGM of a chip pulsed on chip enable
  uint8_t pgm;      // the PGM pin of a chip that has one
};

inline constexpr std::array<Position, 3> positions = {{
    {.package = Package::dip24, .vcc = 24, .own_vpp = 0, .oe = 20, .ce = 18, .pgm = 0},
    {.package = Package::dip28, .vcc = 28, .own_vpp = 1, .oe = 22, .ce = 20, .pgm = 27},
    {.package = Package::dip32, .vcc = 32, .own_vpp = 1, .oe = 24, .ce = 22, .pgm = 31},
}};

constexpr const Position& position_of(Package package) { return positions[static_cast<size_t>(package)]; }
// Socket pin of a chip's pin; 0 for no pin.
constexpr uint8_t socket_pin(Package package, uint8_t chip_pin) {
  return chip_pin == 0 ? 0 : static_cast<uint8_t>(chip_pin + (32 - pin_count(package)) / 2);
}

// What a control line gives its socket pin while it is on. With every line
// of a pin off the pin is low (a supply pin: unpowered).
enum class Drive : uint8_t {
  vcc_supply,   // the Vcc supply's level while line 0 is on, nothing otherwise
  vpp_or_high,  // the Vpp supply's level while line 1 is on, a logic high otherwise
  high,         // a logic high
  low,          // pulled low, whatever else drives the pin (a pulse line)
};

struct LineWire {
  uint8_t line;
  uint8_t socket_pin;
  Drive drive;
};

inline constexpr std::array<LineWire, 13> line_wiring = {{
    {.line = 2, .socket_pin = 28, .drive = Drive::vcc_supply},   // Vcc of the 24-pin position
    {.line = 3, .socket_pin = 30, .drive = Drive::vcc_supply},   // Vcc of the 28-pin position
    {.line = 4, .socket_pin = 32, .drive = Drive::vcc_supply},   // Vcc of the 32-pin position
    {.line = 5, .socket_pin = 3, .drive = Drive::vpp_or_high},   // own Vpp pin of the 28-pin position
    {.line = 6, .socket_pin = 1, .drive = Drive::vpp_or_high},   // own Vpp pin of the 32-pin position
    {.line = 7, .socket_pin = 24, .drive = Drive::vpp_or_high},  // OE/Vpp; off: low, outputs enabled
    {.line = 9, .socket_pin = 24, .drive = Drive::high},         // OE held high; off: low, outputs enabled
    {.line = 10, .socket_pin = 22, .drive = Drive::high},        // CE held high; off: low, chip enabled
    {.line = 11, .socket_pin = 22, .drive = Drive::low},         // CE pulsed low: programming
    {.line = 12, .socket_pin = 29, .drive = Drive::high},        // PGM of the 28-pin position held high
    {.line = 13, .socket_pin = 29, .drive = Drive::low},         // that PGM pulsed low
    {.line = 14, .socket_pin = 31, .drive = Drive::high},        // PGM of the 32-pin position held high
    {.line = 15, .socket_pin = 31, .drive = Drive::low},         // that PGM pulsed low
}};

inline constexpr uint16_t logic_high_mv = 5000;

// The socket pins of the board's data lines D0..D7 and of its address
// counter's outputs A0..A19: the same for every package, as the packages
// share the pinout of their common part.
inline constexpr std::array<uint8_t, 8> data_socket_pins = {13, 14, 15, 17, 18, 19, 20, 21};
inline constexpr std::array<uint8_t, 20> address_socket_pins = {12, 11, 10, 9, 8,  7,  6,  5,  27, 26,
                                                                23, 25, 4,  28, 29, 3,  2,  30, 31, 1};

// The data bits whose socket pin has the fault (any fault: pass none).
inline uint8_t data_fault_bits(const SocketFaults& faults, PinFault fault) {
  uint8_t bits = 0;
  for (size_t k = 0; k < data_socket_pins.size(); ++k) {
    PinFault f = faults.at(data_socket_pins[k]);
    if (fault == PinFault::none ? f != PinFault::none : f == fault) bits = static_cast<uint8_t>(bits | 1u << k);
  }
  return bits;
}

// The lines that drive one socket pin, by what they give it.
struct PinDrivers {
  uint16_t vcc_supply = 0;
  uint16_t vpp_or_high = 0;
  uint16_t high = 0;
  uint16_t low = 0;

  // The pin's level in millivolts with the board in this state.
  constexpr uint16_t level_mv(const BoardState& s) const {
    if (s.lines & low) return 0;
    uint16_t mv = 0;
    if ((s.lines & high) && logic_high_mv > mv) mv = logic_high_mv;
    if (s.lines & vpp_or_high) {
      uint16_t given = s.vpp_on() ? s.vpp_level_mv() : logic_high_mv;
      if (given > mv) mv = given;
    }
    if ((s.lines & vcc_supply) && s.vcc_on() && s.vcc_level_mv() > mv) mv = s.vcc_level_mv();
    return mv;
  }
  constexpr bool driven() const { return (vcc_supply | vpp_or_high | high | low) != 0; }
};

constexpr PinDrivers drivers_of(uint8_t socket_pin_number) {
  PinDrivers d;
  for (const LineWire& w : line_wiring) {
    if (w.socket_pin != socket_pin_number) continue;
    uint16_t bit = static_cast<uint16_t>(1u << w.line);
    switch (w.drive) {
      case Drive::vcc_supply:
        d.vcc_supply = static_cast<uint16_t>(d.vcc_supply | bit);
        break;
      case Drive::vpp_or_high:
        d.vpp_or_high = static_cast<uint16_t>(d.vpp_or_high | bit);
        break;
      case Drive::high:
        d.high = static_cast<uint16_t>(d.high | bit);
        break;
      case Drive::low:
        d.low = static_cast<uint16_t>(d.low | bit);
        break;
    }
  }
  return d;
}

// Every position's Vcc pin is a supply line's, its own Vpp pin and its OE
// pin take Vpp, its CE and PGM pins can be held high and pulsed low; and no
// line drives the supply, data output or a line the board keeps for itself.
constexpr bool wiring_is_sound() {
  for (const LineWire& w : line_wiring) {
    if (w.line == line_vcc || w.line == line_vpp || w.line == line_data_output || w.line > 15) return false;
    if (w.socket_pin < 1 || w.socket_pin > 32) return false;
  }
  for (size_t i = 0; i < positions.size(); ++i) {
    const Position& p = positions[i];
    if (static_cast<size_t>(p.package) != i) return false;  // indexed by package
    PinDrivers vcc = drivers_of(socket_pin(p.package, p.vcc));
    if (vcc.vcc_supply == 0 || vcc.vpp_or_high != 0 || vcc.high != 0 || vcc.low != 0) return false;
    if (p.own_vpp != 0 && drivers_of(socket_pin(p.package, p.own_vpp)).vpp_or_high == 0) return false;
    PinDrivers oe = drivers_of(socket_pin(p.package, p.oe));
    if (oe.vpp_or_high == 0 || oe.high == 0) return false;
    PinDrivers ce = drivers_of(socket_pin(p.package, p.ce));
    if (ce.high == 0 || ce.low == 0) return false;
    if (p.pgm != 0) {
      PinDrivers pgm = drivers_of(socket_pin(p.package, p.pgm));
      if (pgm.high == 0 || pgm.low == 0) return false;
    }
  }
  return true;
}
static_assert(wiring_is_sound());

}  // namespace zek::sim
