// The EPROM in the board's socket as fixed sequences of board commands:
// powering it for reading or programming, powering it off, reading a byte,
// one programming pulse, the read-back under the programming voltages, and
// the program-and-verify algorithm for one byte. Each sequence depends on
// the type's socket wiring class; nothing here touches the buffer or the
// console.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "board/board.h"
#include "board/protocol.h"
#include "rom/catalogue.h"

namespace zek {

// The board's control lines that serve the socket; line n is switched off
// by command 0x80 + 2n and on by 0x81 + 2n.
enum class SocketLine : uint8_t {
  supply_24pin = 2,     // Vcc to a 24-pin device
  supply_28pin = 3,     // Vcc to a 28-pin device
  supply_32pin = 4,     // Vcc to a 32-pin device
  vpp_pin_28pin = 5,    // the own Vpp pin of a 28-pin device
  vpp_pin_32pin = 6,    // the own Vpp pin of a 32-pin device
  oe_vpp = 7,           // the shared output-enable/Vpp pin: on high (or Vpp), off outputs enabled
  data_output = 8,      // the data latch drives the socket's data pins
  output_enable = 9,    // output enable of a device with its own Vpp pin: off enabled
  chip_enable = 10,     // off enabled
  pulse_ce = 11,        // programming pulse on the chip-enable pin
  pgm_hold_28pin = 12,  // program pin of the 2764 and 27128 held inactive
  pulse_pgm_28pin = 13,
  pgm_hold_32pin = 14,  // program pin of the 27101 and 27201 held inactive
  pulse_pgm_32pin = 15,
};
constexpr uint8_t line_on(SocketLine line) { return static_cast<uint8_t>(0x81 + 2 * static_cast<unsigned>(line)); }
constexpr uint8_t line_off(SocketLine line) { return static_cast<uint8_t>(0x80 + 2 * static_cast<unsigned>(line)); }

// A short fixed list of command bytes.
struct CommandList {
  constexpr CommandList(std::initializer_list<uint8_t> list) {
    for (uint8_t byte : list) bytes[count++] = byte;
  }
  constexpr const uint8_t* begin() const { return bytes.data(); }
  constexpr const uint8_t* end() const { return bytes.data() + count; }

