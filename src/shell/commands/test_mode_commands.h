// *: the hardware test mode, a prompt of its own at which each key drives
// one board function by hand, for testing and adjusting the board: the four
// Vcc and four Vpp levels and switching them off, the address counter, the
// data latch and data output, the data input, the timer and any raw command
// byte. ESC resets the board and leaves the mode.
#pragma once

#include <array>
#include <cstdint>

#include "shell/command.h"
#include "shell/command_state.h"

namespace zek {

struct Board;
struct Console;

// What a key's handler works on.
struct TestContext {
  Board& board;
  Console& con;
  TestModeState& state;
};

// A row of the test mode's table. Its handler is called after its key and
// label have been written; it reads its own parameters and ends with none
// (done), bad (refused: the prompt then shows the error line) or ng (a wait
// on the board was given up).
using TestCommand = CommandRow<TestContext>;

// The listing: a title line, then every entry as "key:label" in a cell of
// 15 columns, four lines of them, then the line of the ESC and ? keys.
void show_test_help(Console& con);

// Runs the mode until ESC, which resets the board; ends with ng when a wait
// on the board was given up during the stay, none otherwise.
CommandResult hardware_test_mode(Board& b, Console& con, TestModeState& state);

// The main prompt's *: the mode on the program's board and console, with the
// values it keeps between visits.
CommandResult hardware_test(TestContext& t, const CommandInput& input);

}  // namespace zek
