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
#include <optional>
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

  // The failures' bytes: the bits 1 in every byte read and in every byte
  // wanted there, and the first failing ROM address.
  uint8_t failed_reads_and = 0xFF;
  uint8_t failed_wanted_and = 0xFF;
  uint32_t first_failure = 0;
  uint32_t first_address = 0xFFFFF;  // the lowest ROM address the command read

  // V: of the failures whose neighbours were looked at (as the partners),
  // those that read the byte wanted shift bytes further on (shift -8..8,
  // index shift + 8): the chip holds the file moved.
  static constexpr int max_shift = 8;
  std::array<uint32_t, 2 * max_shift + 1> shift_read{};

  // W: how it stopped, and the pulses the bytes needed.
  bool no_erase = false;        // a byte wanted a 1 over a programmed 0
  bool not_programmed = false;  // a byte did not read back within the pulse budget
  bool written = false;         // the whole range programmed and read back right
  bool checked_writable = false;  // a check just before found every byte writable
  int16_t max_pulses = 0;
  int16_t budget_pulses = 0;    // the pulses of the type's width the budget holds
  uint32_t slowest_at = 0;      // the ROM address of the first byte that needed max_pulses
  // W: the ROM addresses from the write's first up to (not with) blank_to:
  // each read blank before its pulses (and was then programmed, or wanted
  // FF), but those of not_blank_at. Past its room, blank_to ends the run.
  uint32_t blank_from = 0;
  uint32_t blank_to = 0xFFFFFFFF;
  std::array<uint32_t, 32> not_blank_at{};
  uint32_t not_blank_count = 0;
  // W: the byte that stopped it, at failed_at, read failed_read; the address
  // bits j for which it equals the byte wanted at failed_at ^ 2^j, an address
  // of the blank run that this write programmed.
  uint32_t failed_at = 0;
  uint8_t failed_read = 0;
  uint32_t write_partner_bits = 0;

  // The one-shot write's reads after its power-off, of the addresses that
  // would show the address line named (at most confirm_limit).
  enum class Confirmation : uint8_t { none, confirmed, set_aside, disagrees };
  static constexpr size_t confirm_limit = 8;
  Confirmation confirmation = Confirmation::none;
  uint8_t confirm_read = 0;  // disagrees: what failed_at reads at 5 V

  // A byte read, in a failure or not.
  void read(uint8_t byte);
  // A failure at a ROM address: the byte read and the bits that count as
  // wrong (for a refused write, the bits that need an erase).
  void fail(uint32_t rom_address, uint8_t read, uint8_t wrong, uint8_t wanted);
  // The same for a byte whose wrong bits are those that differ from the one wanted.
  void fail(uint32_t rom_address, uint8_t read, uint8_t wrong) {
    fail(rom_address, read, wrong, static_cast<uint8_t>(read ^ wrong));
  }
  // Whether the failure just added has its partners looked at (the first
  // partner_limit failures do); then partner for each address bit whose
  // partner the command holds.
  bool take_partners();
  // For that failure: the byte wanted at the ROM address with bit j flipped.
  void partner(unsigned bit, uint8_t wanted_there, uint8_t read_here);
  // For that failure: the byte wanted shift bytes further on.
  void shifted(int shift, uint8_t wanted_there, uint8_t read_here);
  // W: a byte read before its pulses, at a ROM address.
  void read_before_pulse(uint32_t rom_address, uint8_t byte);
  // W: whether the byte wanted at a ROM address is one this write
  // programmed after reading it blank, before the address failing now.
  bool programmed_from_blank(uint32_t rom_address, uint32_t failing) const;

  static constexpr uint32_t partner_limit = 256;
};

// What the doctor concludes. Each class names the lines it suspects in a
// fixed order and gives its own figures.
enum class FindingClass : uint8_t {
  // Every byte read the same level (level_read, FF or 00): nothing drives
  // the data lines. A guess among no chip, no Vcc, another type and no Vpp;
  // names Vcc, then Vpp, both open. For FF, the control pins that keep a
  // chip's outputs off come between: OE, CE and PGM where it has its own.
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
  // V: many failures, only where address bit `bit` has one value
  // (address_value), nothing more: the two parts of a file, one agreeing.
  // Firm; no line, as a line held gives its partners' bytes.
  address_line_shared,
  // V: data bit `bit` read the same in every byte, other bits wrong too:
  // the chip holds other data (text, say); a line held would leave the
  // other bits right. Firm.
  other_data,
  // V: only data bit `bit` differs in the count failing bytes, though it
  // reads both levels: a different version of the file. Firm.
  one_bit_differs,
  // W: the byte at count (a ROM address) read the byte this write had
  // programmed at the address with one bit flipped (address_value the bit
  // there): that address line is held, at a level the write cannot tell.
  // A guess, firm once the one-shot write's reads confirm it.
  address_line_written,
  // The upper half reads as the lower half: a smaller image written twice,
  // or the top address line held low. A guess; names the line.
  repeat_or_top_line,
  // Two data lines read the same level in every byte, the only bits wrong.
  // Firm; names both.
  data_lines_stuck,
  // V: every byte read FF, the file's not: a blank chip. Firm, though
  // one_level follows it, as nothing driving the data lines reads the same.
  reads_blank,
  // V: the failures lie from count (a ROM address) up and each read FF:
  // the chip holds a shorter image. Firm.
  shorter_image,
  // V: the failures lie from count up and each wants FF: the file is
  // shorter than what the chip holds. Firm.
  shorter_file,
  // V: the chip holds the file moved by pulses bytes. Firm.
  shifted_file,
  // V: one byte differs, at count: a cell or a different file. Firm.
  one_byte,
  // V: a few bytes differ (count), with nothing in common. Firm.
  few_bytes,
  // W: a byte the check before the write found writable no longer was: the
  // write's own pulses reached it, through an address line or a pulse pin
  // held active. A guess; names the pulse pin; count is the ROM address.
  changed_in_write,
  // W done: the slowest byte needed pulses of budget_pulses, more than six
  // tenths; count is its ROM address. Firm.
  slow_programming,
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
  uint8_t bit = 0;    // address_line_shared, other_data, one_bit_differs: the address or data bit
  int16_t shift = 0;  // shifted_file: the chip's byte at a is the file's at a + shift
  // address_line_written: what the failing byte read again at 5 V after the
  // write, where that differs from its read while programming.
  std::optional<uint8_t> read_again{};

  bool operator==(const DoctorFinding&) const = default;
};

// The doctor's findings for a command with this evidence, for the type
// chosen: for one that failed one or two, the strongest first; for a write
// that programmed slowly that one; else none.
std::vector<DoctorFinding> doctor_findings(const RomEvidence& evidence, const RomType& type);

// Whether the first finding names an address line from the write alone,
// which reads after its power-off may confirm.
bool address_line_to_confirm(const std::vector<DoctorFinding>& findings);

// A line of the type's package at a level, with its socket and chip pins,
// as the findings name it.
NamedLine named_line(const RomType& type, ChipLine line, unsigned bit, LineLevel level);

// The doctor's findings about an image read whole, for the image's shape to
// tell the same story: every byte at one level (FF or 00), and one data bit
// at one level in all `bytes` bytes.
DoctorFinding one_level_finding(const RomType& type, uint8_t level);
DoctorFinding held_bit_finding(const RomType& type, unsigned bit, bool high, uint32_t bytes);

}  // namespace zek
