// The parameter parser and the Read file and Put file line splitters on
// arbitrary lines.
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "shell/args.h"
#include "shell/commands/file_commands.h"
#include "shell/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zek::Zek& z = zek::fuzz::program();
  std::string line(reinterpret_cast<const char*>(data), size);
  // Cut at the first NUL so that the parser, given a C string, and the splitters, given the whole
  // string, see the same text; without a NUL, npos keeps the line whole.
  line = line.substr(0, line.find('\0'));

  zek::ArgValues values;
  zek::ArgsStatus r = zek::parse_values(values, line.c_str());
  if (r != zek::ArgsStatus::none && r != zek::ArgsStatus::given && r != zek::ArgsStatus::malformed) __builtin_trap();
  if (values.arg_mask > 0xFF) __builtin_trap();

  // Taking a Read line can change the selected type, so it is kept here and put back before the
  // Put line is tried.
  uint16_t type = z.rom.current_rom_type;
  zek::FileContext files = zek::file_context(z);
  if (zek::take_read_line(files, line) && z.shell.file_name.empty()) __builtin_trap();
  if (z.rom.current_rom_type >= zek::rom_type_count) __builtin_trap();
  z.rom.current_rom_type = type;

  if (std::optional<zek::PutRange> range = zek::take_put_line(files, line)) {
    // The end is inclusive, so its highest value is the buffer size less one; start may equal it.
    if (range->start > range->end || range->end >= z.buf.buffer_size()) __builtin_trap();
  }
  return 0;
}
