#include "shell/commands/test_mode_commands.h"

#include <cstring>
#include <optional>

#include "board/protocol.h"
#include "board/test_mode.h"
#include "platform/console/console.h"
#include "platform/console/end_signal.h"
#include "platform/console/text.h"
#include "platform/lang/language.h"
#include "platform/console/values.h"
#include "shell/dialogue_report.h"

namespace zek {

namespace {

constexpr uint16_t key_cr = 0x0D;
constexpr uint16_t key_esc = 0x1B;

constexpr int16_t timer_pass_limit = 9999;  // the T counter shows four digits
constexpr uint16_t help_cell = 13;          // a label padded to 13 columns, after key and colon

// The key code as one character: both bytes of a double-byte one, as the
// line editor echoes them.
void echo_key(Console& con, uint16_t key) {
  unsigned high = key >> 8;
  if (is_lead_byte(high)) put_char(con, static_cast<uint16_t>(high));
  put_char(con, key);
}

// Asked after every pass of the I, T and U loops: a key waits to end the
// loop, also the next key of a script. At the end of the input no key can
// come; the read that follows then ends the program by its usual path.
bool loop_key_waiting(Console& con) { return key_waiting(con); }

// The parameter line of A, D and P, and its first value if one was typed.
struct ValueLine {
  ArgsStatus status;
  std::optional<uint32_t> first;  // as an unsigned 32-bit number, so a negative one is huge
};

ValueLine read_value_line(Console& con) {
  ArgValues a;
  ValueLine line{.status = prompt_values(con, a), .first = std::nullopt};
  if (line.status == ArgsStatus::given && (a.arg_mask & 1) != 0) line.first = static_cast<uint32_t>(a.arg_values[0]);
  return line;
}

template <uint16_t index>
CommandResult select_vcc(TestContext& t, const CommandInput&) {
  board_select_vcc(t.board, index);
  put_text(t.con, "\n");
  return CommandResult::none;
}

template <uint16_t index>
CommandResult select_vpp(TestContext& t, const CommandInput&) {
  board_select_vpp(t.board, index);
  put_text(t.con, "\n");
  return CommandResult::none;
}

template <void (*switch_off)(Board&)>
CommandResult supply_off(TestContext& t, const CommandInput&) {
  switch_off(t.board);
  put_text(t.con, "\n");
  return CommandResult::none;
}

// A: the address counter to a typed address.
CommandResult address_output(TestContext& t, const CommandInput&) {
  print_fmt(t.con, " (%06lX)", static_cast<unsigned long>(t.state.test_address));
  ValueLine line = read_value_line(t.con);
  if (line.status == ArgsStatus::cancel) return CommandResult::none;
  if (line.status == ArgsStatus::malformed) return CommandResult::bad;
  if (line.first) {
    if (*line.first > test_address_limit) return CommandResult::bad;
    t.state.test_address = *line.first;
  }
  // Without a value the remembered address is set again.
  board_set_address(t.board, t.state.test_address);
  return CommandResult::none;
}

// D: a typed byte into the latch and onto the socket.
CommandResult data_output(TestContext& t, const CommandInput&) {
  print_fmt(t.con, " (%02X)", t.state.test_data);
  ValueLine line = read_value_line(t.con);
  if (line.status == ArgsStatus::cancel) return CommandResult::none;
  if (line.status == ArgsStatus::malformed) return CommandResult::bad;
  if (line.first) {
    if (*line.first > test_data_limit) return CommandResult::bad;
    t.state.test_data = static_cast<uint16_t>(*line.first);
  }
  test_data_output(t.board, static_cast<uint8_t>(t.state.test_data));
  return CommandResult::none;
}

// I: the socket's data lines, shown at every change.
CommandResult data_input(TestContext& t, const CommandInput&) {
  put_text(t.con, "\n");
  uint16_t shown = board_read_data(t.board);
  print_fmt(t.con, "%02X\n", shown);
  // One line per change of the input, each value from a fresh read.
  while (!loop_key_waiting(t.con)) {
    if (board_read_data(t.board) != shown) {
      shown = board_read_data(t.board);
      print_fmt(t.con, "%02X\n", shown);
    }
  }
  read_key(t.con);  // the key that ended the loop does nothing else
  return CommandResult::none;
}

// T: the timer run for a typed time, over and over.
CommandResult timer(TestContext& t, const CommandInput&) {
  put_text(t.con, sj(tr(" (μs)")));
  EditedLine typed = input_line(t.con);
  if (typed.end == LineEnd::refused) return CommandResult::bad;
  if (!typed.entered_text()) return CommandResult::none;
  // Any number is taken, kept modulo 2^32 as a signed 32-bit number.
  const auto us = static_cast<int32_t>(*read_decimal(t.con.line_buffer, DecimalGrammar::lenient, DecimalOverflow::wrap));
  int16_t pass = 0;
  do {
    print_fmt(t.con, "\r%4d", pass);
    // The first run given up ends the loop, the board switched off.
    if (test_timer_pass(t.board, us) != TimerWait::ran) {
      leave_if_signalled();
      show_board_lost(t.con);
      return CommandResult::ng;
    }
    pass = pass == timer_pass_limit ? int16_t{0} : static_cast<int16_t>(pass + 1);
  } while (!loop_key_waiting(t.con));
  read_key(t.con);
  put_text(t.con, "\n");
  return CommandResult::none;
}

// P: any command byte.
CommandResult port_control(TestContext& t, const CommandInput&) {
  put_text(t.con, sj(tr(" (80～FF x0:off,x1:on)")));
  ValueLine line = read_value_line(t.con);
  if (line.status == ArgsStatus::cancel) return CommandResult::none;
  if (line.status == ArgsStatus::malformed) return CommandResult::bad;
  // Any byte goes out as a command, also one below 0x80.
  if (line.first) board_command(t.board, static_cast<uint16_t>(*line.first & 0xFF));
  return CommandResult::none;
}

// U: the address counter advanced over and over.
CommandResult address_up(TestContext& t, const CommandInput&) {
  put_text(t.con, "\n");
  // The counter on the board is not cleared: the number shown counts the
  // advances since the key was pressed.
  uint32_t count = 0;
  do {
    print_fmt(t.con, "\r%06lX", static_cast<unsigned long>(count));
    board_next_address(t.board);
    count = count == test_address_limit ? 0 : count + 1;
  } while (!loop_key_waiting(t.con));
  read_key(t.con);
  put_text(t.con, "\n");
  return CommandResult::none;
}

// R: the whole board reset, after a confirmation.
CommandResult all_reset(TestContext& t, const CommandInput&) {
  // Enter confirms, whatever was typed; ESC cancels.
  EditedLine typed = input_line(t.con);
  if (typed.end == LineEnd::refused) return CommandResult::bad;
  if (typed.end == LineEnd::cancelled) return CommandResult::none;
  board_reset_all(t.board);
  put_text(t.con, "ALL RESET\n");
  return CommandResult::none;
}

// Searched and listed in this order. The text is the key, then the label
// shown after it (UTF-8; sj() gives the console's bytes).
constexpr std::array test_rows = {
    TestCommand{.key = '1', .text = "1Vcc 5.0v", .handler = select_vcc<0>},
    TestCommand{.key = '2', .text = "2Vcc 6.0v", .handler = select_vcc<1>},
    TestCommand{.key = '3', .text = "3Vcc 6.25v", .handler = select_vcc<2>},
    TestCommand{.key = '4', .text = "4Vcc 6.5v", .handler = select_vcc<3>},
    TestCommand{.key = '5', .text = "5Vcc off", .handler = supply_off<test_vcc_off>},
    TestCommand{.key = '6', .text = "6Vpp 12.5v", .handler = select_vpp<0>, .new_line = true},
    TestCommand{.key = '7', .text = "7Vpp 13v", .handler = select_vpp<1>},
    TestCommand{.key = '8', .text = "8Vpp 21v", .handler = select_vpp<2>},
    TestCommand{.key = '9', .text = "9Vpp 25v", .handler = select_vpp<3>},
    TestCommand{.key = '0', .text = "0Vpp off", .handler = supply_off<test_vpp_off>},
    TestCommand{.key = 'A', .text = N_("Aｱﾄﾞﾚｽ出力"), .handler = address_output, .new_line = true},
    TestCommand{.key = 'D', .text = N_("Dﾃﾞｰﾀ出力"), .handler = data_output},
    TestCommand{.key = 'I', .text = N_("Iﾃﾞｰﾀ入力"), .handler = data_input},
    TestCommand{.key = 'T', .text = N_("Tﾀｲﾏｰﾃｽﾄ"), .handler = timer},
    TestCommand{.key = 'P', .text = N_("Pﾎﾟｰﾄ制御"), .handler = port_control},
    TestCommand{.key = 'U', .text = N_("Uｱﾄﾞﾚｽｶｳﾝﾀup"), .handler = address_up, .new_line = true},
    TestCommand{.key = 'R', .text = N_("R全ﾘｾｯﾄ"), .handler = all_reset},
};
static_assert(keys_consistent<TestCommand>(test_rows), "every test key drives one entry");

}  // namespace

void show_test_help(Console& con) {
  put_text(con, sj(tr("\n--- ﾃｽﾄﾓｰﾄﾞ ---\n")));
  uint16_t column = 0;
  for (const TestCommand& entry : test_rows) {
    if (entry.new_line) {
      put_text(con, "\n");
      column = 0;
    }
    const char* text = sj(tr(entry.text));
    put_char(con, static_cast<unsigned char>(entry.key));
    put_char(con, ':');
    put_text(con, text + 1);
    // Columns are CP932 bytes: a half-width katakana is one, a kanji two.
    column = static_cast<uint16_t>(column + std::strlen(text + 1));
    do {
      put_char(con, ' ');
      ++column;
    } while (column % help_cell != 0);
  }
  put_text(con, sj(tr("\nESC:終了       ?:ﾍﾙﾌﾟ\n")));
}

CommandResult hardware_test_mode(Board& b, Console& con, TestModeState& state) {
  TestContext t{.board = b, .con = con, .state = state};
  bool board_lost = false;
  show_test_help(con);
  for (;;) {
    CommandResult result = CommandResult::none;
    put_text(con, "* test mode=");
    uint16_t key = read_key(con);
    if (key >= 'a' && key <= 'z') key = static_cast<uint16_t>(key - 'a' + 'A');
    if (const TestCommand* entry = find_row<TestCommand>(test_rows, key)) {
      put_char(con, key);
      put_char(con, ':');
      put_text(con, sj(tr(entry->text)) + 1);
      // Each key starts on a board taken to answer.
      board_expect_answer(b);
      result = entry->handler(t, CommandInput{});
      board_lost = board_lost || result == CommandResult::ng;
    } else if (key == '?') {
      show_test_help(con);
    } else if (key == key_esc) {
      board_reset_all(b);
      put_text(con, "\n");
      return board_lost ? CommandResult::ng : CommandResult::none;
    } else if (key == key_cr) {
      put_text(con, "\n");
    } else {
      echo_key(con, key);
      result = CommandResult::bad;
    }
    if (result == CommandResult::bad) put_text(con, "\a ---Err.\n");
  }
}

CommandResult hardware_test(TestContext& t, const CommandInput&) {
  // A stay in which the board stopped answering ends as a failed command.
  return hardware_test_mode(t.board, t.con, t.state);
}

}  // namespace zek