  std::array<uint8_t, 5> bytes{};
  size_t count = 0;
};

// How one wiring class is driven.
struct SocketClass {
  CommandList power_read;     // after Vcc at 5 V has settled
  CommandList power_program;  // after Vcc and Vpp at the type's levels have settled
  SocketLine read_enable;     // switched off only while a byte is read
  SocketLine pulse;           // on for the width of a programming pulse
};

inline constexpr uint16_t socket_class_count = 7;

inline constexpr std::array<SocketClass, socket_class_count> socket_classes = {{
    // 2732, 2732A: 24 pins, the output enable carries Vpp, pulse on CE.
    {.power_read = {line_on(SocketLine::supply_24pin), line_on(SocketLine::chip_enable), line_on(SocketLine::oe_vpp)},
     .power_program = {line_on(SocketLine::supply_24pin), line_on(SocketLine::chip_enable), line_on(SocketLine::oe_vpp)},
     .read_enable = SocketLine::oe_vpp,
     .pulse = SocketLine::pulse_ce},
    // 2764, 27128: 28 pins, own Vpp pin, pulse on the program pin; CE stays
    // enabled while programming.
    {.power_read = {line_on(SocketLine::supply_28pin), line_on(SocketLine::chip_enable),
                    line_on(SocketLine::output_enable), line_on(SocketLine::pgm_hold_28pin),
                    line_on(SocketLine::vpp_pin_28pin)},
     .power_program = {line_on(SocketLine::supply_28pin), line_on(SocketLine::output_enable),
                       line_on(SocketLine::pgm_hold_28pin), line_on(SocketLine::vpp_pin_28pin)},
     .read_enable = SocketLine::output_enable,
     .pulse = SocketLine::pulse_pgm_28pin},
    // 27256: 28 pins, own Vpp pin, pulse on CE.
    {.power_read = {line_on(SocketLine::supply_28pin), line_on(SocketLine::chip_enable),
                    line_on(SocketLine::output_enable), line_on(SocketLine::vpp_pin_28pin)},
     .power_program = {line_on(SocketLine::supply_28pin), line_on(SocketLine::chip_enable),
                       line_on(SocketLine::output_enable), line_on(SocketLine::vpp_pin_28pin)},
     .read_enable = SocketLine::output_enable,
     .pulse = SocketLine::pulse_ce},
    // 27512: 28 pins, the output enable carries Vpp, pulse on CE.
    {.power_read = {line_on(SocketLine::supply_28pin), line_on(SocketLine::chip_enable), line_on(SocketLine::oe_vpp)},
     .power_program = {line_on(SocketLine::supply_28pin), line_on(SocketLine::chip_enable), line_on(SocketLine::oe_vpp)},
     .read_enable = SocketLine::oe_vpp,
     .pulse = SocketLine::pulse_ce},
    // 27101, 27201: 32 pins, own Vpp pin, pulse on the program pin; CE stays
    // enabled while programming.
    {.power_read = {line_on(SocketLine::supply_32pin), line_on(SocketLine::chip_enable),
                    line_on(SocketLine::output_enable), line_on(SocketLine::pgm_hold_32pin),
                    line_on(SocketLine::vpp_pin_32pin)},
     .power_program = {line_on(SocketLine::supply_32pin), line_on(SocketLine::output_enable),
                       line_on(SocketLine::pgm_hold_32pin), line_on(SocketLine::vpp_pin_32pin)},
     .read_enable = SocketLine::output_enable,
     .pulse = SocketLine::pulse_pgm_32pin},
    // 27401: 32 pins, own Vpp pin, pulse on CE.
    {.power_read = {line_on(SocketLine::supply_32pin), line_on(SocketLine::chip_enable),
                    line_on(SocketLine::output_enable), line_on(SocketLine::vpp_pin_32pin)},
     .power_program = {line_on(SocketLine::supply_32pin), line_on(SocketLine::chip_enable),
                       line_on(SocketLine::output_enable), line_on(SocketLine::vpp_pin_32pin)},
     .read_enable = SocketLine::output_enable,
     .pulse = SocketLine::pulse_ce},
    // 27801: 32 pins, the output enable carries Vpp, pulse on CE.
    {.power_read = {line_on(SocketLine::supply_32pin), line_on(SocketLine::chip_enable), line_on(SocketLine::oe_vpp)},
     .power_program = {line_on(SocketLine::supply_32pin), line_on(SocketLine::chip_enable), line_on(SocketLine::oe_vpp)},
     .read_enable = SocketLine::oe_vpp,
     .pulse = SocketLine::pulse_ce},
}};

constexpr const SocketClass& socket_class(Pinout pinout) { return socket_classes[static_cast<size_t>(pinout)]; }

// Every power-up ends by raising the line that carries Vpp to the chip, and
// the classes whose Vpp comes through the shared output-enable pin read
// through that pin.
constexpr bool socket_classes_are_sound() {
  for (const SocketClass& c : socket_classes) {
    for (const CommandList* list : {&c.power_read, &c.power_program}) {
      uint8_t last = list->bytes[list->count - 1];
      if (last != line_on(SocketLine::oe_vpp) && last != line_on(SocketLine::vpp_pin_28pin) &&
          last != line_on(SocketLine::vpp_pin_32pin))
        return false;
    }
    bool shared = c.power_read.bytes[c.power_read.count - 1] == line_on(SocketLine::oe_vpp);
    if (shared != (c.read_enable == SocketLine::oe_vpp)) return false;
  }
  return true;
}
static_assert(socket_classes_are_sound());

// The accumulated width of pulses after which a byte that has not read back
// is given up, in microseconds.
inline constexpr uint32_t pulse_budget = 10000;

// What the socket operations keep between commands.
struct RomState {
  int16_t max_pulses = 0;  // the most pulses any byte needed since the last reset to 0
};

// Powering up starts from an unpowered socket and stops at the first wait
// that does not run its time (the board no longer answers, or a signal cut
// it short): false, and the lines past that wait are not raised. Powering
// off leaves every line off and the address counter at 0; its bytes all go
// out whether the board answers or not: false when the board stopped
// answering in one of its waits.
bool rom_power_read(Board& b, const RomType& type);
bool rom_power_program(Board& b, const RomType& type);
bool rom_power_off(Board& b);

// Powered for reading: the byte at the counter's address.
uint8_t rom_read_byte(Board& b, const RomType& type);
// Powered for programming: one pulse of width_us with data on the pins. The
// pulse line goes off again however the wait ends.
TimerWait rom_pulse(Board& b, const RomType& type, uint8_t data, int32_t width_us);
// Powered for programming: the byte at the counter's address as the chip
// gives it under the programming voltages.
uint8_t rom_verify_read(Board& b, const RomType& type);
// Powered for programming: pulses the byte at the counter's address with the
// type's tpw until it reads back or the pulse budget is spent, then gives the
// additional pulse of add times the width spent. Returns the byte last read
// back (success when it equals data) and raises max_pulses to the count of
// tpw pulses given. Stops at a pulse whose wait did not run its time.
struct ProgramResult {
  uint8_t back;    // the byte last read back
  TimerWait wait;  // of the last pulse: ran, or how it ended early
};
ProgramResult rom_program_byte(Board& b, const RomType& type, RomState& state, uint8_t data);

enum class SocketPower : uint8_t { read, program };

// The socket powered for the guard's lifetime: powered up by the
// constructor (which first takes the board to answer again), powered off by
// power_off or else by the destructor, so every way out of a ROM loop leaves
// the socket unpowered, also an exception or a signal's exit unwinding
// through it.
class PoweredSocket {
 public:
  PoweredSocket(Board& b, const RomType& type, SocketPower power);
  // Powers off unless power_off did; never throws, since it also runs while
  // the program's exit unwinds.
  ~PoweredSocket();
  PoweredSocket(const PoweredSocket&) = delete;
  PoweredSocket& operator=(const PoweredSocket&) = delete;

  // True when the power-up ran to its end.
  bool powered() const { return powered_; }
  // Powers the socket off now (once): false when the board stopped
  // answering in the power-off.
  bool power_off();

 private:
  Board& board_;
  bool powered_ = false;
  bool off_ = false;
};

}  // namespace zek
