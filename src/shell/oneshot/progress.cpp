/*
 * Draws the progress bar on standard error and turns what the board and the ROM loops report into
 * lines kept for the summary. A loop's start sets the range and the clock, and each progress call
 * redraws the bar from them. Faults pass through error() into a list that the caller empties by
 * taking it.
 */
#include "shell/oneshot/progress.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "platform/console/display.h"
#include "platform/console/end_signal.h"
#include "platform/console/text.h"
#include "platform/lang/language.h"
#include "shell/dialogue_report.h"

namespace zek {

namespace {

// The bar's text on standard error, through the console's output, which an
// ending signal ends when a stalled terminal takes nothing. The characters
// written.
int show_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
int show_text(const char* format, ...) {
  char text[160];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n <= 0) return 0;
  // vsnprintf returns the length the whole text needed, so a cut text counts as the 159 bytes
  // really stored.
  const size_t length = std::min(static_cast<size_t>(n), sizeof text - 1);
  write_output(STDERR_FILENO, text, length);
  return static_cast<int>(length);
}

}  // namespace

void ProgressBar::finish() {
  // A width of 0 means nothing is drawn, so a second call writes nothing.
  if (!shown_ || width_ == 0) return;
  show_text("\r%*s\r", static_cast<int>(width_), "");
  width_ = 0;
}

void ProgressBar::show(uint32_t address) {
  // Set before the test below, so reached() holds even when no bar is shown.
  reached_ = address;
  if (!shown_) return;
  using namespace std::chrono;
  // The 1 is added as a double: a full 32-bit range would wrap to 0 as an integer and be divided
  // by.
  const double total = double(last_ - first_) + 1.0;
  // From 0x100 to 0x1FF, address 0x17F gives 128/256 = 0.5: 15 marks, 50%.
  const double done = address >= first_ ? double(address - first_ + 1) / total : 0.0;
  const double taken = duration<double>(steady_clock::now() - started_).count();
  const unsigned long left = seconds_left(taken, done);
  char bar[31];
  const int filled = static_cast<int>(done * 30.0);
  for (int i = 0; i < 30; ++i) bar[i] = i < filled ? '#' : '.';
  bar[30] = '\0';
  int n = show_text("\r%-7s %3u%% [%s] %lu/%lu bytes %lu:%02lu left ", label_, static_cast<unsigned>(done * 100.0),
                    bar, static_cast<unsigned long>(done * total), static_cast<unsigned long>(total), left / 60,
                    left % 60);
  if (n > 0) width_ = static_cast<size_t>(n);
}

void OneShotReport::board_lost() { error(tr("Err:ﾎﾞｰﾄﾞが応答しません｡\n")); }

bool OneShotReport::stop_wanted() {
  // Comes first, so a pending signal is acted on even with no stop_check set.
  leave_if_signalled();
  return stop_check && stop_check();
}

void OneShotReport::signal_point() { leave_if_signalled(); }

void OneShotReport::port_refused(PortRefusal why) { error(port_refusal_text(why)); }

void OneShotReport::checked(int16_t, bool answered) {
  if (!answered) error(tr("Err:回路がつながっていません｡"));
}

void OneShotReport::timer_given_up() { error(tr("\nErr:ﾎﾞｰﾄﾞのﾀｲﾏｰが終わりません｡\n")); }

void OneShotReport::out_of_memory(uint32_t, BufferFault) { note("Err:Out of memory."); }

void OneShotReport::error(const char* text) {
  // Only line feeds at the two ends go; those inside the text stay.
  std::string line = sj(text);
  while (!line.empty() && line.front() == '\n') line.erase(0, 1);
  while (!line.empty() && line.back() == '\n') line.pop_back();
  errors_.push_back(line);
}

}  // namespace zek
