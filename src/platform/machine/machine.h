// What the board code needs of the host PC: physical memory by real-mode
// address (the BIOS data area, the PC-9801 ROM), I/O ports, and interrupts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zek {

class Machine {
 public:
  virtual ~Machine() = default;
  virtual uint8_t peek(uint16_t segment, uint16_t offset) = 0;
  virtual uint8_t in(uint16_t port) = 0;
  virtual void out(uint16_t port, uint8_t value) = 0;
  virtual void disable_interrupts() = 0;
  virtual void enable_interrupts() = 0;
  // The program now waits at its command prompt for a key, with the socket
  // meant to be off. A real PC has nothing to do; the simulated bench checks
  // the socket.
  virtual void command_wait() {}
  // A real machine's notes for the usage text, in English: what the system
  // knows of the ports the board can hang on. The simulated PC has none.
  virtual std::vector<std::string> port_notes() { return {}; }
  // Start-up could not choose a port and ends the program: a real machine
  // adds, in English, what the system shows about the failure it saw and
  // what to do. Failures of the machine's own calls carry their own
  // (MachineFailure).
  virtual std::vector<std::string> start_failure_advice() { return {}; }
  // What the machine noticed as the program read its memory (the host's
  // detection), in English, since last taken: for start-up to show.
  virtual std::vector<std::string> take_notes() { return {}; }
  // True when the board's time is the wall clock's (a real bench, or a
  // simulation in real time), so that what a long command has left can be
  // told from how long it has taken.
  virtual bool real_time() const { return true; }
};

}  // namespace zek
