// The dialogue's rendering of what the layers below report: a ROM loop's
// progress, mismatch and not-blank lines and its end, the board's start-up
// lines and errors, a machine's failure, the buffer's failed accesses and
// bring-up, a load's and a save's lines. The bytes are the console's own.
// And the file layer's error lines kept for a front end that shows them its
// own way.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "board/board_report.h"
#include "buffer/store.h"
#include "files/files.h"
#include "rom/rom_report.h"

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
  // Before text that follows the address on its line: the address rewritten,
  // blanks over the share and time, the address again, so that the line
  // reads as it does without them.
  void wipe();

  Console& con_;
  bool timed_;
  uint32_t address_ = 0;  // the last address shown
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

// The store's failed accesses on the console: "\nErr:Out of memory.\n",
// also in the middle of a line another command is writing.
class DialogueBufferReport final : public BufferReport {
 public:
  explicit DialogueBufferReport(Console& con) : con_(con) {}
  void out_of_memory(uint32_t address, BufferFault fault) override;

 private:
  Console& con_;
};

// A load's or a save's lines on the console: "Read : ...", the range line,
// "Save : ...", and the "Err:" line with the system's reason after it.
class DialogueFileReport final : public FileReport {
 public:
  explicit DialogueFileReport(Console& con) : con_(con) {}
  void reading(const std::string& name, FileFormat format) override;
  void loaded(uint32_t first, uint32_t last, uint32_t count) override;
  void saving(const std::string& name, FileFormat format, uint32_t first, uint32_t last) override;
  void failed_at(FileError error, uint32_t address) override;
  void failed(FileError error, const char* why) override;

 private:
  Console& con_;
};

// "Err:No data. (000020)", or "Err:No file." without an address: a file
// error's line as the dialogue shows it, without its line feed.
std::string file_error_line(FileError error, std::optional<uint32_t> address);

// A load's or a save's "Err:" lines alone, each with its line feed, as the
// dialogue shows them; the other events and the reasons leave nothing.
class FileErrorLines final : public FileReport {
 public:
  void reading(const std::string&, FileFormat) override {}
  void loaded(uint32_t, uint32_t, uint32_t) override {}
  void saving(const std::string&, FileFormat, uint32_t, uint32_t) override {}
  void failed_at(FileError error, uint32_t address) override { lines_ += file_error_line(error, address) + "\n"; }
  void failed(FileError error, const char*) override { lines_ += file_error_line(error, std::nullopt) + "\n"; }
  // The lines so far; then none.
  std::string take() { return std::exchange(lines_, {}); }

 private:
  std::string lines_;
};

// The line of a bring-up that found no conventional block (UTF-8, in the
// language in force); empty for one that found it.
const char* main_outcome_text(MainOutcome outcome);
// The line of a start-up whose EMS was asked for and is not there.
const char* ems_unavailable_text();
// "  Memory size : main:...k EMS:...k total:...k  (0-...-...)"
void show_memory_size(Console& con, const BufferStore& b);

}  // namespace zek
