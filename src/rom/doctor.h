// The bench doctor: what a failed W, V or Z means, from what the command
// sent and read alone (the addresses, the bytes wanted and the bytes read),
// named by the socket pins of the chosen type's package. It works the same
// on every machine, as it never looks at the board itself. The command keeps
// its evidence as it runs, in a fixed amount of memory; the classification
// then gives the hint lines, the strongest evidence first.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "rom/catalogue.h"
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

// The doctor's hint lines for a command that failed with this evidence,
// for the type chosen: none when nothing failed, else one or two lines, the
// first of a split set naming the ROM of the set by its suffix.
std::vector<std::string> doctor_lines(const RomEvidence& evidence, const RomType& type);

}  // namespace zek
