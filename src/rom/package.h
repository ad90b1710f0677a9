// The board's socket as the program drives it, one row per wiring class of
// the catalogue's types: the package's pin count, the socket pins of its
// supply, Vpp and control pins, and the board command sequences that power
// it, read a byte and give a programming pulse. The socket has 32 pins; a
// 28- or 24-pin chip sits at its lower end, so that chip pin n is socket pin
// n + 2 for a 28-pin chip and n + 4 for a 24-pin one. Nothing here touches
// the board.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace zek {

// Socket wiring classes: which control lines power the chip, carry Vpp and
// give the programming pulse.
enum class Pinout : uint16_t {
  dip24_2732 = 0,    // 2732, 2732A: OE/Vpp shared on line 7
  dip28_pgm = 1,     // 2764, 27128: own Vpp pin, pulse on the PGM pin (line 13)
  dip28_27256 = 2,   // 27256: own Vpp pin, pulse on CE
  dip28_27512 = 3,   // 27512: OE/Vpp shared on line 7
  dip32_pgm = 4,     // 27101, 27201: own Vpp pin, pulse on the PGM pin (line 15)
  dip32_27401 = 5,   // 27401: own Vpp pin, pulse on CE
  dip32_27801 = 6,   // 27801: OE/Vpp shared on line 7
};

// The board's control lines that serve the socket; line n is switched off
// by command 0x80 + 2n and on by 0x81 + 2n.
enum class SocketLine : uint8_t {
  supply_24pin = 2,     // Vcc to a 24-pin device
  supply_28pin = 3,     // Vcc to a 28-pin device
  supply_32pin = 4,     // Vcc to a 32-pin device
  vpp_pin_28pin = 5,    // the own Vpp pin of a 28-pin device
  vpp_pin_32pin = 6,    // the own Vpp pin of a 32-pin device
  oe_vpp = 7,           // the shared output-enable/Vpp pin: on high (or Vpp), off outputs enabled
  data_output = 8,      // the data latch drives the socket's data pins
  output_enable = 9,    // output enable of a device with its own Vpp pin: off enabled
  chip_enable = 10,     // off enabled
  pulse_ce = 11,        // programming pulse on the chip-enable pin
  pgm_hold_28pin = 12,  // program pin of the 2764 and 27128 held inactive
  pulse_pgm_28pin = 13,
  pgm_hold_32pin = 14,  // program pin of the 27101 and 27201 held inactive
  pulse_pgm_32pin = 15,
};
constexpr uint8_t line_on(SocketLine line) { return static_cast<uint8_t>(0x81 + 2 * static_cast<unsigned>(line)); }
constexpr uint8_t line_off(SocketLine line) { return static_cast<uint8_t>(0x80 + 2 * static_cast<unsigned>(line)); }

// A short fixed list of command bytes.
struct CommandList {
  constexpr CommandList(std::initializer_list<uint8_t> list) {
    for (uint8_t byte : list) bytes[count++] = byte;
  }
  constexpr const uint8_t* begin() const { return bytes.data(); }
  constexpr const uint8_t* end() const { return bytes.data() + count; }

  std::array<uint8_t, 5> bytes{};
  size_t count = 0;
};

inline constexpr uint8_t socket_pins = 32;

// The socket pins of the board's data lines D0..D7 and of its address
// counter's outputs A0..A19: the same for every package, as the packages
// share the pinout of their common part. A package has the address lines
// its size needs.
inline constexpr std::array<uint8_t, 8> board_data_pins = {13, 14, 15, 17, 18, 19, 20, 21};
inline constexpr std::array<uint8_t, 20> board_address_pins = {12, 11, 10, 9, 8,  7,  6,  5,  27, 26,
                                                               23, 25, 4,  28, 29, 3,  2,  30, 31, 1};

// One wiring class: its package in the socket and how it is driven.
struct PackageWiring {
  Pinout pinout;
  uint8_t pins;  // the package's pin count: 24, 28 or 32
  // Socket pins.
  uint8_t vcc;
  uint8_t vpp;  // the pin that takes Vpp: the chip's own Vpp pin, or OE/Vpp
  uint8_t oe;   // output enable (OE/Vpp where it takes Vpp)
  uint8_t ce;   // chip enable
  uint8_t pgm;  // the pin the programming pulse goes to: its own PGM pin, or CE/PGM
  // Board commands.
  CommandList power_read;     // after Vcc at 5 V has settled
  CommandList power_program;  // after Vcc and Vpp at the type's levels have settled
  SocketLine read_enable;     // switched off only while a byte is read
  SocketLine pulse;           // on for the width of a programming pulse
};

