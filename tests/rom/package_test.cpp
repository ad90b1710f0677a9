// The socket wiring of each package, the program's and the simulation's,
// against the pins as the data sheets of the JEDEC byte-wide parts name them:
// the data and address lines, Vcc, Vpp, OE, CE and the programming pin, and
// ground at socket pin 16 for every package.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "rom/catalogue.h"
#include "rom/package.h"
#include "sim/chips.h"
#include "sim/wiring.h"

namespace zek {
namespace {

// A package's pins from pin 1, as its data sheet names them (the outputs,
// O0-O7 or Q0-Q7 there, as D0-D7); a pin with two roles has both names,
// joined by '/'.
struct Datasheet {
  std::vector<std::string> chips;
  std::vector<std::string> pins;

  // The pin with this name; 0 for none.
  unsigned pin(const std::string& name) const {
    for (size_t i = 0; i < pins.size(); ++i) {
      const std::string& p = pins[i];
      for (size_t at = 0; at <= p.size();) {
        size_t end = p.find('/', at);
        if (end == std::string::npos) end = p.size();
        if (p.compare(at, end - at, name) == 0) return static_cast<unsigned>(i + 1);
        at = end + 1;
      }
    }
    return 0;
  }
};

const std::vector<Datasheet>& datasheets() {
  static const std::vector<Datasheet> sheets = {
      {{"2732", "2732A"},
       {"A7", "A6", "A5", "A4", "A3", "A2",     "A1",  "A0",     "D0",  "D1", "D2", "GND",
        "D3", "D4", "D5", "D6", "D7", "CE/PGM", "A10", "OE/Vpp", "A11", "A9", "A8", "Vcc"}},
      {{"2764", "2764A"},
       {"Vpp", "A12", "A7", "A6", "A5", "A4",  "A3", "A2",  "A1", "A0", "D0", "D1", "D2",  "GND",
        "D3",  "D4",  "D5", "D6", "D7", "CE",  "A10", "OE", "A11", "A9", "A8", "NC", "PGM", "Vcc"}},
      {{"27128", "27128A"},
       {"Vpp", "A12", "A7", "A6", "A5", "A4",  "A3", "A2",  "A1", "A0", "D0", "D1",  "D2",  "GND",
        "D3",  "D4",  "D5", "D6", "D7", "CE",  "A10", "OE", "A11", "A9", "A8", "A13", "PGM", "Vcc"}},
      {{"27256"},
       {"Vpp", "A12", "A7", "A6", "A5", "A4",     "A3",  "A2", "A1",  "A0", "D0", "D1",  "D2",  "GND",
        "D3",  "D4",  "D5", "D6", "D7", "CE/PGM", "A10", "OE", "A11", "A9", "A8", "A13", "A14", "Vcc"}},
      {{"27512"},
       {"A15", "A12", "A7", "A6", "A5", "A4",     "A3",  "A2",     "A1",  "A0", "D0", "D1",  "D2",  "GND",
        "D3",  "D4",  "D5", "D6", "D7", "CE/PGM", "A10", "OE/Vpp", "A11", "A9", "A8", "A13", "A14", "Vcc"}},
      {{"27101"},
       {"Vpp", "A16", "A15", "A12", "A7", "A6", "A5",  "A4", "A3",  "A2", "A1", "A0",  "D0",  "D1", "D2",  "GND",
        "D3",  "D4",  "D5",  "D6",  "D7", "CE", "A10", "OE", "A11", "A9", "A8", "A13", "A14", "NC", "PGM", "Vcc"}},
      {{"27201"},
       {"Vpp", "A16", "A15", "A12", "A7", "A6", "A5",  "A4", "A3",  "A2", "A1", "A0",  "D0",  "D1",  "D2",  "GND",
        "D3",  "D4",  "D5",  "D6",  "D7", "CE", "A10", "OE", "A11", "A9", "A8", "A13", "A14", "A17", "PGM", "Vcc"}},
      {{"27401"},
       {"Vpp", "A16", "A15", "A12", "A7", "A6",     "A5",  "A4", "A3",  "A2", "A1", "A0",  "D0",  "D1",  "D2",  "GND",
        "D3",  "D4",  "D5",  "D6",  "D7", "CE/PGM", "A10", "OE", "A11", "A9", "A8", "A13", "A14", "A17", "A18", "Vcc"}},
      {{"27801"},
       {"A19", "A16", "A15", "A12", "A7", "A6",     "A5",  "A4",     "A3",  "A2", "A1", "A0",  "D0",  "D1",
        "D2",  "GND", "D3",  "D4",  "D5", "D6",     "D7",  "CE/PGM", "A10", "OE/Vpp", "A11", "A9", "A8", "A13",
        "A14", "A17", "A18", "Vcc"}},
  };
  return sheets;
}

const Datasheet* sheet_of(const std::string& chip) {
  for (const Datasheet& s : datasheets())
    for (const std::string& c : s.chips)
      if (c == chip) return &s;
  return nullptr;
}

unsigned address_bits_of(uint32_t size) {
  unsigned bits = 0;
  while ((1u << bits) < size) ++bits;
  return bits;
}

// The chip pin of a socket pin in the program's row, as a number.
unsigned chip_pin(const PackageWiring& w, uint8_t socket_pin) { return chip_pin_of(w, socket_pin); }

std::string data_line(size_t k) { return "D" + std::to_string(k); }
std::string address_line(size_t j) { return "A" + std::to_string(j); }

// The program's rows name every line on the chip pin its sheet gives, for
// every type of the catalogue, and no address line the chip lacks.
TEST(PackageWiring, TheProgramsRowsAreTheDatasheetsPins) {
  for (const RomType& type : builtin_rom_types) {
    const std::string title = type.title;
    SCOPED_TRACE(title);
    const Datasheet* sheet = sheet_of(title.substr(0, title.find('(')));
    ASSERT_NE(sheet, nullptr);
    const PackageWiring& w = package_wiring(type.pinout);
    ASSERT_EQ(size_t{w.pins}, sheet->pins.size());
    EXPECT_EQ(chip_pin(w, 16), sheet->pin("GND"));
    for (unsigned k = 0; k < 8; ++k)
      EXPECT_EQ(chip_pin(w, socket_pin_of(w, ChipLine::data, k)), sheet->pin(data_line(k))) << data_line(k);
    const unsigned bits = address_bits_of(type.size);
    for (unsigned j = 0; j < bits; ++j)
      EXPECT_EQ(chip_pin(w, socket_pin_of(w, ChipLine::address, j)), sheet->pin(address_line(j))) << address_line(j);
    EXPECT_EQ(sheet->pin(address_line(bits)), 0u) << "the chip has more address lines than its size";
    const std::pair<ChipLine, const char*> controls[] = {
        {ChipLine::vcc, "Vcc"}, {ChipLine::vpp, "Vpp"}, {ChipLine::oe, "OE"}, {ChipLine::ce, "CE"}, {ChipLine::pgm, "PGM"}};
    for (const auto& [line, name] : controls) EXPECT_EQ(chip_pin(w, socket_pin_of(w, line)), sheet->pin(name)) << name;
  }
}

// The simulated socket wires the same pins for each of its chips.
TEST(PackageWiring, TheSimulationsWiringIsTheDatasheetsPins) {
  for (const sim::ChipSpec& chip : sim::chip_specs) {
    const std::string name(chip.name);
    SCOPED_TRACE(name);
    const Datasheet* sheet = sheet_of(name);
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(size_t{sim::pin_count(chip.package)}, sheet->pins.size());
    auto socket_of = [&](const std::string& line) -> unsigned {
      return sim::socket_pin(chip.package, static_cast<uint8_t>(sheet->pin(line)));
    };
    EXPECT_EQ(socket_of("GND"), 16u);
    for (size_t k = 0; k < sim::data_socket_pins.size(); ++k)
      EXPECT_EQ(unsigned{sim::data_socket_pins[k]}, socket_of(data_line(k))) << data_line(k);
    const unsigned bits = address_bits_of(chip.size);
    for (size_t j = 0; j < bits; ++j)
      EXPECT_EQ(unsigned{sim::address_socket_pins[j]}, socket_of(address_line(j))) << address_line(j);
    EXPECT_EQ(sheet->pin(address_line(bits)), 0u) << "the chip has more address lines than its size";
    const sim::Position& at = sim::position_of(chip.package);
    EXPECT_EQ(unsigned{at.vcc}, sheet->pin("Vcc"));
    EXPECT_EQ(unsigned{at.oe}, sheet->pin("OE"));
    EXPECT_EQ(unsigned{at.ce}, sheet->pin("CE"));
    EXPECT_EQ(unsigned{chip.vpp_pin == sim::VppPin::own ? at.own_vpp : at.oe}, sheet->pin("Vpp"));
    EXPECT_EQ(unsigned{chip.program_pin == sim::ProgramPin::pgm ? at.pgm : at.ce}, sheet->pin("PGM"));
  }
}

}  // namespace
}  // namespace zek
