// The ROM range prompt: a parameter line typed for Y, V or W on arbitrary
// keys, taken by take_rom_range for a ROM type and a buffer size chosen by
// the input's first bytes, over and over. An accepted range lies in order
// inside the buffer and inside one block of the split mode, and its lane
// addresses map to ROM addresses inside the chip; a refused suffix changes
// nothing.
#include <cstring>
#include <string>

#include "platform/console/console.h"
#include "platform/console/console_device.h"
#include "platform/console/values.h"
#include "platform/dos/exit.h"
#include "rom/catalogue.h"
#include "rom/range.h"

namespace {

// Buffers the program can have: the main block alone, with EMS after it,
// and odd sizes from a small conventional block.
constexpr uint32_t buffer_sizes[] = {0xE0000, 0xE0000 + 0x10000, 0x100000, 0xE0000 + 0x200000, 0x10000, 0x8000, 0x1234};

// Lane addresses from 0 up to and including a.
uint64_t lanes_through(uint32_t a, zek::SplitMode mode) {
  const zek::SplitModeRow& m = zek::split_mode_row(mode);
  if (a < m.lane_value) return 0;
  return (uint64_t{a} - m.lane_value) / m.step + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const zek::RomType& type = zek::builtin_rom_types[data[0] % zek::rom_type_count];
  const uint32_t buffer_size = buffer_sizes[data[1] % std::size(buffer_sizes)];
  const uint32_t rom_size = type.size;
  zek::ScriptDevice device(std::string(reinterpret_cast<const char*>(data) + 2, size - 2));
  zek::Console con(device);
  zek::RomRange range;
  try {
    for (;;) {
      zek::ArgValues a;
      zek::ArgsStatus line = zek::prompt_values(con, a);
      if (line != zek::ArgsStatus::none && line != zek::ArgsStatus::given) continue;
      const zek::RomRange before = range;
      zek::SplitMode probe = before.split_mode;
      const bool suffix_known = zek::parse_split_suffix(a.arg_suffix, probe);
      zek::RangeVerdict verdict =
          zek::take_rom_range(range, a.arg_suffix, a.arg_mask, static_cast<uint32_t>(a.arg_values[0]),
                              static_cast<uint32_t>(a.arg_values[1]), rom_size, buffer_size);
      if (!suffix_known) {
        if (verdict != zek::RangeVerdict::unknown_suffix) __builtin_trap();
        if (range.data_start != before.data_start || range.data_end != before.data_end ||
            range.split_mode != before.split_mode)
          __builtin_trap();
        continue;
      }
      if (static_cast<uint16_t>(range.split_mode) >= zek::split_mode_count) __builtin_trap();
      if (verdict != zek::RangeVerdict::accepted) continue;
      const uint32_t span = zek::rom_span(rom_size, range.split_mode);
      if (range.data_start > range.data_end || range.data_end >= buffer_size) __builtin_trap();
      if (range.data_start / span != range.data_end / span) __builtin_trap();
      // The loops start at the ROM address of the first lane address and
      // step once per lane address: they stay inside the chip.
      uint64_t lanes = lanes_through(range.data_end, range.split_mode) -
                       (range.data_start == 0 ? 0 : lanes_through(range.data_start - 1, range.split_mode));
      uint64_t first = zek::rom_start_address(range.data_start, rom_size, range.split_mode);
      if (first + lanes > rom_size) __builtin_trap();
    }
  } catch (const zek::ProgramExit& e) {
    // The keys end inside the line the editor is taking: the end of the
    // input there ends the program as a line cut off.
    if (e.code != zek::exit_line_cut_off) __builtin_trap();
  }
  return 0;
}
