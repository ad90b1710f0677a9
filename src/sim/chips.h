// The EPROMs that can sit in the simulated socket, as their datasheets give
// them: package, size, the absolute maximum ratings, the supply ranges in
// which they program, and which of their pins carry Vpp and the programming
// pulse. The simulation keeps this table for itself, apart from the program's
// own catalogue, so that a wrong level or pin in the program shows as a chip
// that does not program or is damaged.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zek::sim {

enum class ChipModel : uint8_t {
  c2732,
  c2732a,
  c2764,
  c2764a,
  c27128,
  c27128a,
  c27256,
  c27512,
  c27101,
  c27201,
  c27401,
  c27801,
};
inline constexpr size_t chip_model_count = 12;

enum class Package : uint8_t { dip24, dip28, dip32 };

constexpr unsigned pin_count(Package package) {
  switch (package) {
    case Package::dip24:
      return 24;
    case Package::dip28:
      return 28;
    case Package::dip32:
      return 32;
  }
  return 0;
}

// Where the programming voltage goes in: a pin of its own (pin 1), or the
// output-enable pin, which then takes Vpp while programming (OE/Vpp).
enum class VppPin : uint8_t { own, shared_with_oe };
// Which pin's pulse programs a cell: a PGM pin of its own, or chip enable (CE/PGM).
enum class ProgramPin : uint8_t { pgm, ce };
// The level of the programming pin for the length of a pulse.
enum class PulseLevel : uint8_t { low, high };

struct MillivoltRange {
  uint16_t min_mv;
  uint16_t max_mv;
  constexpr bool holds(uint16_t mv) const { return mv >= min_mv && mv <= max_mv; }
};

struct ChipSpec {
  ChipModel model;
  std::string_view name;
  Package package;
  uint32_t size;                // bytes
  uint16_t vcc_max_mv;          // absolute maximum on the Vcc pin
  uint16_t vpp_max_mv;          // absolute maximum on the Vpp pin (OE/Vpp where shared)
  uint16_t input_max_mv;        // absolute maximum on every other input
  MillivoltRange program_vcc;   // Vcc while programming
  MillivoltRange program_vpp;   // Vpp while programming
  VppPin vpp_pin;
  ProgramPin program_pin;
  PulseLevel pulse;
  bool read_vpp_at_vcc;  // reads only with the Vpp pin at Vcc (the NMOS parts; CMOS ones take any logic level)
  bool read_pgm_high;    // reads only with the PGM pin high (the 2764 and 27128 families)
};

// Programming ranges. The datasheets give a nominal level with a tolerance
// (5.0 V ± 5 %, 6.0 V ± 0.25 V, 12.5 V ± 0.3 V, 21 V ± 0.5 V, 25 V ± 1 V);
// each range here keeps its upper end below half-way to the board's next
// level up (6.25 V, 13 V, 25 V), so a chip driven one level too high does not
// program, as a part at the edge of its tolerance may not.
inline constexpr MillivoltRange vcc_5v0 = {.min_mv = 4750, .max_mv = 5250};
inline constexpr MillivoltRange vcc_6v0 = {.min_mv = 5750, .max_mv = 6100};
inline constexpr MillivoltRange vpp_12v5 = {.min_mv = 12200, .max_mv = 12700};
inline constexpr MillivoltRange vpp_21v = {.min_mv = 20500, .max_mv = 21500};
inline constexpr MillivoltRange vpp_25v = {.min_mv = 24000, .max_mv = 26000};

inline constexpr uint16_t vcc_rating_mv = 7000;    // every part: Vcc -0.6 V to +7 V
inline constexpr uint16_t input_rating_mv = 7000;  // every part: inputs -0.6 V to +7 V

