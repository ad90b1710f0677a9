// What a ROM command's loop tells its caller as it runs: the addresses its
// progress passes, the bytes that differ or are not blank, how a write
// ended, and the board lost on the way. The loop asks it, once an address,
// whether to stop, and after a pulse gives it the moment to end the program
// on a signal. The caller renders all of it: the dialogue as its progress
// and mismatch lines, the one-shot commands as their bar and report. The
// ROM layer itself shows nothing and never ends the program.
#pragma once

#include <cstdint>

namespace zek {

class RomReport {
 public:
  // A loop over first..last starts: nothing has been shown of it yet.
  virtual void loop_started(uint32_t first, uint32_t last) = 0;
  // An address the progress passes: the first, then one of every 32 ROM
  // bytes for a write and one of every 4096 for a read.
  virtual void progress(uint32_t address) = 0;
  // The last address the loop reached, at its end (a whole range, or the
  // byte where a write stopped).
  virtual void progress_end(uint32_t address) = 0;
  // A buffer byte that differs from the ROM's, at its buffer address.
  virtual void mismatch(uint32_t address, uint8_t wanted, uint8_t read) = 0;
  // A ROM byte that is not erased, at its ROM address.
  virtual void not_blank(uint32_t rom_address, uint8_t byte) = 0;
  // A write stopped at a byte that needs an erase (after progress_end).
  virtual void needs_erase() = 0;
  // A write's whole range programmed: the most pulses a byte needed (after
  // progress_end).
  virtual void written(int16_t max_pulses) = 0;
  // The board stopped answering: the loop ended there, the power-off sent.
  virtual void board_lost() = 0;
  // Asked once an address: true ends the loop as stopped.
  virtual bool stop_wanted() = 0;
  // After a pulse, and after a power-up cut short: a terminating signal may
  // end the program here (the socket is powered off as it unwinds).
  virtual void signal_point() = 0;

 protected:
  ~RomReport() = default;
};

}  // namespace zek
