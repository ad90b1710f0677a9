#include "rom/doctor.h"

#include <bit>
#include <cstdarg>
#include <cstdio>

namespace zek {

namespace {

const PackageWiring& pins_of(const RomType& type) { return package_wiring(type.pinout); }

unsigned address_bits(const RomType& type) { return static_cast<unsigned>(std::countr_zero(type.size)); }

std::string text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string text(const char* format, ...) {
  char out[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(out, sizeof out, format, args);
  va_end(args);
  return out;
}

// "socket pin 17, pin 15 of the 27256"
std::string pin_name(const RomType& type, uint8_t socket_pin) {
  return text("socket pin %u, pin %u of the %s", socket_pin, chip_pin_of(pins_of(type), socket_pin), type.title);
}

const char* split_name(SplitMode mode) {
  switch (mode) {
    case SplitMode::every_byte: return nullptr;
    case SplitMode::even: return "the /0 ROM (even bytes)";
    case SplitMode::odd: return "the /1 ROM (odd bytes)";
    case SplitMode::quad_0: return "the /A ROM (bytes 0 of 4)";
    case SplitMode::quad_1: return "the /B ROM (bytes 1 of 4)";
    case SplitMode::quad_2: return "the /C ROM (bytes 2 of 4)";
    case SplitMode::quad_3: return "the /D ROM (bytes 3 of 4)";
  }
  return nullptr;
}

// Every byte read the same level: nothing drives the data lines.
bool one_level(const RomEvidence& e, std::vector<std::string>& lines, const RomType& type) {
  if (e.reads < 2 || (e.reads_and != 0xFF && e.reads_or != 0x00)) return false;
  const PackageWiring& p = pins_of(type);
  lines.push_back(text("every byte read %s: no chip, no Vcc (socket pin %u), not a %s, or no Vpp at socket pin %u",
                       e.reads_and == 0xFF ? "FF" : "00", p.vcc, type.title, p.vpp));
  return true;
}

// One data bit read the same in every byte and was wrong: its line is held.
// A bit held at 0 counts first, as bits that read 1 throughout are also
// what an erased chip gives.
// Without a held bit, a single bit wrong in every failure (loose) still
// points at its line.
bool data_line(const RomEvidence& e, std::vector<std::string>& lines, const RomType& type, bool loose) {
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
  const std::string pin = pin_name(type, board_data_pins[k]);
  if (held < 0) {
    lines.push_back(text("only D%u (%s) is wrong in the failing bytes: check that data line", k, pin.c_str()));
  } else if (only) {
    lines.push_back(text("D%u (%s) reads %c, the other bits right: that data line is %s", k, pin.c_str(),
                         low ? '0' : '1', low ? "stuck low" : "stuck high or open"));
  } else {
    // Other bits differ too: the line may be held, or the chip holds other
    // data whose bit k happens to be the same throughout (text, say).
    lines.push_back(text("D%u (%s) read %c in all %lu bytes read: that data line may be %s, or the chip holds "
                         "other data",
                         k, pin.c_str(), low ? '0' : '1', static_cast<unsigned long>(e.reads),
                         low ? "stuck low" : "stuck high or open"));
  }
  return true;
}

// The failures lie where one address bit has one value, and read the bytes
// of the other value: that address line is held.
bool address_line(const RomEvidence& e, std::vector<std::string>& lines, const RomType& type) {
  if (e.failures < 2) return false;
  int found = -1;
  int shared = -1;
  unsigned shared_count = 0;
  for (unsigned j = 0; j < address_bits(type); ++j) {
    const bool all_1 = ((e.address_and >> j) & 1) == 1;
    const bool all_0 = ((e.address_or >> j) & 1) == 0;
    if (!all_1 && !all_0) continue;
    ++shared_count;
    shared = static_cast<int>(j);
    if (e.partners_seen > 0 && e.partner_read[j] == e.partners_seen) {
      if (found >= 0) return false;  // two bits explain it: no single line
      found = static_cast<int>(j);
    }
  }
  if (found < 0 && (shared_count != 1 || e.failures < 16)) return false;
  const unsigned j = static_cast<unsigned>(found >= 0 ? found : shared);
  const unsigned value = (e.address_and >> j) & 1;
  const std::string pin = pin_name(type, board_address_pins[j]);
  if (found >= 0)
    lines.push_back(text("failures only where A%u is %u, each the byte of A%u = %u: A%u (%s) is %s", j, value, j,
                         1 - value, j, pin.c_str(), value == 1 ? "stuck low" : "stuck high or open"));
  else
    lines.push_back(text("failures only where A%u is %u: check A%u (%s)", j, value, j, pin.c_str()));
  return true;
}

bool not_erased(const RomEvidence& e, std::vector<std::string>& lines) {
  if (e.command == DoctorCommand::check) {
    lines.push_back(text("%lu %s programmed bits: the chip is not erased; erase it longer",
                         static_cast<unsigned long>(e.failures), e.failures == 1 ? "byte holds" : "bytes hold"));
    return true;
  }
  if (e.command == DoctorCommand::write && e.no_erase) {
    lines.push_back("a byte wants a 1 where the chip holds 0: not erased (Z counts them); erase it longer");
    return true;
  }
  return false;
}

bool pulses(const RomEvidence& e, std::vector<std::string>& lines, const RomType& type) {
  if (e.command != DoctorCommand::write || e.budget_pulses <= 0) return false;
  const bool near = e.budget_pulses >= 5 && e.max_pulses * 10 >= e.budget_pulses * 8;
  if (!e.not_programmed && !near) return false;
  lines.push_back(text("%s %d of %d pulses: a worn chip, or Vpp too low (%s V at socket pin %u)",
                       e.not_programmed ? "a byte would not program in" : "a byte needed", e.max_pulses,
                       e.budget_pulses, vpp_texts[type.vpp_index], pins_of(type).vpp));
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

std::vector<std::string> doctor_lines(const RomEvidence& e, const RomType& type) {
  std::vector<std::string> lines;
  if (e.failures == 0 && !e.no_erase && !e.not_programmed) return lines;
  // The strongest evidence first: nothing on the data lines, one data line,
  // one address line; then what the chip itself does.
  if (!one_level(e, lines, type)) {
    const bool line = data_line(e, lines, type, false) || address_line(e, lines, type) || data_line(e, lines, type, true);
    if (!line) not_erased(e, lines);
  }
  pulses(e, lines, type);
  if (lines.empty())
    lines.push_back(text("no pattern in the %lu failing bytes: no data line, address line or level in common",
                         static_cast<unsigned long>(e.failures)));
  if (lines.size() > 2) lines.resize(2);
  if (const char* rom = split_name(e.split_mode)) lines.front() = std::string(rom) + ": " + lines.front();
  return lines;
}

}  // namespace zek
