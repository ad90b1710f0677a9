// The parameter parser and the Read file and Put file line splitters on
// arbitrary lines.
#include <string>

#include "fuzz_support.h"
#include "shell/args.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zek::Zek& z = zek::fuzz::program();
  std::string line(reinterpret_cast<const char*>(data), size);
  line = line.substr(0, line.find('\0'));

  z.shell.arg_mask = 0;
  int16_t r = zek::parse_values(z.shell, line.c_str());
  if (r != zek::args_none && r != zek::args_given && r != zek::args_malformed) __builtin_trap();
  if (z.shell.arg_mask > 0xFF) __builtin_trap();

  uint16_t type = z.rom.current_rom_type;
  if (zek::parse_read_args(z, line.c_str()) == 0 && z.shell.file_name.empty()) __builtin_trap();
  if (z.rom.current_rom_type >= zek::rom_type_count) __builtin_trap();
  z.rom.current_rom_type = type;

  if (zek::parse_put_args(z, line.c_str(), z.buf.buffer_size()) == 0) {
    uint32_t start = static_cast<uint32_t>(z.shell.arg_values[0]);
    uint32_t end = static_cast<uint32_t>(z.shell.arg_values[1]);
    if (start > end || end >= z.buf.buffer_size()) __builtin_trap();
  }
  return 0;
}
