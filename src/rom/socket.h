// The EPROM in the board's socket as fixed sequences of board commands:
// powering it for reading or programming, powering it off, reading a byte,
// one programming pulse, the read-back under the programming voltages, and
// the program-and-verify algorithm for one byte. Each sequence is the one
// of the type's wiring class (rom/package.h); nothing here touches the
// buffer or the console.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "board/protocol.h"
#include "rom/catalogue.h"
#include "rom/package.h"

namespace zek {

// The accumulated width of pulses after which a byte that has not read back
// is given up, in microseconds.
inline constexpr uint32_t pulse_budget = 10000;

// The pulses of the type's width the budget holds, the last one cut short.
constexpr int16_t budget_pulses(const RomType& type) {
  return static_cast<int16_t>((pulse_budget + type.tpw - 1) / type.tpw);
}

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