inline constexpr std::array<ChipSpec, chip_model_count> chip_specs = {{
    {.model = ChipModel::c2732, .name = "2732", .package = Package::dip24, .size = 4096,
     .vcc_max_mv = vcc_rating_mv, .vpp_max_mv = 26500, .input_max_mv = input_rating_mv,
     .program_vcc = vcc_5v0, .program_vpp = vpp_25v, .vpp_pin = VppPin::shared_with_oe,
     .program_pin = ProgramPin::ce, .pulse = PulseLevel::low, .read_vpp_at_vcc = false, .read_pgm_high = false},
    {.model = ChipModel::c2732a, .name = "2732A", .package = Package::dip24, .size = 4096,
     .vcc_max_mv = vcc_rating_mv, .vpp_max_mv = 22000, .input_max_mv = input_rating_mv,
     .program_vcc = vcc_5v0, .program_vpp = vpp_21v, .vpp_pin = VppPin::shared_with_oe,
     .program_pin = ProgramPin::ce, .pulse = PulseLevel::low, .read_vpp_at_vcc = false, .read_pgm_high = false},
    {.model = ChipModel::c2764, .name = "2764", .package = Package::dip28, .size = 8192,
     .vcc_max_mv = vcc_rating_mv, .vpp_max_mv = 22000, .input_max_mv = input_rating_mv,
     .program_vcc = vcc_6v0, .program_vpp = vpp_21v, .vpp_pin = VppPin::own,
     .program_pin = ProgramPin::pgm, .pulse = PulseLevel::low, .read_vpp_at_vcc = true, .read_pgm_high = true},
    {.model = ChipModel::c2764a, .name = "2764A", .package = Package::dip28, .size = 8192,
     .vcc_max_mv = vcc_rating_mv, .vpp_max_mv = 14000, .input_max_mv = input_rating_mv,
     .program_vcc = vcc_6v0, .program_vpp = vpp_12v5, .vpp_pin = VppPin::own,
     .program_pin = ProgramPin::pgm, .pulse = PulseLevel::low, .read_vpp_at_vcc = true, .read_pgm_high = true},
    {.model = ChipModel::c27128, .name = "27128", .package = Package::dip28, .size = 16384,
     .vcc_max_mv = vcc_rating_mv, .vpp_max_mv = 22000, .input_max_mv = input_rating_mv,
     .program_vcc = vcc_6v0, .program_vpp = vpp_21v, .vpp_pin = VppPin::own,
     .program_pin = ProgramPin::pgm, .pulse = PulseLevel::low, .read_vpp_at_vcc = true, .read_pgm_high = true},
    {.model = ChipModel::c27128a, .name = "27128A", .package = Package::dip28, .size = 16384,
     .vcc_max_mv = vcc_rating_mv, .vpp_max_mv = 14000, .input_max_mv = input_rating_mv,
     .program_vcc = vcc_6v0, .program_vpp = vpp_12v5, .vpp_pin = VppPin::own,
     .program_pin = ProgramPin::pgm, .pulse = PulseLevel::low, .read_vpp_at_vcc = true, .read_pgm_high = true},
    {.model = ChipModel::c27256, .name = "27256", .package = Package::dip28, .size = 32768,
     .vcc_max_mv = vcc_rating_mv, .vpp_max_mv = 14000, .input_max_mv = input_rating_mv,
     .program_vcc = vcc_6v0, .program_vpp = vpp_12v5, .vpp_pin = VppPin::own,
     .program_pin = ProgramPin::ce, .pulse = PulseLevel::low, .read_vpp_at_vcc = true, .read_pgm_high = false},
    {.model = ChipModel::c27512, .name = "27512", .package = Package::dip28, .size = 65536,
     .vcc_max_mv = vcc_rating_mv, .vpp_max_mv = 14000, .input_max_mv = input_rating_mv,
     .program_vcc = vcc_6v0, .program_vpp = vpp_12v5, .vpp_pin = VppPin::shared_with_oe,
     .program_pin = ProgramPin::ce, .pulse = PulseLevel::low, .read_vpp_at_vcc = false, .read_pgm_high = false},
    {.model = ChipModel::c27101, .name = "27101", .package = Package::dip32, .size = 131072,
     .vcc_max_mv = vcc_rating_mv, .vpp_max_mv = 14000, .input_max_mv = input_rating_mv,
     .program_vcc = vcc_6v0, .program_vpp = vpp_12v5, .vpp_pin = VppPin::own,
     .program_pin = ProgramPin::pgm, .pulse = PulseLevel::low, .read_vpp_at_vcc = false, .read_pgm_high = false},
    {.model = ChipModel::c27201, .name = "27201", .package = Package::dip32, .size = 262144,
     .vcc_max_mv = vcc_rating_mv, .vpp_max_mv = 14000, .input_max_mv = input_rating_mv,
     .program_vcc = vcc_6v0, .program_vpp = vpp_12v5, .vpp_pin = VppPin::own,
     .program_pin = ProgramPin::pgm, .pulse = PulseLevel::low, .read_vpp_at_vcc = false, .read_pgm_high = false},
    {.model = ChipModel::c27401, .name = "27401", .package = Package::dip32, .size = 524288,
     .vcc_max_mv = vcc_rating_mv, .vpp_max_mv = 14000, .input_max_mv = input_rating_mv,
     .program_vcc = vcc_6v0, .program_vpp = vpp_12v5, .vpp_pin = VppPin::own,
     .program_pin = ProgramPin::ce, .pulse = PulseLevel::low, .read_vpp_at_vcc = false, .read_pgm_high = false},
    {.model = ChipModel::c27801, .name = "27801", .package = Package::dip32, .size = 1048576,
     .vcc_max_mv = vcc_rating_mv, .vpp_max_mv = 14000, .input_max_mv = input_rating_mv,
     .program_vcc = vcc_6v0, .program_vpp = vpp_12v5, .vpp_pin = VppPin::shared_with_oe,
     .program_pin = ProgramPin::ce, .pulse = PulseLevel::low, .read_vpp_at_vcc = false, .read_pgm_high = false},
}};

