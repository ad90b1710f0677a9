/*
 * Words each finding of the ROM diagnosis as one English hint line. finding_line chooses the
 * sentence by the finding's class, and the helpers before it supply the pin names of the type's
 * package, the bit a level reads as and what may hold a line there. doctor_hint_lines runs it over
 * the findings in order and puts the name of the split set's ROM before the first line. The same
 * field carries different things by class: count is a number of bytes in some and a ROM address in
 * others, so a new case must follow what the finding puts there.
 */
#include "shell/doctor_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace zek {

// Null is the answer for an unsplit ROM, and doctor_hint_lines relies on it to leave its first
// line without a prefix.
const char* split_rom_name(SplitMode mode) {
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

namespace {

// The attribute has the compiler check the arguments against the format. It needs this separate
// declaration, as GCC does not take it after the parameter list of a definition.
std::string text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string text(const char* format, ...) {
  // A longer sentence is cut at 319 characters, still terminated. Arguments are C strings, since a
  // std::string cannot pass through the variable arguments; hence the c_str() calls below.
  char out[320];
  va_list args;
  va_start(args, format);
  std::vsnprintf(out, sizeof out, format, args);
  va_end(args);
  return out;
}

// The line a finding names first; a line of no pin when it names none.
const NamedLine& first_line(const DoctorFinding& f) {
  // Static, so that the reference returned outlives the call. It lets finding_line take the line
  // and its bit before knowing whether the class names one. Otherwise the reference points into
  // the finding and lasts only as long as it does.
  static const NamedLine none{.line = ChipLine::data, .bit = 0, .level = LineLevel::unknown, .socket_pin = 0, .chip_pin = 0};
  return f.lines.empty() ? none : f.lines.front();
}

// The socket pin of the finding's line of that kind; 0 for none.
unsigned socket_pin(const DoctorFinding& f, ChipLine line) {
  for (const NamedLine& l : f.lines)
    if (l.line == line) return l.socket_pin;
  // 0 would be printed as a pin number, so a sentence that asks for a line depends on the finding
  // carrying it.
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


// A control or supply line by its name in the package: OE/Vpp and CE/PGM
// where one pin does both.
std::string line_name(const NamedLine& line, const RomType& type) {
  const PackageWiring& p = package_wiring(type.pinout);
  switch (line.line) {
    case ChipLine::data: return text("D%u", unsigned{line.bit});
    case ChipLine::address: return text("A%u", unsigned{line.bit});
    // The package's pins are compared, not the line asked for, so CE and PGM both come out as
    // "CE/PGM" when they share a pin. Vpp stays "Vpp" even where OE shares its pin, as there the
    // supply is meant.
    case ChipLine::oe: return p.oe == p.vpp ? "OE/Vpp" : "OE";
    case ChipLine::ce: return p.ce == p.pgm ? "CE/PGM" : "CE";
    case ChipLine::pgm: return p.pgm == p.ce ? "CE/PGM" : "PGM";
    case ChipLine::vcc: return "Vcc";
    case ChipLine::vpp: return "Vpp";
  }
  return {};
}

// "no Vcc (socket pin 30), OE (socket pin 24) or CE/PGM (socket pin 22)":
// the finding's lines, Vcc first.
std::string no_output_list(const DoctorFinding& f, const RomType& type) {
  std::string list;
  for (size_t i = 0; i < f.lines.size(); ++i) {
    // " or " goes before the last entry and a comma before those between; the first has neither,
    // but takes the "no " that serves the whole list.
    if (i > 0) list += i + 1 == f.lines.size() ? " or " : ", ";
    list += text("%s%s (socket pin %u)", i == 0 ? "no " : "", line_name(f.lines[i], type).c_str(),
                 unsigned{f.lines[i].socket_pin});
  }
  return list;
}

// %06lX reads an unsigned long, which on many platforms is wider than uint32_t; passing the
// address uncast would not match the format.
unsigned long rom_at(uint32_t address) { return static_cast<unsigned long>(address); }

// W: what the byte that stopped the write read, against the byte written
// across the line.
std::string written_line(const DoctorFinding& f, const RomType& type) {
  const NamedLine& line = first_line(f);
  const unsigned bit = line.bit;
  // count is the address that stopped the write. Flipping the line's bit gives the address whose
  // byte turned up there: 001234 with A4 flipped is 001224.
  const uint32_t partner = f.count ^ (1u << bit);
  std::string s = text("%06lX read %02X, the byte this write put at %06lX (A%u flipped): A%u (%s) %s stuck low, high or open",
                       rom_at(f.count), unsigned{f.level_read}, rom_at(partner), bit, bit, pin_name(line, type).c_str(),
                       f.certainty == Certainty::firm ? "is" : "may be");
  // Only a firm finding claims that both addresses gave one byte; the others say "may be" above
  // and leave this out.
  if (f.certainty == Certainty::firm) s += text("; read again, the two give one byte");
  // Tests that a second reading is there, not its value, so a reading of 00 is reported too.
  if (f.read_again) s += text("; read again at 5 V it gives %02X, not %02X: check Vcc", unsigned{*f.read_again}, unsigned{f.level_read});
  return s;
}

}  // namespace

// Two bits are in play: bit belongs to the first line named and goes with a pin, while f.bit is
// used by the classes that blame the data or the file and name no pin.
std::string finding_line(const DoctorFinding& f, const RomType& type) {
  const NamedLine& line = first_line(f);
  const unsigned bit = line.bit;
  const unsigned long count = f.count;
  const unsigned value = f.address_value;
  switch (f.what) {
    case FindingClass::one_level:
      // An open input reads 1, so FF throughout fits a chip that drives nothing, and the lines
      // that could keep it silent are listed. For any other constant byte only Vcc and Vpp are
      // named.
      if (f.level_read == 0xFF)
        return text("every byte read FF: no chip, %s not reaching the chip, or not a %s", no_output_list(f, type).c_str(),
                    type.title);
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
    // value is the level of the address bit at which bytes fail, 0 or 1, so 1u - value is the half
    // they really come from. With A13 stuck low, the failures lie where A13 is 1 and show the
    // bytes of A13 = 0.
    case FindingClass::address_line_stuck:
      return text("failures only where A%u is %u, each the byte of A%u = %u: A%u (%s) is %s", bit, value,
                  bit, 1u - value, bit, pin_name(line, type).c_str(), held(line.level));
    case FindingClass::address_line_shared:
      return text("%lu bytes differ, only where A%u is %u: a different version of the file, the part where A%u is %u "
                  "the same", count, unsigned{f.bit}, value, unsigned{f.bit}, 1u - value);
    case FindingClass::other_data:
      return text("D%u read %u in all %lu bytes read, other bits differ too: the chip holds other data (text, say)",
                  unsigned{f.bit}, unsigned{f.level_read}, count);
    case FindingClass::one_bit_differs:
      return text("only D%u differs, in %lu bytes, though it reads both levels: a different version of the file",
                  unsigned{f.bit}, count);
    case FindingClass::address_line_written:
      return written_line(f, type);
    case FindingClass::repeat_or_top_line:
      return text("the upper half reads as the lower half: a smaller image written twice, or A%u (%s) stuck low; "
                  "a guess, as both fit", bit, pin_name(line, type).c_str());
    case FindingClass::data_lines_stuck: {
      // Falls back to the first line when the finding has just one, so that lines[1] is not read
      // past the end.
      const NamedLine& other = f.lines.size() > 1 ? f.lines[1] : line;
      return text("D%u (%s) is %s and D%u (socket pin %u, pin %u) %s, the other bits right", bit,
                  pin_name(line, type).c_str(), held(line.level), unsigned{other.bit}, unsigned{other.socket_pin},
                  unsigned{other.chip_pin}, held(other.level));
    }
    case FindingClass::reads_blank:
      return "every byte read FF, the file's bytes not: the chip is blank (Z checks it)";
    case FindingClass::shorter_image:
      // count is the address where the differences begin, not how many there are.
      return text("the bytes differ from %06lX up, each read FF: the chip holds a shorter image than the file", rom_at(f.count));
    case FindingClass::shorter_file:
      return text("the bytes differ from %06lX up, where the file has FF: the file is shorter than the image in the chip",
                  rom_at(f.count));
    // The word gives the direction, so the number loses its sign: a shift of 16 reads "16 lower",
    // -16 reads "16 higher".
    case FindingClass::shifted_file:
      return text("%lu bytes differ, the chip holding the file's bytes %d %s: the file written at another offset", count,
                  std::abs(f.shift), f.shift > 0 ? "lower" : "higher");
    // The number of bytes is fixed at 1 here, and count holds the address.
    case FindingClass::one_byte:
      return text("1 byte differs at %06lX: a single cell, or a different file", rom_at(f.count));
    case FindingClass::few_bytes:
      return text("%lu bytes differ with nothing in common: a different version of the file looks like this, or weak cells",
                  count);
    case FindingClass::changed_in_write:
      return text("%06lX was writable before the write and read %02X after pulses elsewhere, not an unerased chip: an "
                  "address line, or %s (socket pin %u) held active", rom_at(f.count), unsigned{f.level_read},
                  line_name(line, type).c_str(), unsigned{line.socket_pin});
    case FindingClass::slow_programming:
      return text("the chip programs slowly: %d of %d pulses at %06lX; it may not keep its data", f.pulses, f.budget_pulses,
                  rom_at(f.count));
    case FindingClass::not_blank:
      return text("%lu %s programmed bits: the chip is not erased; erase it longer", count,
                  count == 1 ? "byte holds" : "bytes hold");
    case FindingClass::needs_erase:
      return "a byte wants a 1 where the chip holds 0: not erased (Z counts them); erase it longer";
    case FindingClass::not_programmed:
    // Both classes end in the same advice and differ only in their opening words. vpp_index picks
    // the programming voltage to print, and the finding must carry the Vpp line for its socket
    // pin.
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
  // Lines that are not empty mean findings that are not empty, so front() is valid for both. The
  // mode comes from the first finding alone, and the later lines get no prefix.
  if (!lines.empty())
    if (const char* rom = split_rom_name(findings.front().split_mode)) lines.front() = std::string(rom) + ": " + lines.front();
  return lines;
}


std::string tally_line(const RomTally& tally, const char* what) {
  // what is passed as an argument and not joined to the format, so a percent sign in it prints as
  // it stands.
  return text("%lu %s, the first at %06lX, the last at %06lX", static_cast<unsigned long>(tally.count), what,
              static_cast<unsigned long>(tally.first), static_cast<unsigned long>(tally.last));
}

}  // namespace zek
