// What a one-shot command shows while it runs: the progress bar on standard
// error, and what the board and the ROM loops report, kept for the summary.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "board/board_report.h"
#include "buffer/store.h"
#include "rom/rom_report.h"

namespace zek {

// The progress bar on standard error, when it is a terminal.
class ProgressBar {
 public:
  // Shown when standard error is a terminal.
  ProgressBar() : ProgressBar(isatty(STDERR_FILENO) == 1) {}
  explicit ProgressBar(bool shown) : shown_(shown) {}

  void label(const char* label) { label_ = label; }
  void start(uint32_t first, uint32_t last) {
    reached_ = first;
    first_ = first;
    last_ = last;
    started_ = std::chrono::steady_clock::now();
  }
  // Wipes the bar, for the lines that follow.
  void finish();
  // The bar at an address the loop has reached.
  void show(uint32_t address);
  // The last address the loop reported.
  uint32_t reached() const { return reached_; }

 private:
  bool shown_;
  const char* label_ = "";
  uint32_t first_ = 0;
  uint32_t last_ = 0;
  std::chrono::steady_clock::time_point started_;
  size_t width_ = 0;
  uint32_t reached_ = 0;
};

// What the board and the ROM loops report, for the one-shot report: the
// progress to the bar, the errors kept as lines (CP932) until the summary
// shows them. A poll of it is where an ending signal is acted on.
class OneShotReport final : public RomReport, public BoardReport, public BufferReport {
 public:
  explicit OneShotReport(ProgressBar& bar) : bar_(bar) {}

  void loop_started(uint32_t first, uint32_t last) override { bar_.start(first, last); }
  void progress(uint32_t address) override { bar_.show(address); }
  void progress_end(uint32_t address) override { bar_.show(address); }
  void mismatch(uint32_t, uint8_t, uint8_t) override {}
  void not_blank(uint32_t, uint8_t) override {}
  void needs_erase() override {}
  void written(int16_t) override {}
  void board_lost() override;
  bool stop_wanted() override;
  void signal_point() override;

  void port_refused(PortRefusal why) override;
  void port_chosen(const Board&) override {}
  void checked(int16_t loops, bool answered) override;
  void timer_given_up() override;

  // The buffer's failed access: its line is noted, once a run of failures.
  void out_of_memory(uint32_t address, BufferFault fault) override;

  // The error lines so far, then none.
  std::vector<std::string> take_errors() { return std::exchange(errors_, {}); }
  // A line (CP932) of the program's own that a failure shows before its
  // summary, as the dialogue would have shown it.
  void note(const std::string& line) { notes_ += line + "\n"; }
  // The noted lines so far, each with its line feed; then none.
  std::string take_notes() { return std::exchange(notes_, {}); }
  // Asked with every stop question: true ends the loop there, as a key
  // would in the dialogue.
  std::function<bool()> stop_check;

 private:
  // A line of the dialogue's, without the line breaks around it there.
  void error(const char* text);

  ProgressBar& bar_;
  std::vector<std::string> errors_;
  std::string notes_;
};

}  // namespace zek
