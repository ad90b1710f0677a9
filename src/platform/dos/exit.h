// The end of the program. Start-up failures, Quit and the end of keyboard
// input all leave through ProgramExit, which unwinds to the program entry;
// there the exit handlers run (socket off, EMS pages returned, terminal
// restored) and the process ends with the code.
#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace zek {

struct ProgramExit {
  int code;
};

[[noreturn]] inline void program_exit(int code) { throw ProgramExit{code}; }

// The run time's list of exit handlers, run last-registered first, once.
class ExitHandlers {
 public:
  void add(std::function<void()> handler) { handlers_.push_back(std::move(handler)); }
  void run() {
    while (!handlers_.empty()) {
      auto handler = std::move(handlers_.back());
      handlers_.pop_back();
      handler();
    }
  }
  ~ExitHandlers() { run(); }

 private:
  std::vector<std::function<void()>> handlers_;
};

}  // namespace zek
