// The program: one plain struct of state per subsystem, grouped in one object
// that start-up creates (and every test creates afresh).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "board/board.h"
#include "buffer/store.h"
#include "platform/console/console.h"
#include "platform/console/values.h"
#include "platform/dos/exit.h"
#include "platform/dos/interpreter.h"
#include "rom/catalogue.h"
#include "rom/range.h"
#include "rom/socket.h"
#include "shell/command.h"
#include "shell/command_state.h"
#include "shell/dialogue_report.h"

namespace zek {

inline constexpr size_t file_name_max = 259;

struct ShellState {
  std::string program_path;  // argument 0
  std::string file_name;     // the current data file, CP932, at most 259 bytes
  int32_t load_offset = 0;   // added to file addresses when loading
  uint16_t ems_units = 0;    // 64 KB units of EMS wanted for the buffer
  bool option_errors = false;  // a start-up argument was refused
  bool keep_going = false;     // -k: a script runs on after a failed command
  std::vector<std::string> hints;  // the hint lines the command loop shows after the command's result line
  InterpreterChoice interpreter;  // what the ! command runs
  // The current data range, inclusive.
  uint32_t data_start = 0;
  uint32_t data_end = 0;
  SplitMode split_mode = SplitMode::every_byte;  // of the last ROM range line
  bool range_loaded = false;  // a file's load has set the data range
  // Where the command under way was typed: the line of its key (1 and the
  // line ends read before it), the key and its parameter line as typed.
  uint32_t command_line = 0;
  std::string command_typed;
};

struct Zek {
  explicit Zek(ConsoleDevice& device) : con(device), board_report(con), buffer_report(con), buf(buffer_report, dos) {
    board.report = &board_report;
  }
  Zek(const Zek&) = delete;
  Zek& operator=(const Zek&) = delete;

  Console con;
  DialogueBoardReport board_report;  // the board's start-up lines and timer error, on the console
  // Before exits: the EMS release on the exit list uses them.
  Dos dos;  // the emulated DOS services under the buffer store
  DialogueBufferReport buffer_report;  // the store's failed accesses, on con
  BufferStore buf;
  Board board;  // the board reset on the exit list uses it
  ExitHandlers exits;
  std::span<const MenuCommand> menu;  // the command table: the loop finds its rows here, X and ? their titles
  ShellState shell;
  RomCatalogue rom;
  RomState rom_state;  // max_pulses of the last W
  MemoryState memory;
  TestModeState test_mode;  // the test mode's address and data, kept between visits
};

}  // namespace zek
