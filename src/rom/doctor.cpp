#include "rom/doctor.h"

#include <bit>
#include <cstdlib>

namespace zek {

// A line of the type's package, at the level the finding holds it.
NamedLine named_line(const RomType& type, ChipLine line, unsigned bit, LineLevel level) {
  const PackageWiring& p = package_wiring(type.pinout);
  const uint8_t socket_pin = socket_pin_of(p, line, bit);
  return NamedLine{.line = line,
                   .bit = static_cast<uint8_t>(bit),
                   .level = level,
                   .socket_pin = socket_pin,
                   .chip_pin = chip_pin_of(p, socket_pin)};
}

namespace {

unsigned address_bits(const RomType& type) { return static_cast<unsigned>(std::countr_zero(type.size)); }

// What keeps every output of a chip off, or leaves none: no Vcc, and each
// control pin of the package that does not reach the chip (PGM where it has
// a pin of its own, Vpp where its pin is not OE's).
std::vector<NamedLine> no_output_lines(const RomType& type) {
  const PackageWiring& p = package_wiring(type.pinout);
  std::vector<NamedLine> lines = {named_line(type, ChipLine::vcc, 0, LineLevel::open),
                                  named_line(type, ChipLine::oe, 0, LineLevel::open),
                                  named_line(type, ChipLine::ce, 0, LineLevel::open)};
  if (p.pgm != p.ce) lines.push_back(named_line(type, ChipLine::pgm, 0, LineLevel::open));
  if (p.vpp != p.oe) lines.push_back(named_line(type, ChipLine::vpp, 0, LineLevel::open));
  return lines;
}

// Every byte read the same level: nothing drives the data lines. A verify
// that read FF throughout may also have met a blank chip.
bool one_level(const RomEvidence& e, std::vector<DoctorFinding>& found, const RomType& type) {
  if (e.reads < 2 || (e.reads_and != 0xFF && e.reads_or != 0x00)) return false;
  if (e.reads_and == 0xFF && e.command == DoctorCommand::verify)
    found.push_back({.what = FindingClass::reads_blank, .certainty = Certainty::firm});
  found.push_back(one_level_finding(type, e.reads_and));
  return true;
}

// The data bits that read the same level in every byte and were wrong at
// that level: held at 0, and held at 1.
struct HeldBits {
  uint8_t low = 0;
  uint8_t high = 0;
};
HeldBits held_bits(const RomEvidence& e) {
  HeldBits h;
  for (unsigned k = 0; k < 8; ++k) {
    if (((e.reads_or >> k) & 1) == 0 && e.read_low[k] > 0) h.low = static_cast<uint8_t>(h.low | 1u << k);
    if (((e.reads_and >> k) & 1) == 1 && e.read_high[k] > 0) h.high = static_cast<uint8_t>(h.high | 1u << k);
  }
  return h;
}

// The one data line held, and its level, or none. A bit held at 0 counts
// first, as bits that read 1 throughout are also what an erased chip gives.
int held_line(const HeldBits& h, bool& low) {
  low = h.low != 0;
  if (std::has_single_bit(h.low)) return std::countr_zero(h.low);
  if (h.low == 0 && std::has_single_bit(h.high)) return std::countr_zero(h.high);
  return -1;
}

// One or two data lines read the same level in every byte and were the only
// bits wrong: those lines are held there.
bool data_lines_stuck(const RomEvidence& e, std::vector<DoctorFinding>& found, const RomType& type) {
  const HeldBits h = held_bits(e);
  bool low = false;
  const int k = held_line(h, low);
  if (k >= 0 && e.wrong_or == 1u << k) {
    found.push_back({.what = FindingClass::data_line_stuck,
                     .certainty = Certainty::firm,
                     .lines = {named_line(type, ChipLine::data, static_cast<unsigned>(k), low ? LineLevel::low : LineLevel::high)}});
    return true;
  }
  const auto both = static_cast<uint8_t>(h.low | h.high);
  if (std::popcount(both) != 2 || e.wrong_or != both) return false;
  DoctorFinding f{.what = FindingClass::data_lines_stuck, .certainty = Certainty::firm};
  for (unsigned bit = 0; bit < 8; ++bit)
    if (((both >> bit) & 1) != 0)
      f.lines.push_back(named_line(type, ChipLine::data, bit, ((h.low >> bit) & 1) != 0 ? LineLevel::low : LineLevel::high));
  found.push_back(f);
  return true;
}

// One data line read the same level in every byte, other bits wrong too:
// the line may be held, or the chip holds other data whose bit is the same
// throughout (text, say).
bool data_line_held(const RomEvidence& e, std::vector<DoctorFinding>& found, const RomType& type) {
  bool low = false;
  const int k = held_line(held_bits(e), low);
  if (k < 0) return false;
  // In a verify a line held keeps the other bits right, unless the chip
  // reads one byte throughout that is FF but for the line: a blank chip.
  const bool blank_but_line = e.reads_and == e.reads_or && (e.reads_and | 1u << k) == 0xFF;
  if (e.command == DoctorCommand::verify && !blank_but_line) {
    found.push_back({.what = FindingClass::other_data, .certainty = Certainty::firm, .count = e.reads,
                     .level_read = low ? uint8_t{0} : uint8_t{1}, .bit = static_cast<uint8_t>(k)});
    return true;
  }
  found.push_back(held_bit_finding(type, static_cast<unsigned>(k), !low, e.reads));
  return true;
}

// A single bit wrong in every one of many failures, though its line reads
// both levels.
bool data_line_wrong(const RomEvidence& e, std::vector<DoctorFinding>& found, const RomType& type) {
  if (!std::has_single_bit(e.wrong_or) || e.failures < 4) return false;
  if (e.command == DoctorCommand::verify) {
    found.push_back({.what = FindingClass::one_bit_differs, .certainty = Certainty::firm, .count = e.failures,
                     .bit = static_cast<uint8_t>(std::countr_zero(e.wrong_or))});
    return true;
  }
  found.push_back({.what = FindingClass::data_line_wrong,
                   .certainty = Certainty::guess,
                   .lines = {named_line(type, ChipLine::data, static_cast<unsigned>(std::countr_zero(e.wrong_or)),
                                   LineLevel::unknown)}});
  return true;
}

// The address bits every failure has at one value.
struct SharedBits {
  unsigned count = 0;
  int last = -1;
  int partnered = -1;  // the one whose partners every failure read; -2 for two
};
SharedBits shared_bits(const RomEvidence& e, const RomType& type) {
  SharedBits s;
  for (unsigned j = 0; j < address_bits(type); ++j) {
    const bool all_1 = ((e.address_and >> j) & 1) == 1;
    const bool all_0 = ((e.address_or >> j) & 1) == 0;
    if (!all_1 && !all_0) continue;
    ++s.count;
    s.last = static_cast<int>(j);
    if (e.partners_seen > 0 && e.partner_read[j] == e.partners_seen) s.partnered = s.partnered == -1 ? static_cast<int>(j) : -2;
  }
  return s;
}

// The failures lie where one address bit has one value, and read the bytes
// of the other value: that address line is held. Where it is the top line
// held low the chip reads as a smaller image written twice, too.
bool address_line(const RomEvidence& e, std::vector<DoctorFinding>& found, const RomType& type) {
  if (e.failures < 2) return false;
  const SharedBits s = shared_bits(e, type);
  if (s.partnered < 0) return false;
  const auto j = static_cast<unsigned>(s.partnered);
  const auto value = static_cast<uint8_t>((e.address_and >> j) & 1);
  // Where the bit is 1 the chip gives the bytes of 0: the line reads low.
  const bool repeat = value == 1 && j + 1 == address_bits(type);
  found.push_back({.what = repeat ? FindingClass::repeat_or_top_line : FindingClass::address_line_stuck,
                   .certainty = repeat ? Certainty::guess : Certainty::firm,
                   .lines = {named_line(type, ChipLine::address, j, value == 1 ? LineLevel::low : LineLevel::high)},
                   .address_value = value});
  return true;
}

// Many failures only where one address bit has one value, nothing more:
// the file and the chip agree in the other part.
bool one_part_differs(const RomEvidence& e, std::vector<DoctorFinding>& found, const RomType& type) {
  if (e.command != DoctorCommand::verify) return false;
  const SharedBits s = shared_bits(e, type);
  if (s.count != 1 || e.failures < 16) return false;
  const auto j = static_cast<unsigned>(s.last);
  found.push_back({.what = FindingClass::address_line_shared,
                   .certainty = Certainty::firm,
                   .count = e.failures,
                   .address_value = static_cast<uint8_t>((e.address_and >> j) & 1),
                   .bit = static_cast<uint8_t>(j)});
  return true;
}

// W: the byte that stopped it reads what this write programmed at the
// address with one bit flipped, an address it had read blank.
bool address_line_written(const RomEvidence& e, std::vector<DoctorFinding>& found, const RomType& type) {
  using Confirmation = RomEvidence::Confirmation;
  if (e.command != DoctorCommand::write || !std::has_single_bit(e.write_partner_bits)) return false;
  if (e.confirmation == Confirmation::set_aside) return false;
  const auto j = static_cast<unsigned>(std::countr_zero(e.write_partner_bits));
  DoctorFinding f{.what = FindingClass::address_line_written,
                  .certainty = e.confirmation == Confirmation::confirmed ? Certainty::firm : Certainty::guess,
                  .lines = {named_line(type, ChipLine::address, j, LineLevel::unknown)},
                  .count = e.failed_at,
                  .level_read = e.failed_read,
                  .address_value = static_cast<uint8_t>((e.failed_at >> j) & 1)};
  if (e.confirmation == Confirmation::disagrees) f.read_again = e.confirm_read;
  found.push_back(f);
  return true;
}

// V: explanations that need no fault, as a different file gives them.
bool different_file(const RomEvidence& e, std::vector<DoctorFinding>& found, const RomType& type) {
  if (e.command != DoctorCommand::verify) return false;
  if (e.failures == 1) {
    found.push_back({.what = FindingClass::one_byte, .certainty = Certainty::firm, .count = e.first_failure});
    return true;
  }
  // The smallest shift that every failure looked at reads the byte of,
  // where the failures do not all share an address bit: a line held gives
  // a shift of its bit's weight, on one side of it only.
  if (e.failures >= 4 && e.partners_seen > 0 && shared_bits(e, type).count == 0) {
    for (int d = 1; d <= RomEvidence::max_shift; ++d) {
      for (int shift : {d, -d}) {
        if (e.shift_read[static_cast<size_t>(shift + RomEvidence::max_shift)] != e.partners_seen) continue;
        found.push_back({.what = FindingClass::shifted_file,
                         .certainty = Certainty::firm,
                         .count = e.failures,
                         .shift = static_cast<int16_t>(shift)});
        return true;
      }
    }
  }
  if (e.failures >= 2 && e.first_failure > e.first_address && (e.failed_reads_and == 0xFF || e.failed_wanted_and == 0xFF)) {
    found.push_back({.what = e.failed_reads_and == 0xFF ? FindingClass::shorter_image : FindingClass::shorter_file,
                     .certainty = Certainty::firm,
                     .count = e.first_failure});
    return true;
  }
  return false;
}

// V: a few failures with nothing in common.
bool few_bytes(const RomEvidence& e, std::vector<DoctorFinding>& found) {
  if (e.command != DoctorCommand::verify || e.failures > 16) return false;
  found.push_back({.what = FindingClass::few_bytes, .certainty = Certainty::firm, .count = e.failures});
  return true;
}

bool not_erased(const RomEvidence& e, std::vector<DoctorFinding>& found, const RomType& type) {
  if (e.command == DoctorCommand::check) {
    found.push_back({.what = FindingClass::not_blank, .certainty = Certainty::firm, .count = e.failures});
    return true;
  }
  if (e.command == DoctorCommand::write && e.no_erase) {
    // A byte that the check just before found writable was not left so by
    // an erase: this write's pulses reached it.
    if (e.checked_writable)
      found.push_back({.what = FindingClass::changed_in_write,
                       .certainty = Certainty::guess,
                       .lines = {named_line(type, ChipLine::pgm, 0, LineLevel::low)},
                       .count = e.failed_at,
                       .level_read = e.failed_read});
    else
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
                   .lines = {named_line(type, ChipLine::vpp, 0, LineLevel::unknown)},
                   .pulses = e.max_pulses,
                   .budget_pulses = e.budget_pulses});
  return true;
}

// A write that programmed every byte, its slowest near the budget: at least
// 4 pulses in the budget, and more than six tenths of them spent. (A
// healthy chip's slowest cells take up to six of the quick algorithm's ten.)
bool slow_programming(const RomEvidence& e, std::vector<DoctorFinding>& found) {
  if (e.command != DoctorCommand::write || !e.written || e.budget_pulses < 4 || e.max_pulses * 10 <= e.budget_pulses * 6)
    return false;
  found.push_back({.what = FindingClass::slow_programming,
                   .certainty = Certainty::firm,
                   .count = e.slowest_at,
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

void RomEvidence::fail(uint32_t rom_address, uint8_t byte, uint8_t wrong, uint8_t wanted) {
  if (failures++ == 0) first_failure = rom_address;
  wrong_or |= wrong;
  failed_reads_and &= byte;
  failed_wanted_and &= wanted;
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

void RomEvidence::shifted(int shift, uint8_t wanted_there, uint8_t read_here) {
  if (std::abs(shift) <= max_shift && wanted_there == read_here) ++shift_read[static_cast<size_t>(shift + max_shift)];
}

void RomEvidence::read_before_pulse(uint32_t rom_address, uint8_t byte) {
  read(byte);
  if (byte == 0xFF || rom_address >= blank_to) return;
  if (not_blank_count < not_blank_at.size())
    not_blank_at[not_blank_count++] = rom_address;
  else
    blank_to = rom_address;
}

bool RomEvidence::programmed_from_blank(uint32_t rom_address, uint32_t failing) const {
  if (rom_address < blank_from || rom_address >= blank_to || rom_address >= failing) return false;
  for (uint32_t i = 0; i < not_blank_count; ++i)
    if (not_blank_at[i] == rom_address) return false;
  return true;
}

std::vector<DoctorFinding> doctor_findings(const RomEvidence& e, const RomType& type) {
  std::vector<DoctorFinding> found;
  if (e.failures == 0 && !e.no_erase && !e.not_programmed) {
    slow_programming(e, found);
    return found;
  }
  // The strongest evidence first: nothing on the data lines, data lines
  // held; then what a different file gives, which needs no fault; then an
  // address line; then what the chip itself does. A line found, the pulses
  // the bytes took say nothing more.
  bool line = one_level(e, found, type);
  if (!line && e.command == DoctorCommand::verify && e.failures == 1) {
    different_file(e, found, type);
  } else if (!line) {
    line = data_lines_stuck(e, found, type) || address_line_written(e, found, type);
    if (!line && !different_file(e, found, type)) {
      line = address_line(e, found, type);
      if (!line && !one_part_differs(e, found, type) && !few_bytes(e, found))
        line = data_line_held(e, found, type) || data_line_wrong(e, found, type);
      if (!line) not_erased(e, found, type);
    }
  }
  if (!line) pulses(e, found, type);
  if (found.empty())
    found.push_back({.what = FindingClass::no_pattern, .certainty = Certainty::firm, .count = e.failures});
  if (found.size() > 2) found.resize(2);
  for (DoctorFinding& f : found) f.split_mode = e.split_mode;
  return found;
}

bool address_line_to_confirm(const std::vector<DoctorFinding>& findings) {
  return !findings.empty() && findings.front().what == FindingClass::address_line_written &&
         findings.front().certainty == Certainty::guess && !findings.front().read_again;
}

DoctorFinding one_level_finding(const RomType& type, uint8_t level) {
  // FF: every line that keeps the outputs off; 00: the supplies.
  return {.what = FindingClass::one_level,
          .certainty = Certainty::guess,
          .lines = level == 0xFF ? no_output_lines(type)
                                 : std::vector<NamedLine>{named_line(type, ChipLine::vcc, 0, LineLevel::open),
                                                          named_line(type, ChipLine::vpp, 0, LineLevel::open)},
          .level_read = level};
}

DoctorFinding held_bit_finding(const RomType& type, unsigned bit, bool high, uint32_t bytes) {
  return {.what = FindingClass::data_line_held,
          .certainty = Certainty::guess,
          .lines = {named_line(type, ChipLine::data, bit, high ? LineLevel::high : LineLevel::low)},
          .count = bytes};
}

}  // namespace zek
