// The standard parallel port (SPP) as its three registers show it: which
// line of the 25-pin connector each register bit is, and which of them the
// port's hardware inverts between the register and the pin. This one table
// is the only place the stand-in knows the inversions.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zek::standin {

enum class PortRegister : uint8_t { data, status, control };  // base + 0, 1, 2

struct PortLine {
  std::string_view name;
  PortRegister reg;
  uint8_t bit;
  uint8_t pin;    // of the 25-pin connector
  bool inverted;  // the register bit is 1 while the pin is low
};

inline constexpr std::array<PortLine, 17> port_lines = {{
    {.name = "D0", .reg = PortRegister::data, .bit = 0, .pin = 2, .inverted = false},
    {.name = "D1", .reg = PortRegister::data, .bit = 1, .pin = 3, .inverted = false},
    {.name = "D2", .reg = PortRegister::data, .bit = 2, .pin = 4, .inverted = false},
    {.name = "D3", .reg = PortRegister::data, .bit = 3, .pin = 5, .inverted = false},
    {.name = "D4", .reg = PortRegister::data, .bit = 4, .pin = 6, .inverted = false},
    {.name = "D5", .reg = PortRegister::data, .bit = 5, .pin = 7, .inverted = false},
    {.name = "D6", .reg = PortRegister::data, .bit = 6, .pin = 8, .inverted = false},
    {.name = "D7", .reg = PortRegister::data, .bit = 7, .pin = 9, .inverted = false},
    {.name = "ERROR", .reg = PortRegister::status, .bit = 3, .pin = 15, .inverted = false},
    {.name = "SELECT", .reg = PortRegister::status, .bit = 4, .pin = 13, .inverted = false},
    {.name = "PAPER OUT", .reg = PortRegister::status, .bit = 5, .pin = 12, .inverted = false},
    {.name = "ACK", .reg = PortRegister::status, .bit = 6, .pin = 10, .inverted = false},
    {.name = "BUSY", .reg = PortRegister::status, .bit = 7, .pin = 11, .inverted = true},
    {.name = "STROBE", .reg = PortRegister::control, .bit = 0, .pin = 1, .inverted = true},
    {.name = "AUTOFD", .reg = PortRegister::control, .bit = 1, .pin = 14, .inverted = true},
    {.name = "INIT", .reg = PortRegister::control, .bit = 2, .pin = 16, .inverted = false},
    {.name = "SELECT IN", .reg = PortRegister::control, .bit = 3, .pin = 17, .inverted = true},
}};

// Status bits 0 to 2 are no line; a standard port reads them as 1.
inline constexpr uint8_t status_unused_bits = 0x07;
// Control bit 5 turns the data lines around (the port stops driving them).
inline constexpr uint8_t control_reverse = 0x20;

// The level of every pin of the connector: bit n is pin n, set while high.
using PinLevels = uint32_t;
constexpr PinLevels pin(uint8_t number) { return PinLevels{1} << number; }
constexpr bool high(PinLevels pins, uint8_t number) { return (pins & pin(number)) != 0; }

constexpr const PortLine& line_at(uint8_t pin_number) {
  for (const PortLine& line : port_lines)
    if (line.pin == pin_number) return line;
  return port_lines[0];  // not reached for a pin of the table
}

constexpr const PortLine& line_named(std::string_view name) {
  for (const PortLine& line : port_lines)
    if (line.name == name) return line;
  return port_lines[0];  // not reached for a name of the table
}

// The pins of a register's lines.
constexpr PinLevels register_pins(PortRegister reg) {
  PinLevels pins = 0;
  for (const PortLine& line : port_lines)
    if (line.reg == reg) pins |= pin(line.pin);
  return pins;
}

// The levels the port drives on a register's pins for a value written to it.
constexpr PinLevels driven_pins(PortRegister reg, uint8_t value) {
  PinLevels pins = 0;
  for (const PortLine& line : port_lines)
    if (line.reg == reg && (((value >> line.bit) & 1) != 0) != line.inverted) pins |= pin(line.pin);
  return pins;
}

// The status register as the port reads it from the levels of its input pins.
constexpr uint8_t read_status_register(PinLevels pins) {
  uint8_t value = status_unused_bits;
  for (const PortLine& line : port_lines)
    if (line.reg == PortRegister::status && high(pins, line.pin) != line.inverted)
      value = static_cast<uint8_t>(value | 1u << line.bit);
  return value;
}

// The pin of each data line, D0 first.
inline constexpr std::array<uint8_t, 8> data_line_pins = [] {
  std::array<uint8_t, 8> pins{};
  for (const PortLine& line : port_lines)
    if (line.reg == PortRegister::data) pins[line.bit] = line.pin;
  return pins;
}();

// The byte on the data lines, a high level a 1.
constexpr uint8_t data_lines_byte(PinLevels pins) {
  unsigned value = 0;
  for (unsigned bit = 0; bit < 8; ++bit) value |= unsigned{high(pins, data_line_pins[bit])} << bit;
  return static_cast<uint8_t>(value);
}

// driven_pins() for every value of a register, worked out once.
template <PortRegister reg>
inline constexpr std::array<PinLevels, 256> driven_pins_table = [] {
  std::array<PinLevels, 256> table{};
  for (unsigned v = 0; v < 256; ++v) table[v] = driven_pins(reg, static_cast<uint8_t>(v));
  return table;
}();

}  // namespace zek::standin
