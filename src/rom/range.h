// What the ROM commands share: the split modes, which map one ROM onto
// every byte, every second byte or every fourth byte of a buffer range; the
// check of the range a command is given; the mapping from buffer addresses
// to ROM addresses; and which addresses a loop's progress shows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zek {

enum class SplitMode : uint16_t {
  every_byte = 0,  // no suffix
  even = 1,        // /0
  odd = 2,         // /1
  quad_0 = 3,      // /A: addresses 0 modulo 4
  quad_1 = 4,      // /B
  quad_2 = 5,      // /C
  quad_3 = 6,      // /D
};
inline constexpr uint16_t split_mode_count = 7;

struct SplitModeRow {
  char suffix;  // the character after "/", upper case; 0 for none
  uint32_t step;  // buffer addresses per ROM byte
  // The lane: the buffer addresses that hold ROM bytes, (address AND mask) = value.
  uint32_t lane_mask;
  uint32_t lane_value;
  // Where the write shows its progress: one address in every 32 ROM bytes.
  uint32_t progress_mask;
  uint32_t progress_value;
};

inline constexpr std::array<SplitModeRow, split_mode_count> split_modes = {{
    {.suffix = 0, .step = 1, .lane_mask = 0, .lane_value = 0, .progress_mask = 0x1F, .progress_value = 0},
    {.suffix = '0', .step = 2, .lane_mask = 1, .lane_value = 0, .progress_mask = 0x3F, .progress_value = 0},
    {.suffix = '1', .step = 2, .lane_mask = 1, .lane_value = 1, .progress_mask = 0x3F, .progress_value = 1},
    {.suffix = 'A', .step = 4, .lane_mask = 3, .lane_value = 0, .progress_mask = 0x7F, .progress_value = 0},
    {.suffix = 'B', .step = 4, .lane_mask = 3, .lane_value = 1, .progress_mask = 0x7F, .progress_value = 1},
    {.suffix = 'C', .step = 4, .lane_mask = 3, .lane_value = 2, .progress_mask = 0x7F, .progress_value = 2},
    {.suffix = 'D', .step = 4, .lane_mask = 3, .lane_value = 3, .progress_mask = 0x7F, .progress_value = 3},
}};

constexpr const SplitModeRow& split_mode_row(SplitMode mode) { return split_modes[static_cast<size_t>(mode)]; }

// Each lane takes one address of every step, and the write's progress
// address lies in the lane, 32 steps apart.
constexpr bool split_modes_are_sound() {
  for (const SplitModeRow& m : split_modes) {
    if (m.lane_mask != m.step - 1 || m.lane_value > m.lane_mask) return false;
    if (m.progress_mask != 32 * m.step - 1 || m.progress_value != m.lane_value) return false;
  }
  return true;
}
static_assert(split_modes_are_sound());

// The mode of a parameter line's suffix (0 for none; letters in either
// case); false for a suffix that names no mode, which leaves mode as it was.
bool parse_split_suffix(uint16_t arg_suffix, SplitMode& mode);

// The range a ROM command works on: buffer addresses, inclusive.
struct RomRange {
  uint32_t data_start = 0;
  uint32_t data_end = 0;
  SplitMode split_mode = SplitMode::every_byte;
};

// Whether a range line was taken, and if not, why.
enum class RangeVerdict : uint8_t {
  accepted,
  unknown_suffix,  // the suffix names no split mode
  out_of_order,    // the end lies below the start
  past_block,      // the range leaves the block of one ROM
  past_buffer,     // the range runs past the buffer's end
};

// The buffer addresses one ROM covers in a split mode: a power of two, so
// the buffer falls into span-aligned blocks, each the image of a whole ROM.
constexpr uint32_t rom_span(uint32_t rom_size, SplitMode mode) { return rom_size * split_mode_row(mode).step; }

// Takes a range line's suffix and values into range: the suffix first (a
// suffix that names no mode rejects the line and changes nothing), then the
// first value (arg_mask bit 0) as the start and the second (bit 1) as the
// end; a line with the first value alone runs to the end of its start's
// block. The range is accepted when it is in order, inside one block and
// inside the buffer; rejected, it keeps the values just stored, and the
// verdict says which test it failed first.
RangeVerdict take_rom_range(RomRange& range, uint16_t arg_suffix, uint16_t arg_mask, uint32_t first, uint32_t second,
                            uint32_t rom_size, uint32_t buffer_size);

// The ROM address of the first lane address at or after a buffer address:
// the count of lane addresses in its block below it.
uint32_t rom_start_address(uint32_t address, uint32_t rom_size, SplitMode mode);

constexpr bool in_lane(uint32_t address, SplitMode mode) {
  const SplitModeRow& m = split_mode_row(mode);
  return (address & m.lane_mask) == m.lane_value;
}

enum class ProgressKind : uint8_t {
  always,
  write,       // one address in every 32 ROM bytes
  every_4096,  // one address in every 4096
};

// Whether the progress shows the address, for a loop of this kind.
bool progress_shown(uint32_t address, ProgressKind kind, SplitMode mode);

}  // namespace zek
