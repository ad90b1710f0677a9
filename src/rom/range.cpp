/*
 * Turns a command's suffix and address values into a checked buffer range, and maps buffer
 * addresses back to ROM addresses and progress marks. The split mode is settled first, because the
 * row it selects gives the step and lane that the later arithmetic uses.
 */
#include "rom/range.h"

namespace zek {

bool parse_split_suffix(uint16_t arg_suffix, SplitMode& mode) {
  if (arg_suffix == 0) {
    mode = SplitMode::every_byte;
    return true;
  }
  uint16_t upper = (arg_suffix >= 'a' && arg_suffix <= 'z') ? static_cast<uint16_t>(arg_suffix - 'a' + 'A') : arg_suffix;
  for (uint16_t i = 1; i < split_mode_count; ++i) {
    if (static_cast<uint16_t>(split_modes[i].suffix) == upper) {
      // The row's index doubles as the enum value, so the table has to keep the enum's order.
      mode = static_cast<SplitMode>(i);
      return true;
    }
  }
  return false;
}

RangeVerdict take_rom_range(RomRange& range, uint16_t arg_suffix, uint16_t arg_mask, uint32_t first, uint32_t second,
                            uint32_t rom_size, uint32_t buffer_size) {
  if (!parse_split_suffix(arg_suffix, range.split_mode)) return RangeVerdict::unknown_suffix;
  if (arg_mask & 1) range.data_start = first;
  if (arg_mask & 2) range.data_end = second;
  // The span is a power of two, so the OR gives the last address of the start's block: a 0x2000
  // byte ROM at step 2 spans 0x4000, and a start of 0x5000 ends at 0x7FFF.
  uint32_t block_end = range.data_start | (rom_span(rom_size, range.split_mode) - 1);
  if (arg_mask == 1) range.data_end = block_end;
  if (range.data_end < range.data_start) return RangeVerdict::out_of_order;
  if (range.data_end > block_end) return RangeVerdict::past_block;
  if (range.data_end >= buffer_size) return RangeVerdict::past_buffer;
  return RangeVerdict::accepted;
}

uint32_t rom_start_address(uint32_t address, uint32_t rom_size, SplitMode mode) {
  const SplitModeRow& m = split_mode_row(mode);
  uint32_t offset = address & (rom_span(rom_size, mode) - 1);
  // Lane addresses of the block lie at value, value + step, ...
  if (offset <= m.lane_value) return 0;
  return (offset - m.lane_value + m.step - 1) / m.step;
}

bool progress_shown(uint32_t address, ProgressKind kind, SplitMode mode) {
  const SplitModeRow& m = split_mode_row(mode);
  switch (kind) {
    case ProgressKind::always:
      return true;
    case ProgressKind::write:
      return (address & m.progress_mask) == m.progress_value;
    case ProgressKind::every_4096:
      // Compared with the lane's own value, since an odd lane never reaches 0x1000 but does reach
      // 0x1001.
      return (address & 0xFFF) == m.progress_value;
  }
  return false;
}

}  // namespace zek