constexpr bool chip_table_is_sound() {
  for (size_t i = 0; i < chip_specs.size(); ++i) {
    const ChipSpec& c = chip_specs[i];
    if (static_cast<size_t>(c.model) != i) return false;                   // indexed by model
    if (c.size < 4096 || c.size > 1048576 || (c.size & (c.size - 1)) != 0) return false;
    if (c.vpp_pin == VppPin::shared_with_oe && c.program_pin == ProgramPin::pgm) return false;  // no such part
    if (c.package == Package::dip24 && c.vpp_pin == VppPin::own) return false;  // a 24-pin part has no pin to spare
    if (c.program_vpp.max_mv > c.vpp_max_mv || c.program_vcc.max_mv > c.vcc_max_mv) return false;
    if (c.program_vcc.min_mv > c.program_vcc.max_mv || c.program_vpp.min_mv > c.program_vpp.max_mv) return false;
  }
  return true;
}
static_assert(chip_table_is_sound());

constexpr const ChipSpec& chip_spec(ChipModel model) { return chip_specs[static_cast<size_t>(model)]; }

constexpr std::optional<ChipModel> chip_by_name(std::string_view name) {
  for (const ChipSpec& c : chip_specs)
    if (c.name == name) return c.model;
  return std::nullopt;
}

// A cell that needs `pulses` pulses of 1000 µs.
struct WeakCell {
  uint32_t address;
  uint16_t pulses;
};

// A cell whose bits read unreliably: each time the chip outputs it, each
// of the bits reads inverted with a chance of rate percent, drawn from the
// seed and the count of its reads, so that a run repeats.
struct FlakyCell {
  uint32_t address;
  uint8_t bits;
  uint8_t rate;  // 1..100
};

// How the cells of one chip take programming: the seed from which each
// cell's dose of pulse time is drawn, and injected faults.
struct CellSettings {
  uint32_t seed = 1;
  std::vector<WeakCell> weak;
  std::vector<uint32_t> dead;  // cells that never program
  std::vector<FlakyCell> flaky;
};

// A socket pin's fault, whatever chip sits there: held low, held high, or
// not connected (a logic input then floats high, a supply pin is unpowered).
enum class PinFault : uint8_t { none, low, high, open };
inline constexpr uint8_t socket_pin_count = 32;

// The faults of the socket's pins, by socket pin 1..32.
struct SocketFaults {
  std::array<PinFault, socket_pin_count + 1> pins{};
  PinFault at(uint8_t socket_pin) const { return socket_pin <= socket_pin_count ? pins[socket_pin] : PinFault::none; }
  bool any() const {
    for (PinFault f : pins)
      if (f != PinFault::none) return true;
    return false;
  }
};

}  // namespace zek::sim
