#include "shell/oneshot/progress.h"

#include <cstdio>

#include "platform/console/end_signal.h"
#include "platform/console/text.h"
#include "platform/lang/language.h"
#include "shell/dialogue_report.h"

namespace zek {

void ProgressBar::finish() {
  if (!shown_ || width_ == 0) return;
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(width_), "");
  width_ = 0;
}

void ProgressBar::show(uint32_t address) {
  reached_ = address;
  if (!shown_) return;
  using namespace std::chrono;
  const double total = double(last_ - first_) + 1.0;
  const double done = address >= first_ ? double(address - first_ + 1) / total : 0.0;
  const double taken = duration<double>(steady_clock::now() - started_).count();
  const unsigned long left = seconds_left(taken, done);
  char bar[31];
  const int filled = static_cast<int>(done * 30.0);
  for (int i = 0; i < 30; ++i) bar[i] = i < filled ? '#' : '.';
  bar[30] = '\0';
  int n = std::fprintf(stderr, "\r%-7s %3u%% [%s] %lu/%lu bytes %lu:%02lu left ", label_,
                       static_cast<unsigned>(done * 100.0), bar, static_cast<unsigned long>(done * total),
                       static_cast<unsigned long>(total), left / 60, left % 60);
  if (n > 0) width_ = static_cast<size_t>(n);
}

void OneShotReport::board_lost() { error(tr("Err:ﾎﾞｰﾄﾞが応答しません｡\n")); }

bool OneShotReport::stop_wanted() {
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
  std::string line = sj(text);
  while (!line.empty() && line.front() == '\n') line.erase(0, 1);
  while (!line.empty() && line.back() == '\n') line.pop_back();
  errors_.push_back(line);
}

}  // namespace zek
