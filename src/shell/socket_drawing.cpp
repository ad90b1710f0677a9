/*
 * Draws a ROM package as it sits in the board's socket, with the signal name at each pin.
 * socket_drawing works in chip pins, shifts them to socket pins and asks socket_pin_name for each
 * name, so both rely on the same package wiring.
 */
#include "shell/socket_drawing.h"

#include <bit>
#include <cstdio>

#include "rom/package.h"

namespace zek {

namespace {

// The ground pin: the last of the package's first row, socket pin 16 for
// each package, as each sits at the socket's lower end.
constexpr uint8_t ground_socket_pin = 16;

}  // namespace

// The order of the tests matters: a pin with two roles is named by the first that matches, so the
// joint names "OE/Vpp" and "CE/PGM" are made before Vpp and PGM are tried. A socket pin the
// package doesn't reach gives an empty name.
std::string socket_pin_name(const RomType& type, uint8_t socket_pin) {
  const PackageWiring& p = package_wiring(type.pinout);
  if (chip_pin_of(p, socket_pin) == 0) return {};
  if (socket_pin == ground_socket_pin) return "GND";
  if (socket_pin == p.vcc) return "Vcc";
  if (socket_pin == p.oe) return p.oe == p.vpp ? "OE/Vpp" : "OE";
  if (socket_pin == p.vpp) return "Vpp";
  if (socket_pin == p.ce) return p.ce == p.pgm ? "CE/PGM" : "CE";
  if (socket_pin == p.pgm) return "PGM";
  for (size_t k = 0; k < board_data_pins.size(); ++k)
    if (board_data_pins[k] == socket_pin) return "D" + std::to_string(k);
  // The size is a power of two, so its trailing zeros count the address lines: 32768 gives 15, A0
  // to A14. A pin for a higher line ends as "NC".
  const auto bits = static_cast<size_t>(std::countr_zero(type.size));
  for (size_t j = 0; j < bits && j < board_address_pins.size(); ++j)
    if (board_address_pins[j] == socket_pin) return "A" + std::to_string(j);
  return "NC";
}

// marked is a socket pin, not a chip pin; 0 marks nothing, since socket pins count from 1.
std::vector<std::string> socket_drawing(const RomType& type, uint8_t marked) {
  const PackageWiring& p = package_wiring(type.pinout);
  // In a 32-pin socket a 28-pin package gives 2, so its pin 1 sits in socket pin 3.
  const unsigned offset = (socket_pins - p.pins) / 2u;
  char line[96];
  std::vector<std::string> lines;
  std::snprintf(line, sizeof line, "%s: %u pins, its pin 1 in socket pin %u", type.title, unsigned{p.pins}, offset + 1);
  lines.emplace_back(line);
  std::snprintf(line, sizeof line, "Vcc at socket pin %u: 5 V to read, %s V to program; Vpp %s V at socket pin %u",
                unsigned{p.vcc}, vcc_texts[type.vcc_index], vpp_texts[type.vpp_index], unsigned{p.vpp});
  lines.emplace_back(line);
  lines.emplace_back("   name   socket pin +--\\/--+ pin socket  name");
  const unsigned rows = p.pins / 2u;
  for (unsigned i = 1; i <= rows; ++i) {
    const unsigned right = p.pins + 1 - i;  // the chip pin opposite pin i
    const auto left_socket = static_cast<uint8_t>(i + offset);
    const auto right_socket = static_cast<uint8_t>(right + offset);
    std::snprintf(line, sizeof line, "%2s %-6s %6u %3u |      | %-3u %6u  %-6s %s", left_socket == marked ? "->" : "",
                  socket_pin_name(type, left_socket).c_str(), unsigned{left_socket}, i, right, unsigned{right_socket},
                  socket_pin_name(type, right_socket).c_str(), right_socket == marked ? "<-" : "");
    // An unmarked right side leaves blanks from the padding, which are stripped.
    std::string row = line;
    while (!row.empty() && row.back() == ' ') row.pop_back();
    lines.push_back(row);
  }
  lines.emplace_back("                     +------+");
  return lines;
}

}  // namespace zek
