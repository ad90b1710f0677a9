#include "shell/doctor_text.h"

#include <cstdarg>
#include <cstdio>

namespace zek {

namespace {

std::string text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string text(const char* format, ...) {
  char out[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(out, sizeof out, format, args);
  va_end(args);
  return out;
}

// The line a finding names first; a line of no pin when it names none.
const NamedLine& first_line(const DoctorFinding& f) {
  static const NamedLine none{.line = ChipLine::data, .bit = 0, .level = LineLevel::unknown, .socket_pin = 0, .chip_pin = 0};
  return f.lines.empty() ? none : f.lines.front();
}

// The socket pin of the finding's line of that kind; 0 for none.
unsigned socket_pin(const DoctorFinding& f, ChipLine line) {
  for (const NamedLine& l : f.lines)
    if (l.line == line) return l.socket_pin;
  return 0;
}

// "socket pin 17, pin 15 of the 27256"
std::string pin_name(const NamedLine& line, const RomType& type) {
  return text("socket pin %u, pin %u of the %s", line.socket_pin, line.chip_pin, type.title);
}

// The bit a line at that level reads: an open input reads 1.
char bit_read(LineLevel level) {
  switch (level) {
    case LineLevel::low: return '0';
    case LineLevel::high: return '1';
    case LineLevel::open: return '1';
    case LineLevel::unknown: return '?';
  }
  return '?';
}

// What holds a line at that level: a line that reads 1 may also be open.
const char* held(LineLevel level) {
  switch (level) {
    case LineLevel::low: return "stuck low";
    case LineLevel::high: return "stuck high or open";
    case LineLevel::open: return "open";
    case LineLevel::unknown: return "faulty";
  }
  return "faulty";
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

}  // namespace

std::string finding_line(const DoctorFinding& f, const RomType& type) {
  const NamedLine& line = first_line(f);
  const unsigned bit = line.bit;
  const unsigned long count = f.count;
  const unsigned value = f.address_value;
  switch (f.what) {
    case FindingClass::one_level:
      return text("every byte read %02X: no chip, no Vcc (socket pin %u), not a %s, or no Vpp at socket pin %u",
                  unsigned{f.level_read}, socket_pin(f, ChipLine::vcc), type.title, socket_pin(f, ChipLine::vpp));
    case FindingClass::data_line_stuck:
      return text("D%u (%s) reads %c, the other bits right: that data line is %s", bit, pin_name(line, type).c_str(),
                  bit_read(line.level), held(line.level));
    case FindingClass::data_line_held:
      return text("D%u (%s) read %c in all %lu bytes read: that data line may be %s, or the chip holds other data",
                  bit, pin_name(line, type).c_str(), bit_read(line.level), count, held(line.level));
    case FindingClass::data_line_wrong:
      return text("only D%u (%s) is wrong in the failing bytes: check that data line", bit,
                  pin_name(line, type).c_str());
    case FindingClass::address_line_stuck:
      return text("failures only where A%u is %u, each the byte of A%u = %u: A%u (%s) is %s", bit, value,
                  bit, 1u - value, bit, pin_name(line, type).c_str(), held(line.level));
    case FindingClass::address_line_shared:
      return text("failures only where A%u is %u: check A%u (%s)", bit, value, bit,
                  pin_name(line, type).c_str());
    case FindingClass::not_blank:
      return text("%lu %s programmed bits: the chip is not erased; erase it longer", count,
                  count == 1 ? "byte holds" : "bytes hold");
    case FindingClass::needs_erase:
      return "a byte wants a 1 where the chip holds 0: not erased (Z counts them); erase it longer";
    case FindingClass::not_programmed:
    case FindingClass::near_budget:
      return text("%s %d of %d pulses: a worn chip, or Vpp too low (%s V at socket pin %u)",
                  f.what == FindingClass::not_programmed ? "a byte would not program in" : "a byte needed", f.pulses,
                  f.budget_pulses, vpp_texts[type.vpp_index], socket_pin(f, ChipLine::vpp));
    case FindingClass::no_pattern:
      return text("no pattern in the %lu failing bytes: no data line, address line or level in common", count);
  }
  return {};
}

std::vector<std::string> doctor_hint_lines(const std::vector<DoctorFinding>& findings, const RomType& type) {
  std::vector<std::string> lines;
  for (const DoctorFinding& f : findings) lines.push_back(finding_line(f, type));
  if (!lines.empty())
    if (const char* rom = split_name(findings.front().split_mode)) lines.front() = std::string(rom) + ": " + lines.front();
  return lines;
}

const char* split_rom_name(SplitMode mode) { return split_name(mode); }

std::string tally_line(const RomTally& tally, const char* what) {
  return text("%lu %s, the first at %06lX, the last at %06lX", static_cast<unsigned long>(tally.count), what,
              static_cast<unsigned long>(tally.first), static_cast<unsigned long>(tally.last));
}

}  // namespace zek
