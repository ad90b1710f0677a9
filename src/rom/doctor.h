// The bench doctor: what a failed W, V or Z means, from what the command
// sent and read alone (the addresses, the bytes wanted and the bytes read),
// named by the socket pins of the chosen type's package. It works the same
// on every machine, as it never looks at the board itself. The command keeps
// its evidence as it runs, in a fixed amount of memory; the classification
// then gives its findings as data, the strongest evidence first, for the
// shell to put in words.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "rom/catalogue.h"
#include "rom/package.h"
#include "rom/range.h"

namespace zek {

enum class DoctorCommand : uint8_t { write, verify, check };

struct RomEvidence {
  DoctorCommand command = DoctorCommand::verify;
  SplitMode split_mode = SplitMode::every_byte;

  // Every byte read from the ROM.
  uint32_t reads = 0;
  uint8_t reads_and = 0xFF;  // the bits 1 in every byte read
  uint8_t reads_or = 0x00;   // the bits 1 in some byte read

  // The failures: the bits wrong, by direction, and the address bits.
  uint32_t failures = 0;
  uint8_t wrong_or = 0;                // the bits wrong in some failure
  std::array<uint32_t, 8> read_low{};  // failures with the bit read 0 where 1 is wanted
  std::array<uint32_t, 8> read_high{}; // read 1 where 0 is wanted
  uint32_t address_and = 0xFFFFF;      // ROM address bits 1 in every failure
  uint32_t address_or = 0;             // 1 in some failure
  // Of the failures whose partners were looked at (the first few), those
  // that read the byte wanted at the ROM address with address bit j
  // flipped: the image the chip gives repeats with that bit's period.
  uint32_t partners_seen = 0;
  std::array<uint32_t, 20> partner_read{};

  // W: how it stopped, and the pulses the bytes needed.
  bool no_erase = false;        // a byte wanted a 1 over a programmed 0
  bool not_programmed = false;  // a byte did not read back within the pulse budget
  int16_t max_pulses = 0;
  int16_t budget_pulses = 0;    // the pulses of the type's width the budget holds

  // A byte read, in a failure or not.
  void read(uint8_t byte);
  // A failure at a ROM address: the byte read and the bits that count as
  // wrong (for a refused write, the bits that need an erase).
  void fail(uint32_t rom_address, uint8_t read, uint8_t wrong);
  // Whether the failure just added has its partners looked at (the first
  // partner_limit failures do); then partner for each address bit whose
  // partner the command holds.
  bool take_partners();
  // For that failure: the byte wanted at the ROM address with bit j flipped.
  void partner(unsigned bit, uint8_t wanted_there, uint8_t read_here);

  static constexpr uint32_t partner_limit = 256;
};

// What the doctor concludes. Each class names the lines it suspects in a
// fixed order and gives its own figures.
enum class FindingClass : uint8_t {
  // Every byte read the same level (level_read, FF or 00): nothing drives
  // the data lines. A guess among no chip, no Vcc, another type and no Vpp;
  // names Vcc, then Vpp, both open.
  one_level,
  // One data line read the same level in every byte and was the only bit
  // wrong: it is held there. Firm; names that line.
  data_line_stuck,
  // One data line read the same level in all count bytes read and was wrong,
  // other bits wrong too: the line is held, or the chip holds other data
  // whose bit is the same throughout. A guess; names that line.
  data_line_held,
  // The only bit wrong in every failure, though not held: a guess; names the
  // line, its level unknown.
  data_line_wrong,
  // The failures lie only where one address bit has one value
  // (address_value), and each reads the byte of the other value: the line
  // is held at the other. Firm; names that line.
  address_line_stuck,
  // The failures lie only where one address bit has one value
  // (address_value), nothing more: a guess; names the line, its level
  // unknown.
  address_line_shared,
  // Z: count bytes hold programmed bits; the chip is not erased. Firm.
  not_blank,
  // W refused: a byte wants a 1 where the chip holds a 0; not erased. Firm.
  needs_erase,
  // W: a byte did not read back in pulses, the budget of budget_pulses
  // spent. A guess between a worn chip and Vpp too low; names Vpp, its
  // level unknown.
  not_programmed,
  // W: a byte needed pulses, near the budget of budget_pulses. A guess, as
  // not_programmed.
  near_budget,
  // The count failing bytes have no data line, address line or level in
  // common. Firm.
  no_pattern,
};

enum class Certainty : uint8_t { firm, guess };

// The level a finding holds a line at: high is also a logic input left
// open, which reads high.
enum class LineLevel : uint8_t { unknown, low, high, open };

// A line a finding names, with its pins in the type's package.
struct NamedLine {
  ChipLine line;
  uint8_t bit;  // D0..D7 or A0..A19; 0 for the others
  LineLevel level;
  uint8_t socket_pin;
  uint8_t chip_pin;

  bool operator==(const NamedLine&) const = default;
};

struct DoctorFinding {
  FindingClass what;
  Certainty certainty;
  SplitMode split_mode = SplitMode::every_byte;  // which ROM of a split set the command worked on
  std::vector<NamedLine> lines{};  // in the order its class gives
  // The figures, each for the classes that say so.
  uint32_t count = 0;
  uint8_t level_read = 0;
  uint8_t address_value = 0;
  int16_t pulses = 0;
  int16_t budget_pulses = 0;

  bool operator==(const DoctorFinding&) const = default;
};

// The doctor's findings for a command that failed with this evidence, for
// the type chosen: none when nothing failed, else one or two, the
// strongest first.
std::vector<DoctorFinding> doctor_findings(const RomEvidence& evidence, const RomType& type);

}  // namespace zek

namespace zek {

// A line of the type's package at a level, with its socket and chip pins,
// as the findings name it.
NamedLine named_line(const RomType& type, ChipLine line, unsigned bit, LineLevel level);

// The doctor's findings about an image read whole, for the image's shape to
// tell the same story: every byte at one level (FF or 00), and one data bit
// at one level in all `bytes` bytes.
DoctorFinding one_level_finding(const RomType& type, uint8_t level);
DoctorFinding held_bit_finding(const RomType& type, unsigned bit, bool high, uint32_t bytes);

}  // namespace zek
