// The work of the ROM commands once their range is taken: copy the ROM into
// the buffer, compare it with the buffer, check that it is erased, and
// program it from the buffer. Each powers the socket for its loop and
// leaves it unpowered on every way out; what it does is told to the job's
// report, which it asks once an address whether to stop. A board that stops
// answering ends the command at the first wait given up (in the power-up, a
// pulse or the power-off), the power-off still sent: the outcome says so. A
// terminating signal ends the program, at the report's signal point after
// the pulse under way or at its next stop question, with the socket powered
// off on the way out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "board/board.h"
#include "buffer/held.h"
#include "buffer/store.h"
#include "rom/catalogue.h"
#include "rom/doctor.h"
#include "rom/range.h"
#include "rom/rom_report.h"
#include "rom/socket.h"

namespace zek {

// The addresses a verify found differing or a blank check found not blank:
// how many, the first and the last.
struct RomTally {
  struct Sample {
    uint32_t address;
    uint8_t wanted;  // the buffer's byte (0xFF for a blank check)
    uint8_t read;    // the ROM's
  };
  static constexpr size_t samples_kept = 20;

  uint32_t count = 0;
  uint32_t first = 0;
  uint32_t last = 0;
  std::array<Sample, samples_kept> samples{};  // the first failures, in order

  void add(uint32_t address, uint8_t wanted, uint8_t read) {
    if (count < samples_kept) samples[count] = Sample{.address = address, .wanted = wanted, .read = read};
    if (count++ == 0) first = address;
    last = address;
  }
  size_t samples_held() const { return count < samples_kept ? count : samples_kept; }
};

// What a ROM command works with. The range has been accepted by
// take_rom_range for this type and buffer.
struct RomJob {
  Board& board;
  BufferStore& buf;
  RomReport& report;
  const RomType& type;
  RomRange range;
  RomTally* tally = nullptr;  // when given, the failing addresses of V, Z, W and the erase check
  // When given, what W, V and Z sent and read, kept for the doctor.
  RomEvidence* evidence = nullptr;
  // When given, W, V and the erase check write and compare only the lane
  // addresses held (a sparse file's bytes) and pass over the others.
  const HeldBytes* held = nullptr;

  bool wanted_at(uint32_t address) const { return held == nullptr || held->holds(address); }
  // W: a check just before found every byte of the range writable.
  bool checked_writable = false;
};

enum class RomOutcome : uint8_t {
  ok,             // the whole range done, every byte right
  failed,         // a byte differed, was not blank or would not program
  stopped,        // a key stopped the loop
  not_answering,  // a wait on the board was given up: the loop ended there (reported as board_lost)
};

// Y: the ROM's bytes into the lane addresses of the range. Bytes copied
// before a key stay in the buffer.
RomOutcome rom_copy(const RomJob& job);
// Y's reading alone: each lane address of the range in order, with the
// ROM's byte there; the buffer is not touched.
RomOutcome rom_read(const RomJob& job, const std::function<void(uint32_t address, uint8_t byte)>& each);
// The bytes the lane addresses of a range hold, in ROM order: what a read
// of the range put there, as a file of that one ROM holds it.
std::vector<uint8_t> rom_lane_bytes(BufferStore& buf, const RomRange& range);
// V: the ROM against the lane addresses of the range, one mismatch per
// differing byte, to the end of the range.
RomOutcome rom_verify(const RomJob& job);
// Z: every ROM address 0..size-1 against 0xFF, one report per byte that is
// not; the range's split mode chooses only where the progress shows.
RomOutcome rom_check(const RomJob& job);
// Before a write: the ROM against the lane addresses of the range, each
// byte checked to be one that programming can reach without an erase (no 1
// bit wanted over a 0). Only reads, so a chip that needs an erase is
// refused before its first pulse; failed when any byte needs one.
RomOutcome rom_check_writable(const RomJob& job);
// W: the lane addresses of the range into the ROM. Stops at a byte that
// would need an erase or does not program; reports the most pulses a byte
// needed when the whole range is done. Sets state.max_pulses to 0 first.
RomOutcome rom_write(const RomJob& job, RomState& state);
// After a W that failed on a byte the doctor takes for an address line:
// reads, with the socket powered for reading, the failing byte and at most
// seven more, the partners across that line of bytes the write programmed,
// and keeps in the evidence whether they confirm the line, set it aside, or
// read the failing byte other than the write's own read did.
RomOutcome rom_confirm_address_line(const RomJob& job, RomEvidence& evidence);

}  // namespace zek
