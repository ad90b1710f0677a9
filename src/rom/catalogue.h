// The fourteen EPROM types, the current type, and the supply levels.
#pragma once

#include <array>
#include <cstdint>

#include "rom/package.h"

namespace zek {

struct RomType {
  const char* name;   // what the user types; key in the configuration file
  const char* title;  // what the prompt shows
  uint32_t size;      // bytes, a power of two
  Pinout pinout;
  uint16_t vcc_index;  // Vcc level while programming, 0..3
  uint16_t vpp_index;  // Vpp level while programming, 0..3
  uint16_t tpw;        // programming pulse width, microseconds (50..50000)
  int16_t add;         // additional-pulse multiplier (0..4)
};

inline constexpr uint16_t rom_type_count = 14;
inline constexpr uint16_t default_rom_type = 8;  // 27256

inline constexpr uint16_t tpw_min = 50;
inline constexpr uint16_t tpw_max = 50000;
inline constexpr int16_t add_min = 0;
inline constexpr int16_t add_max = 4;

inline constexpr std::array<RomType, rom_type_count> builtin_rom_types = {{
    {.name = "N32", .title = "2732(normal)", .size = 4096, .pinout = Pinout::dip24_2732, .vcc_index = 0, .vpp_index = 3, .tpw = 50000, .add = 0},
    {.name = "N32A", .title = "2732A(normal)", .size = 4096, .pinout = Pinout::dip24_2732, .vcc_index = 0, .vpp_index = 2, .tpw = 50000, .add = 0},
    {.name = "32", .title = "2732(quick)", .size = 4096, .pinout = Pinout::dip24_2732, .vcc_index = 0, .vpp_index = 3, .tpw = 1000, .add = 1},
    {.name = "32A", .title = "2732A(quick)", .size = 4096, .pinout = Pinout::dip24_2732, .vcc_index = 0, .vpp_index = 2, .tpw = 1000, .add = 1},
    {.name = "64", .title = "2764", .size = 8192, .pinout = Pinout::dip28_pgm, .vcc_index = 1, .vpp_index = 2, .tpw = 1000, .add = 1},
    {.name = "64A", .title = "2764A", .size = 8192, .pinout = Pinout::dip28_pgm, .vcc_index = 1, .vpp_index = 0, .tpw = 1000, .add = 1},
    {.name = "128", .title = "27128", .size = 16384, .pinout = Pinout::dip28_pgm, .vcc_index = 1, .vpp_index = 2, .tpw = 1000, .add = 1},
    {.name = "128A", .title = "27128A", .size = 16384, .pinout = Pinout::dip28_pgm, .vcc_index = 1, .vpp_index = 0, .tpw = 1000, .add = 1},
    {.name = "256", .title = "27256", .size = 32768, .pinout = Pinout::dip28_27256, .vcc_index = 1, .vpp_index = 0, .tpw = 1000, .add = 1},
    {.name = "512", .title = "27512", .size = 65536, .pinout = Pinout::dip28_27512, .vcc_index = 1, .vpp_index = 0, .tpw = 1000, .add = 1},
    {.name = "101", .title = "27101", .size = 131072, .pinout = Pinout::dip32_pgm, .vcc_index = 1, .vpp_index = 0, .tpw = 1000, .add = 1},
    {.name = "201", .title = "27201", .size = 262144, .pinout = Pinout::dip32_pgm, .vcc_index = 1, .vpp_index = 0, .tpw = 1000, .add = 1},
    {.name = "401", .title = "27401", .size = 524288, .pinout = Pinout::dip32_27401, .vcc_index = 1, .vpp_index = 0, .tpw = 1000, .add = 1},
    {.name = "801", .title = "27801", .size = 1048576, .pinout = Pinout::dip32_27801, .vcc_index = 1, .vpp_index = 0, .tpw = 1000, .add = 1},
}};

// Vcc levels by vcc_index, as the board's supply keys give them.
inline constexpr std::array<const char*, 4> vcc_texts = {"5.0", "6.0", "6.25", "6.5"};
// Vpp texts of the prompt, by vpp_index.
inline constexpr std::array<const char*, 4> vpp_texts = {"12.5", "13", "21", "25"};

constexpr bool catalogue_is_sound() {
  for (const RomType& t : builtin_rom_types) {
    if (t.size < 4096 || t.size > 1048576 || (t.size & (t.size - 1)) != 0) return false;
    if (!has_package_wiring(t.pinout) || t.vcc_index > 3 || t.vpp_index > 3) return false;
    if (t.tpw < tpw_min || t.tpw > tpw_max || t.add < add_min || t.add > add_max) return false;
  }
  return true;
}
static_assert(catalogue_is_sound());

// The catalogue as the program holds it: tpw and add change at run time, for
// one type at a time.
struct RomCatalogue {
  std::array<RomType, rom_type_count> rom_types = builtin_rom_types;
  uint16_t current_rom_type = default_rom_type;

  RomType& current() { return rom_types[current_rom_type]; }
  const RomType& current() const { return rom_types[current_rom_type]; }
  const char* current_vpp_text() const { return vpp_texts[current().vpp_index]; }
};

}  // namespace zek
