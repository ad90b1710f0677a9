// An ending signal at the moments the console's wait for a key is most
// exposed to it, on a real terminal; and a second one after it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

#include "platform/console/console.h"
#include "platform/console/end_signal.h"
#include "platform/console/terminal.h"
#include "platform/console/terminal_signals.h"
#include "platform/program_ending.h"
#include "platform/typed_terminal.h"

namespace zek {
namespace test {
extern std::atomic<int> signal_at_next_read;
}
namespace {

// The handler puts the terminal back into line mode and throws away what was
// typed; a read begun after that would wait for a whole line.
TEST(TerminalSignals, ASignalAsTheConsoleReadsAPolledKeyEndsTheProgram) {
  EXPECT_EXIT(
      {
        TypedTerminal tty;
        TerminalDevice dev(tty.in(), tty.out(), ConsoleEncoding::utf8);
        Console con(dev);
        tty.type("x");
        test::signal_at_next_read = SIGTERM;
        alarm(5);  // a read left waiting would end here, by SIGALRM
        test::end_as_the_program([&] { read_key(con); });
      },
      ::testing::ExitedWithCode(128 + SIGTERM), "");
}

// The program ends with the first signal, through its exit path. A second
// one ends the process at once, with its own code, unless it is held (the
// board has something switched on).
TEST(TerminalSignals, ASecondSignalEndsAtOnceUnlessHeld) {
  const struct {
    bool held;
    int code;
  } cases[] = {{false, 128 + SIGINT}, {true, 128 + SIGTERM}};
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          install_ending_signal_handlers();
          hold_second_end_signal(c.held);
          raise(SIGTERM);
          raise(SIGINT);
          test::end_as_the_program([] { leave_if_signalled(); });
        },
        ::testing::ExitedWithCode(c.code), "")
        << (c.held ? "held" : "not held");
  }
}

}  // namespace
}  // namespace zek
