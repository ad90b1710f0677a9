// An ending signal at the moments the console's wait for a key is most
// exposed to it, on a real terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

#include "platform/console/console.h"
#include "platform/console/terminal.h"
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

}  // namespace
}  // namespace zek
