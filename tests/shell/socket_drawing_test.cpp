// The socket drawing of each type: a 27256 line by line, and for every type
// each line it has named once in a row of its own, the supplies at their
// pins, the width, and the marked pin.
#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "rom/catalogue.h"
#include "rom/package.h"
#include "shell/socket_drawing.h"

namespace zek {
namespace {

TEST(SocketDrawing, A27256) {
  const std::vector<std::string> expected = {
      "27256: 28 pins, its pin 1 in socket pin 3",
      "Vcc at socket pin 30: 5 V to read, 6.0 V to program; Vpp 12.5 V at socket pin 3",
      "   name   socket pin +--\\/--+ pin socket  name",
      "   Vpp         3   1 |      | 28      30  Vcc",
      "   A12         4   2 |      | 27      29  A14",
      "   A7          5   3 |      | 26      28  A13",
      "   A6          6   4 |      | 25      27  A8",
      "   A5          7   5 |      | 24      26  A9",
      "   A4          8   6 |      | 23      25  A11",
      "   A3          9   7 |      | 22      24  OE",
      "   A2         10   8 |      | 21      23  A10",
      "   A1         11   9 |      | 20      22  CE/PGM",
      "   A0         12  10 |      | 19      21  D7",
      "   D0         13  11 |      | 18      20  D6",
      "   D1         14  12 |      | 17      19  D5",
      "   D2         15  13 |      | 16      18  D4",
      "   GND        16  14 |      | 15      17  D3",
      "                     +------+",
  };
  EXPECT_EQ(socket_drawing(builtin_rom_types[default_rom_type]), expected);
}

// The names in the rows and the socket pin each stands at.
std::map<std::string, std::vector<unsigned>> names_of(const std::vector<std::string>& drawing) {
  std::map<std::string, std::vector<unsigned>> names;
  for (size_t i = 3; i + 1 < drawing.size(); ++i) {
    std::istringstream row(drawing[i]);
    std::string word, left;
    unsigned socket = 0, pin = 0;
    row >> left;
    if (left == "->") row >> left;
    row >> socket >> pin >> word >> word >> pin;
    unsigned right_socket = 0;
    std::string right;
    row >> right_socket >> right;
    names[left].push_back(socket);
    names[right].push_back(right_socket);
  }
  return names;
}

TEST(SocketDrawing, EveryTypeHasEachOfItsLinesOnce) {
  for (const RomType& type : builtin_rom_types) {
    const PackageWiring& p = package_wiring(type.pinout);
    const std::vector<std::string> drawing = socket_drawing(type);
    EXPECT_EQ(drawing.size(), p.pins / 2u + 4u) << type.name;
    for (const std::string& line : drawing) EXPECT_LE(line.size(), 80u) << type.name << ": " << line;
    const auto names = names_of(drawing);
    auto once_at = [&](const std::string& name, unsigned socket_pin) {
      auto it = names.find(name);
      ASSERT_NE(it, names.end()) << type.name << ": " << name;
      EXPECT_EQ(it->second, std::vector<unsigned>{socket_pin}) << type.name << ": " << name;
    };
    for (unsigned k = 0; k < 8; ++k) once_at("D" + std::to_string(k), board_data_pins[k]);
    for (unsigned j = 0; j < static_cast<unsigned>(std::countr_zero(type.size)); ++j)
      once_at("A" + std::to_string(j), board_address_pins[j]);
    once_at("Vcc", p.vcc);
    once_at("GND", 16);
    once_at(p.vpp == p.oe ? "OE/Vpp" : "Vpp", p.vpp);
    once_at(p.pgm == p.ce ? "CE/PGM" : "PGM", p.pgm);
  }
}

TEST(SocketDrawing, TheMarkedPinHasAnArrow) {
  const RomType& type = builtin_rom_types[default_rom_type];
  for (uint8_t pin : {3, 16, 17, 30}) {
    const std::vector<std::string> drawing = socket_drawing(type, pin);
    int marked = 0;
    for (const std::string& line : drawing) {
      const bool left = line.starts_with("->");
      const bool right = line.ends_with("<-");
      if (!left && !right) continue;
      ++marked;
      EXPECT_NE(line.find(" " + std::to_string(pin) + " "), std::string::npos) << line;
      EXPECT_EQ(left, pin <= 16) << line;
    }
    EXPECT_EQ(marked, 1) << int{pin};
  }
}

}  // namespace
}  // namespace zek