inline constexpr std::array<PackageWiring, 7> package_wirings = {{
    // 2732, 2732A: 24 pins, the output enable carries Vpp, pulse on CE.
    {.pinout = Pinout::dip24_2732, .pins = 24, .vcc = 28, .vpp = 24, .oe = 24, .ce = 22, .pgm = 22,
     .power_read = {line_on(SocketLine::supply_24pin), line_on(SocketLine::chip_enable), line_on(SocketLine::oe_vpp)},
     .power_program = {line_on(SocketLine::supply_24pin), line_on(SocketLine::chip_enable), line_on(SocketLine::oe_vpp)},
     .read_enable = SocketLine::oe_vpp,
     .pulse = SocketLine::pulse_ce},
    // 2764, 27128: 28 pins, own Vpp pin, pulse on the program pin; CE stays
    // enabled while programming.
    {.pinout = Pinout::dip28_pgm, .pins = 28, .vcc = 30, .vpp = 3, .oe = 24, .ce = 22, .pgm = 29,
     .power_read = {line_on(SocketLine::supply_28pin), line_on(SocketLine::chip_enable),
                    line_on(SocketLine::output_enable), line_on(SocketLine::pgm_hold_28pin),
                    line_on(SocketLine::vpp_pin_28pin)},
     .power_program = {line_on(SocketLine::supply_28pin), line_on(SocketLine::output_enable),
                       line_on(SocketLine::pgm_hold_28pin), line_on(SocketLine::vpp_pin_28pin)},
     .read_enable = SocketLine::output_enable,
     .pulse = SocketLine::pulse_pgm_28pin},
    // 27256: 28 pins, own Vpp pin, pulse on CE.
    {.pinout = Pinout::dip28_27256, .pins = 28, .vcc = 30, .vpp = 3, .oe = 24, .ce = 22, .pgm = 22,
     .power_read = {line_on(SocketLine::supply_28pin), line_on(SocketLine::chip_enable),
                    line_on(SocketLine::output_enable), line_on(SocketLine::vpp_pin_28pin)},
     .power_program = {line_on(SocketLine::supply_28pin), line_on(SocketLine::chip_enable),
                       line_on(SocketLine::output_enable), line_on(SocketLine::vpp_pin_28pin)},
     .read_enable = SocketLine::output_enable,
     .pulse = SocketLine::pulse_ce},
    // 27512: 28 pins, the output enable carries Vpp, pulse on CE.
    {.pinout = Pinout::dip28_27512, .pins = 28, .vcc = 30, .vpp = 24, .oe = 24, .ce = 22, .pgm = 22,
     .power_read = {line_on(SocketLine::supply_28pin), line_on(SocketLine::chip_enable), line_on(SocketLine::oe_vpp)},
     .power_program = {line_on(SocketLine::supply_28pin), line_on(SocketLine::chip_enable), line_on(SocketLine::oe_vpp)},
     .read_enable = SocketLine::oe_vpp,
     .pulse = SocketLine::pulse_ce},
    // 27101, 27201: 32 pins, own Vpp pin, pulse on the program pin; CE stays
    // enabled while programming.
    {.pinout = Pinout::dip32_pgm, .pins = 32, .vcc = 32, .vpp = 1, .oe = 24, .ce = 22, .pgm = 31,
     .power_read = {line_on(SocketLine::supply_32pin), line_on(SocketLine::chip_enable),
                    line_on(SocketLine::output_enable), line_on(SocketLine::pgm_hold_32pin),
                    line_on(SocketLine::vpp_pin_32pin)},
     .power_program = {line_on(SocketLine::supply_32pin), line_on(SocketLine::output_enable),
                       line_on(SocketLine::pgm_hold_32pin), line_on(SocketLine::vpp_pin_32pin)},
     .read_enable = SocketLine::output_enable,
     .pulse = SocketLine::pulse_pgm_32pin},
    // 27401: 32 pins, own Vpp pin, pulse on CE.
    {.pinout = Pinout::dip32_27401, .pins = 32, .vcc = 32, .vpp = 1, .oe = 24, .ce = 22, .pgm = 22,
     .power_read = {line_on(SocketLine::supply_32pin), line_on(SocketLine::chip_enable),
                    line_on(SocketLine::output_enable), line_on(SocketLine::vpp_pin_32pin)},
     .power_program = {line_on(SocketLine::supply_32pin), line_on(SocketLine::chip_enable),
                       line_on(SocketLine::output_enable), line_on(SocketLine::vpp_pin_32pin)},
     .read_enable = SocketLine::output_enable,
     .pulse = SocketLine::pulse_ce},
    // 27801: 32 pins, the output enable carries Vpp, pulse on CE.
    {.pinout = Pinout::dip32_27801, .pins = 32, .vcc = 32, .vpp = 24, .oe = 24, .ce = 22, .pgm = 22,
     .power_read = {line_on(SocketLine::supply_32pin), line_on(SocketLine::chip_enable), line_on(SocketLine::oe_vpp)},
     .power_program = {line_on(SocketLine::supply_32pin), line_on(SocketLine::chip_enable), line_on(SocketLine::oe_vpp)},
     .read_enable = SocketLine::oe_vpp,
     .pulse = SocketLine::pulse_ce},
}};

