// The configuration reader on arbitrary file contents: whatever it takes
// into use stays within the ranges the program relies on, and the settings
// it took save as a text that reads back to the same settings.
#include <string>

#include "fuzz_support.h"
#include "shell/config.h"

namespace {

// Reads the bytes as the configuration file into z, from the settings a
// program starts with.
void read_settings(zek::Zek& z, const uint8_t* data, size_t size) {
  z.shell = zek::ShellState{};
  z.rom = zek::RomCatalogue{};
  z.board.lpt_index = zek::Board{}.lpt_index;
  int fd = zek::fuzz::memory_file(data, size);
  zek::read_config_file(zek::config_context(z), "/proc/self/fd/" + std::to_string(fd));
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zek::ScriptDevice device;
  static zek::Zek* first = new zek::Zek(device);
  static zek::Zek* again = new zek::Zek(device);
  device.take_output();
  read_settings(*first, data, size);
  if (first->rom.current_rom_type >= zek::rom_type_count) __builtin_trap();
  for (const zek::RomType& t : first->rom.rom_types) {
    if (t.tpw < zek::tpw_min || t.tpw > zek::tpw_max) __builtin_trap();
    if (t.add < zek::add_min || t.add > zek::add_max) __builtin_trap();
  }
  std::string text = zek::config_text(zek::config_context(*first));
  read_settings(*again, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  if (zek::config_text(zek::config_context(*again)) != text) __builtin_trap();
  return 0;
}
