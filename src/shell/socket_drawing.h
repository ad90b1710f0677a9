// The chip of a type as it sits in the board's 32-pin socket, drawn for a
// terminal: its pins in two columns, each with its name in that type (the
// address lines it has, D0..D7, the supply and control pins) and its socket
// pin, the supply levels it takes, and a pin marked where a finding names
// one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rom/catalogue.h"

namespace zek {

// The name of a socket pin for the type: "A12", "D3", "Vcc", "OE/Vpp",
// "GND", "NC" for a pin of the package the type leaves unused; empty
// outside the package.
std::string socket_pin_name(const RomType& type, uint8_t socket_pin);

// The drawing's lines, none wider than 80 columns, without line ends; the
// marked socket pin (0 for none) has an arrow beside it.
std::vector<std::string> socket_drawing(const RomType& type, uint8_t marked_socket_pin = 0);

}  // namespace zek
