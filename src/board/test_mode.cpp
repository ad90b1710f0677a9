#include "board/test_mode.h"

#include <cstring>
#include <optional>

#include "board/protocol.h"
#include "platform/console/console.h"
#include "platform/console/end_signal.h"
#include "platform/console/text.h"
#include "platform/console/values.h"

namespace zek {

namespace {

constexpr uint16_t key_cr = 0x0D;
constexpr uint16_t key_esc = 0x1B;

// The switches the test keys turn off and on by themselves.
constexpr uint16_t command_vcc_off = 0x80;
constexpr uint16_t command_vpp_off = 0x82;
constexpr uint16_t command_data_output_on = 0x91;

constexpr uint32_t address_limit = 0xFFFFF;  // the counter's 20 bits: a 1-Mbyte device
constexpr uint16_t data_limit = 0xFF;
constexpr int16_t timer_pass_limit = 9999;   // the T counter shows four digits
constexpr uint16_t help_cell = 13;           // a label padded to 13 columns, after key and colon

constexpr bool keys_distinct() {
  for (size_t i = 0; i < test_table.size(); ++i) {
    for (size_t j = i + 1; j < test_table.size(); ++j) {
      if (test_table[i].text[0] == test_table[j].text[0]) return false;
    }
  }
  return true;
}
static_assert(keys_distinct(), "every test key drives one entry");

// The entry whose key is this key code; a double-byte code matches none.
const TestCommand* find_test_command(uint16_t key) {
  for (const TestCommand& entry : test_table) {
    if (static_cast<unsigned char>(entry.text[0]) == key) return &entry;
  }
  return nullptr;
}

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
bool loop_key_waiting(Console& con) { return key_waiting(con) != 0; }

// The parameter line of A, D and P, and its first value if one was typed.
struct ValueLine {
  int16_t status;                 // a prompt_values result
  std::optional<uint32_t> first;  // as an unsigned 32-bit number, so a negative one is huge
};

ValueLine read_value_line(Console& con) {
  ArgValues a;
  ValueLine line{.status = prompt_values(con, a), .first = std::nullopt};
  if (line.status == args_given && (a.arg_mask & 1) != 0) line.first = static_cast<uint32_t>(a.arg_values[0]);
  return line;
}

// The T value: decimal, after blanks and tabs, with an optional sign, up to
// the first non-digit; no digits read as 0. Kept modulo 2^32 as a signed
// 32-bit number.
int32_t read_decimal(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  uint32_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + static_cast<uint32_t>(*p - '0');
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

int16_t select_vcc(TestContext& t, uint16_t index) {
  board_select_vcc(t.board, index);
  put_text(t.con, "\n");
  return test_done;
}

int16_t select_vpp(TestContext& t, uint16_t index) {
  board_select_vpp(t.board, index);
  put_text(t.con, "\n");
  return test_done;
}

int16_t switch_off(TestContext& t, uint16_t command) {
  board_command(t.board, command);
  put_text(t.con, "\n");
  return test_done;
}

}  // namespace

int16_t test_vcc_5v0(TestContext& t) { return select_vcc(t, 0); }
int16_t test_vcc_6v0(TestContext& t) { return select_vcc(t, 1); }
int16_t test_vcc_6v25(TestContext& t) { return select_vcc(t, 2); }
int16_t test_vcc_6v5(TestContext& t) { return select_vcc(t, 3); }
int16_t test_vcc_off(TestContext& t) { return switch_off(t, command_vcc_off); }
int16_t test_vpp_12v5(TestContext& t) { return select_vpp(t, 0); }
int16_t test_vpp_13v(TestContext& t) { return select_vpp(t, 1); }
int16_t test_vpp_21v(TestContext& t) { return select_vpp(t, 2); }
int16_t test_vpp_25v(TestContext& t) { return select_vpp(t, 3); }
int16_t test_vpp_off(TestContext& t) { return switch_off(t, command_vpp_off); }

int16_t test_address_output(TestContext& t) {
  print_fmt(t.con, " (%06lX)", static_cast<unsigned long>(t.state.test_address));
  ValueLine line = read_value_line(t.con);
  if (line.status == args_cancel) return test_done;
  if (line.status == args_malformed) return test_refused;
  if (line.first) {
    if (*line.first > address_limit) return test_refused;
    t.state.test_address = *line.first;
  }
  // Without a value the remembered address is set again.
  board_set_address(t.board, t.state.test_address);
  return test_done;
}

int16_t test_data_output(TestContext& t) {
  print_fmt(t.con, " (%02X)", t.state.test_data);
  ValueLine line = read_value_line(t.con);
  if (line.status == args_cancel) return test_done;
  if (line.status == args_malformed) return test_refused;
  if (line.first) {
    if (*line.first > data_limit) return test_refused;
    t.state.test_data = static_cast<uint16_t>(*line.first);
  }
  board_write_data(t.board, t.state.test_data);
  board_command(t.board, command_data_output_on);
  return test_done;
}

int16_t test_data_input(TestContext& t) {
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
  return test_done;
}

int16_t test_timer(TestContext& t) {
  put_text(t.con, sj(" (μs)"));
  if (input_line(t.con) <= 0) return test_done;
  int32_t us = read_decimal(t.con.line_buffer);
  int16_t pass = 0;
  t.board.not_answering = false;
  do {
    print_fmt(t.con, "\r%4d", pass);
    if (!board_wait_us(t.board, us)) {
      // The first run given up ends the loop and switches the board off:
      // whatever the keys switched on does not stay on a board that no
      // longer answers. A signal's cut ends the program here.
      leave_if_signalled();
      board_report_not_answering(t.board);
      board_switch_off(t.board);
      return test_done;
    }
    pass = pass == timer_pass_limit ? int16_t{0} : static_cast<int16_t>(pass + 1);
  } while (!loop_key_waiting(t.con));
  read_key(t.con);
  put_text(t.con, "\n");
  return test_done;
}

int16_t test_port_control(TestContext& t) {
  put_text(t.con, sj(" (80～FF x0:off,x1:on)"));
  ValueLine line = read_value_line(t.con);
  if (line.status == args_cancel) return test_done;
  if (line.status == args_malformed) return test_refused;
  // Any byte goes out as a command, also one below 0x80.
  if (line.first) board_command(t.board, static_cast<uint16_t>(*line.first & 0xFF));
  return test_done;
}

int16_t test_address_up(TestContext& t) {
  put_text(t.con, "\n");
  // The counter on the board is not cleared: the number shown counts the
  // advances since the key was pressed.
  uint32_t count = 0;
  do {
    print_fmt(t.con, "\r%06lX", static_cast<unsigned long>(count));
    board_next_address(t.board);
    count = count == address_limit ? 0 : count + 1;
  } while (!loop_key_waiting(t.con));
  read_key(t.con);
  put_text(t.con, "\n");
  return test_done;
}

int16_t test_all_reset(TestContext& t) {
  // Enter confirms, whatever was typed; ESC cancels.
  if (input_line(t.con) < 0) return test_done;
  board_reset_all(t.board);
  put_text(t.con, "ALL RESET\n");
  return test_done;
}

void show_test_help(Console& con) {
  put_text(con, sj("\n--- ﾃｽﾄﾓｰﾄﾞ ---\n"));
  uint16_t column = 0;
  for (const TestCommand& entry : test_table) {
    if (entry.flag != 0) {
      put_text(con, "\n");
      column = 0;
    }
    const char* text = sj(entry.text);
    put_char(con, static_cast<unsigned char>(text[0]));
    put_char(con, ':');
    put_text(con, text + 1);
    // Columns are CP932 bytes: a half-width katakana is one, a kanji two.
    column = static_cast<uint16_t>(column + std::strlen(text + 1));
    do {
      put_char(con, ' ');
      ++column;
    } while (column % help_cell != 0);
  }
  put_text(con, sj("\nESC:終了       ?:ﾍﾙﾌﾟ\n"));
}

int16_t hardware_test_mode(Board& b, Console& con, TestModeState& state) {
  TestContext t{.board = b, .con = con, .state = state};
  bool board_lost = false;
  show_test_help(con);
  for (;;) {
    int16_t result = test_done;
    put_text(con, "* test mode=");
    uint16_t key = read_key(con);
    if (key >= 'a' && key <= 'z') key = static_cast<uint16_t>(key - 'a' + 'A');
    if (const TestCommand* entry = find_test_command(key)) {
      put_char(con, key);
      put_char(con, ':');
      put_text(con, sj(entry->text) + 1);
      b.not_answering = false;
      result = entry->handler(t);
      board_lost = board_lost || b.not_answering;
    } else if (key == '?') {
      show_test_help(con);
    } else if (key == key_esc) {
      board_reset_all(b);
      put_text(con, "\n");
      return board_lost ? test_board_lost : 0;
    } else if (key == key_cr) {
      put_text(con, "\n");
    } else {
      echo_key(con, key);
      result = test_refused;
    }
    if (result != test_done) put_text(con, "\a ---Err.\n");
  }
}

}  // namespace zek
