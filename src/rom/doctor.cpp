#include "rom/doctor.h"

#include <bit>

namespace zek {

namespace {

unsigned address_bits(const RomType& type) { return static_cast<unsigned>(std::countr_zero(type.size)); }

// A line of the type's package, at the level the finding holds it.
NamedLine named(const RomType& type, ChipLine line, unsigned bit, LineLevel level) {
  const PackageWiring& p = package_wiring(type.pinout);
  const uint8_t socket_pin = socket_pin_of(p, line, bit);
  return NamedLine{.line = line,
                   .bit = static_cast<uint8_t>(bit),
                   .level = level,
                   .socket_pin = socket_pin,
                   .chip_pin = chip_pin_of(p, socket_pin)};
}

// Every byte read the same level: nothing drives the data lines.
bool one_level(const RomEvidence& e, std::vector<DoctorFinding>& found, const RomType& type) {
  if (e.reads < 2 || (e.reads_and != 0xFF && e.reads_or != 0x00)) return false;
  found.push_back({.what = FindingClass::one_level,
                   .certainty = Certainty::guess,
                   .lines = {named(type, ChipLine::vcc, 0, LineLevel::open), named(type, ChipLine::vpp, 0, LineLevel::open)},
                   .level_read = e.reads_and});
  return true;
}

// One data bit read the same in every byte and was wrong: its line is held.
// A bit held at 0 counts first, as bits that read 1 throughout are also
// what an erased chip gives.
// Without a held bit, a single bit wrong in every failure (loose) still
// points at its line.
bool data_line(const RomEvidence& e, std::vector<DoctorFinding>& found, const RomType& type, bool loose) {
  uint8_t held_0 = 0;
  uint8_t held_1 = 0;
  for (unsigned k = 0; k < 8; ++k) {
    if (((e.reads_or >> k) & 1) == 0 && e.read_low[k] > 0) held_0 = static_cast<uint8_t>(held_0 | 1u << k);
    if (((e.reads_and >> k) & 1) == 1 && e.read_high[k] > 0) held_1 = static_cast<uint8_t>(held_1 | 1u << k);
  }
  int held = -1;
  bool low = false;
  if (std::has_single_bit(held_0)) {
    held = std::countr_zero(held_0);
    low = true;
  } else if (held_0 == 0 && std::has_single_bit(held_1)) {
    held = std::countr_zero(held_1);
  }
  if (held < 0 && !loose) return false;
  const bool only = held >= 0 ? e.wrong_or == 1u << held : std::has_single_bit(e.wrong_or) && e.failures >= 4;
  if (held < 0 && !only) return false;
  const unsigned k = held >= 0 ? static_cast<unsigned>(held) : static_cast<unsigned>(std::countr_zero(e.wrong_or));
  const LineLevel level = held < 0 ? LineLevel::unknown : low ? LineLevel::low : LineLevel::high;
  DoctorFinding f{.what = FindingClass::data_line_wrong,
                  .certainty = Certainty::guess,
                  .lines = {named(type, ChipLine::data, k, level)}};
  if (held >= 0 && only) {
    f.what = FindingClass::data_line_stuck;
    f.certainty = Certainty::firm;
  } else if (held >= 0) {
    // Other bits differ too: the line may be held, or the chip holds other
    // data whose bit k happens to be the same throughout (text, say).
    f.what = FindingClass::data_line_held;
    f.count = e.reads;
  }
  found.push_back(f);
  return true;
}

// The failures lie where one address bit has one value, and read the bytes
// of the other value: that address line is held.
bool address_line(const RomEvidence& e, std::vector<DoctorFinding>& found, const RomType& type) {
  if (e.failures < 2) return false;
  int partnered = -1;
  int shared = -1;
  unsigned shared_count = 0;
  for (unsigned j = 0; j < address_bits(type); ++j) {
    const bool all_1 = ((e.address_and >> j) & 1) == 1;
    const bool all_0 = ((e.address_or >> j) & 1) == 0;
    if (!all_1 && !all_0) continue;
    ++shared_count;
    shared = static_cast<int>(j);
    if (e.partners_seen > 0 && e.partner_read[j] == e.partners_seen) {
      if (partnered >= 0) return false;  // two bits explain it: no single line
      partnered = static_cast<int>(j);
    }
  }
  if (partnered < 0 && (shared_count != 1 || e.failures < 16)) return false;
  const unsigned j = static_cast<unsigned>(partnered >= 0 ? partnered : shared);
  const auto value = static_cast<uint8_t>((e.address_and >> j) & 1);
  if (partnered >= 0) {
    // Where the bit is 1 the chip gives the bytes of 0: the line reads low.
    found.push_back({.what = FindingClass::address_line_stuck,
                     .certainty = Certainty::firm,
                     .lines = {named(type, ChipLine::address, j, value == 1 ? LineLevel::low : LineLevel::high)},
                     .address_value = value});
  } else {
    found.push_back({.what = FindingClass::address_line_shared,
                     .certainty = Certainty::guess,
                     .lines = {named(type, ChipLine::address, j, LineLevel::unknown)},
                     .address_value = value});
  }
  return true;
}

bool not_erased(const RomEvidence& e, std::vector<DoctorFinding>& found) {
  if (e.command == DoctorCommand::check) {
    found.push_back({.what = FindingClass::not_blank, .certainty = Certainty::firm, .count = e.failures});
    return true;
  }
  if (e.command == DoctorCommand::write && e.no_erase) {
    found.push_back({.what = FindingClass::needs_erase, .certainty = Certainty::firm});
    return true;
  }
  return false;
}

bool pulses(const RomEvidence& e, std::vector<DoctorFinding>& found, const RomType& type) {
  if (e.command != DoctorCommand::write || e.budget_pulses <= 0) return false;
  const bool near = e.budget_pulses >= 5 && e.max_pulses * 10 >= e.budget_pulses * 8;
  if (!e.not_programmed && !near) return false;
  found.push_back({.what = e.not_programmed ? FindingClass::not_programmed : FindingClass::near_budget,
                   .certainty = Certainty::guess,
                   .lines = {named(type, ChipLine::vpp, 0, LineLevel::unknown)},
                   .pulses = e.max_pulses,
                   .budget_pulses = e.budget_pulses});
  return true;
}

}  // namespace

void RomEvidence::read(uint8_t byte) {
  ++reads;
  reads_and &= byte;
  reads_or |= byte;
}

void RomEvidence::fail(uint32_t rom_address, uint8_t byte, uint8_t wrong) {
  ++failures;
  wrong_or |= wrong;
  for (unsigned k = 0; k < 8; ++k) {
    if (((wrong >> k) & 1) == 0) continue;
    ++(((byte >> k) & 1) != 0 ? read_high[k] : read_low[k]);
  }
  address_and &= rom_address;
  address_or |= rom_address;
}

bool RomEvidence::take_partners() {
  if (partners_seen >= partner_limit) return false;
  ++partners_seen;
  return true;
}

void RomEvidence::partner(unsigned bit, uint8_t wanted_there, uint8_t read_here) {
  if (bit < partner_read.size() && wanted_there == read_here) ++partner_read[bit];
}

std::vector<DoctorFinding> doctor_findings(const RomEvidence& e, const RomType& type) {
  std::vector<DoctorFinding> found;
  if (e.failures == 0 && !e.no_erase && !e.not_programmed) return found;
  // The strongest evidence first: nothing on the data lines, one data line,
  // one address line; then what the chip itself does.
  if (!one_level(e, found, type)) {
    const bool line = data_line(e, found, type, false) || address_line(e, found, type) || data_line(e, found, type, true);
    if (!line) not_erased(e, found);
  }
  pulses(e, found, type);
  if (found.empty())
    found.push_back({.what = FindingClass::no_pattern, .certainty = Certainty::firm, .count = e.failures});
  if (found.size() > 2) found.resize(2);
  for (DoctorFinding& f : found) f.split_mode = e.split_mode;
  return found;
}

}  // namespace zek

namespace zek {

NamedLine named_line(const RomType& type, ChipLine line, unsigned bit, LineLevel level) {
  return named(type, line, bit, level);
}

DoctorFinding one_level_finding(const RomType& type, uint8_t level) {
  return {.what = FindingClass::one_level,
          .certainty = Certainty::guess,
          .lines = {named(type, ChipLine::vcc, 0, LineLevel::open), named(type, ChipLine::vpp, 0, LineLevel::open)},
          .level_read = level};
}

DoctorFinding held_bit_finding(const RomType& type, unsigned bit, bool high, uint32_t bytes) {
  return {.what = FindingClass::data_line_held,
          .certainty = Certainty::guess,
          .lines = {named(type, ChipLine::data, bit, high ? LineLevel::high : LineLevel::low)},
          .count = bytes};
}

}  // namespace zek
