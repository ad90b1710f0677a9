// The dialogue's rendering of what the layers below report: a ROM loop's
// progress, mismatch and not-blank lines and its end, the board's start-up
// lines and errors, a machine's failure. The bytes are the console's own.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "board/report.h"
#include "rom/report.h"

namespace zek {

struct Console;
struct MachineFailure;

// The seconds a loop has left, from the seconds it has taken for the share
// done (0 to 1); 0 before anything is done.
inline unsigned long seconds_left(double taken, double done) {
  return done > 0 ? static_cast<unsigned long>(taken / done * (1.0 - done) + 0.5) : 0ul;
}

// A ROM loop on the console: the progress line rewritten with each address
// after a carriage return, a line of its own for each failing byte, and the
// end's text for the command loop's message to follow. When timed (hints on,
// and the bench in real time), each address shown is followed by the share
// done and the time left; the end rewrites the line without them. A key
// stops the loop; it is taken and dropped.
class DialogueRomReport final : public RomReport {
 public:
  DialogueRomReport(Console& con, bool timed) : con_(con), timed_(timed) {}

  void loop_started(uint32_t first, uint32_t last) override;
  void progress(uint32_t address) override;
  void progress_end(uint32_t address) override;
  void mismatch(uint32_t address, uint8_t wanted, uint8_t read) override;
  void not_blank(uint32_t rom_address, uint8_t byte) override;
  void needs_erase() override;
  void written(int16_t max_pulses) override;
  void board_lost() override;
  bool stop_wanted() override;
  void signal_point() override;

 private:
  // Before a line of its own: the share and time shown are wiped, so that
  // the shorter line does not leave them standing.
  void clear();

  Console& con_;
  bool timed_;
  uint32_t first_ = 0;
  uint32_t last_ = 0;
  std::chrono::steady_clock::time_point start_;
  size_t shown_ = 0;      // the widest share-and-time text shown
  bool on_line_ = false;  // the progress line holds one now
};

// The board's start-up lines and its timer's error line on the console.
class DialogueBoardReport final : public BoardReport {
 public:
  explicit DialogueBoardReport(Console& con) : con_(con) {}

  void port_refused(PortRefusal why) override;
  void port_chosen(const Board& b) override;
  void checked(int16_t loops, bool answered) override;
  void timer_given_up() override;

 private:
  Console& con_;
};

// The host and the port the board hangs on.
void show_port_line(Console& con, const Board& b);
// Why no port could be chosen, in the language in force (UTF-8).
const char* port_refusal_text(PortRefusal why);
// The error line of a command that the board stopped answering.
void show_board_lost(Console& con);
// The error line of a ROM command refused because no board answered the
// start-up check.
void show_not_connected(Console& con);
// A machine's failure: its error line and what the system shows.
void show_machine_failure(Console& con, const MachineFailure& failure);

}  // namespace zek
