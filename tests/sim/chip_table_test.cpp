// The simulation's chips against the program's catalogue: every catalogue
// type names a chip the simulation knows, of the same size and wiring class,
// whose programming ranges take the catalogue's levels and nothing near the
// board's next level up.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "rom/catalogue.h"
#include "sim/board_model.h"
#include "sim/chips.h"

namespace zek::sim {
namespace {

// The chip a catalogue type is for: its title without the "(normal)" or "(quick)".
std::string chip_name_of(const RomType& type) {
  std::string title = type.title;
  return title.substr(0, title.find('('));
}

// What each pinout class wires, from the socket-line roles of the classes.
struct ClassWiring {
  Package package;
  VppPin vpp_pin;
  ProgramPin program_pin;
};
// Class n: its socket supply line, its Vpp line, its pulse line.
constexpr std::array<ClassWiring, 7> class_wiring = {{
    {.package = Package::dip24, .vpp_pin = VppPin::shared_with_oe, .program_pin = ProgramPin::ce},  // 0: 2, 7, 11
    {.package = Package::dip28, .vpp_pin = VppPin::own, .program_pin = ProgramPin::pgm},            // 1: 3, 5, 13
    {.package = Package::dip28, .vpp_pin = VppPin::own, .program_pin = ProgramPin::ce},             // 2: 3, 5, 11
    {.package = Package::dip28, .vpp_pin = VppPin::shared_with_oe, .program_pin = ProgramPin::ce},  // 3: 3, 7, 11
    {.package = Package::dip32, .vpp_pin = VppPin::own, .program_pin = ProgramPin::pgm},            // 4: 4, 6, 15
    {.package = Package::dip32, .vpp_pin = VppPin::own, .program_pin = ProgramPin::ce},             // 5: 4, 6, 11
    {.package = Package::dip32, .vpp_pin = VppPin::shared_with_oe, .program_pin = ProgramPin::ce},  // 6: 4, 7, 11
}};

// The level is taken, and the range ends below half-way to the next level up.
template <size_t N>
void expect_level_taken(const MillivoltRange& range, const std::array<uint16_t, N>& levels, uint16_t index,
                        const std::string& what) {
  uint16_t level = levels[index];
  EXPECT_TRUE(range.holds(level)) << what << ": " << level << " mV";
  if (index + 1u < N) {
    uint16_t next = levels[index + 1];
    EXPECT_FALSE(range.holds(next)) << what << ": next level " << next << " mV";
    EXPECT_LT(range.max_mv, (level + next) / 2) << what << ": the range reaches towards " << next << " mV";
  }
}

TEST(SimChipTable, AgreesWithTheCatalogue) {
  std::set<ChipModel> used;
  for (const RomType& type : builtin_rom_types) {
    std::string name = chip_name_of(type);
    SCOPED_TRACE(type.title);
    std::optional<ChipModel> model = chip_by_name(name);
    ASSERT_TRUE(model) << name << " is not a simulated chip";
    used.insert(*model);
    const ChipSpec& chip = chip_spec(*model);
    EXPECT_EQ(chip.size, type.size);
    const ClassWiring& wiring = class_wiring[static_cast<size_t>(type.pinout)];
    EXPECT_EQ(chip.package, wiring.package);
    EXPECT_EQ(chip.vpp_pin, wiring.vpp_pin);
    EXPECT_EQ(chip.program_pin, wiring.program_pin);
    expect_level_taken(chip.program_vcc, vcc_millivolts, type.vcc_index, "programming Vcc");
    expect_level_taken(chip.program_vpp, vpp_millivolts, type.vpp_index, "programming Vpp");
    EXPECT_LE(vpp_millivolts[type.vpp_index], chip.vpp_max_mv);
    EXPECT_LE(vcc_millivolts[type.vcc_index], chip.vcc_max_mv);
  }
  EXPECT_EQ(used.size(), chip_model_count) << "a simulated chip no catalogue type is for";
}

}  // namespace
}  // namespace zek::sim