// Whether the table has a row for the wiring class; every type of the
// catalogue's class has (catalogue_is_sound).
constexpr bool has_package_wiring(Pinout pinout) {
  for (const PackageWiring& p : package_wirings)
    if (p.pinout == pinout) return true;
  return false;
}
// The row of a wiring class.
constexpr const PackageWiring& package_wiring(Pinout pinout) {
  for (const PackageWiring& p : package_wirings)
    if (p.pinout == pinout) return p;
  return package_wirings.front();  // no class without its row reaches here
}

// The chip's lines the socket pins carry.
enum class ChipLine : uint8_t { data, address, oe, ce, pgm, vcc, vpp };

// The socket pin of a line of the package: for the data and address lines,
// that of bit (D0..D7, A0..A19); 0 for a bit the board lacks.
constexpr uint8_t socket_pin_of(const PackageWiring& p, ChipLine line, unsigned bit = 0) {
  switch (line) {
    case ChipLine::data: return bit < board_data_pins.size() ? board_data_pins[bit] : 0;
    case ChipLine::address: return bit < board_address_pins.size() ? board_address_pins[bit] : 0;
    case ChipLine::oe: return p.oe;
    case ChipLine::ce: return p.ce;
    case ChipLine::pgm: return p.pgm;
    case ChipLine::vcc: return p.vcc;
    case ChipLine::vpp: return p.vpp;
  }
  return 0;
}

// The chip pin of a socket pin in the package; 0 outside it.
constexpr uint8_t chip_pin_of(const PackageWiring& p, uint8_t socket_pin) {
  const unsigned offset = (socket_pins - p.pins) / 2u;
  if (socket_pin <= offset || socket_pin > offset + p.pins) return 0;
  return static_cast<uint8_t>(socket_pin - offset);
}

// Each class has one row; its pins lie in its package. Every power-up ends
// by raising the line that carries Vpp to the chip, and the classes whose
// Vpp comes through the shared output-enable pin read through that pin, and
// take Vpp at their OE pin.
constexpr bool package_wirings_are_sound() {
  for (const PackageWiring& p : package_wirings) {
    unsigned rows = 0;
    for (const PackageWiring& q : package_wirings) rows += q.pinout == p.pinout ? 1 : 0;
    if (rows != 1) return false;
    if (p.pins != 24 && p.pins != 28 && p.pins != 32) return false;
    for (uint8_t pin : {p.vcc, p.vpp, p.oe, p.ce, p.pgm})
      if (chip_pin_of(p, pin) == 0) return false;
    for (const CommandList* list : {&p.power_read, &p.power_program}) {
      uint8_t last = list->bytes[list->count - 1];
      if (last != line_on(SocketLine::oe_vpp) && last != line_on(SocketLine::vpp_pin_28pin) &&
          last != line_on(SocketLine::vpp_pin_32pin))
        return false;
    }
    bool shared = p.power_read.bytes[p.power_read.count - 1] == line_on(SocketLine::oe_vpp);
    if (shared != (p.read_enable == SocketLine::oe_vpp)) return false;
    if (shared != (p.vpp == p.oe)) return false;
  }
  return true;
}
static_assert(package_wirings_are_sound());

}  // namespace zek
