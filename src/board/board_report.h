// What the board's code tells its caller: how start-up found the host, the
// port and the board, and a wait on the board's timer given up. The caller
// renders it (the dialogue as its start-up lines and error line, the
// one-shot commands as their report); the board's code shows nothing.
#pragma once

#include <cstdint>

namespace zek {

struct Board;

// Why start-up could not choose the port the board hangs on.
enum class PortRefusal : uint8_t {
  unknown_host,  // neither a PC-9801 nor a DOS/V machine
  bad_lpt,       // the LPT number is not 1 to 3
  no_lpt,        // the BIOS knows no port of that number
};

class BoardReport {
 public:
  // Start-up: no port could be chosen; start-up ends there.
  virtual void port_refused(PortRefusal why) = 0;
  // Start-up: the host and the port chosen (b holds them).
  virtual void port_chosen(const Board& b) = 0;
  // Start-up: the check's strobe-to-status lag, and whether a board
  // answered it at all.
  virtual void checked(int16_t loops, bool answered) = 0;
  // A run of the board's timer did not end: the board no longer answers.
  virtual void timer_given_up() = 0;

 protected:
  ~BoardReport() = default;
};

}  // namespace zek
