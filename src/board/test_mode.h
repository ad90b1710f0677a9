// The hardware test mode: a prompt of its own at which each key drives one
// board function by hand, for testing and adjusting the board: the four Vcc
// and four Vpp levels and switching them off, the address counter, the data
// latch and data output, the data input, the timer and any raw command byte.
// ESC resets the board and leaves the mode.
#pragma once

#include <array>
#include <cstdint>

#include "board/board.h"

namespace zek {

struct Console;

// The values typed at A and D. The caller keeps them for the whole run, so
// leaving the mode and entering it again finds them unchanged.
struct TestModeState {
  uint32_t test_address = 0;  // the address last set with A
  uint16_t test_data = 0;     // the byte last set with D
};

// What a key's handler works on.
struct TestContext {
  Board& board;
  Console& con;
  TestModeState& state;
};

// A handler's result: done, or refused (the prompt then shows the error line).
inline constexpr int16_t test_done = 0;
inline constexpr int16_t test_refused = 1;

using TestHandler = int16_t (*)(TestContext&);

struct TestCommand {
  const char* text;  // the key, then the label shown after it (UTF-8; sj() gives the console's bytes)
  uint16_t flag;     // 1: the listing starts a new line before this entry
  TestHandler handler;
};

// The handlers, each called after its key and label have been written.
int16_t test_vcc_5v0(TestContext& t);
int16_t test_vcc_6v0(TestContext& t);
int16_t test_vcc_6v25(TestContext& t);
int16_t test_vcc_6v5(TestContext& t);
int16_t test_vcc_off(TestContext& t);
int16_t test_vpp_12v5(TestContext& t);
int16_t test_vpp_13v(TestContext& t);
int16_t test_vpp_21v(TestContext& t);
int16_t test_vpp_25v(TestContext& t);
int16_t test_vpp_off(TestContext& t);
int16_t test_address_output(TestContext& t);  // A: the address counter to a typed address
int16_t test_data_output(TestContext& t);     // D: a typed byte into the latch and onto the socket
int16_t test_data_input(TestContext& t);      // I: the socket's data lines, shown at every change
int16_t test_timer(TestContext& t);           // T: the timer run for a typed time, over and over
int16_t test_port_control(TestContext& t);    // P: any command byte
int16_t test_address_up(TestContext& t);      // U: the address counter advanced over and over
int16_t test_all_reset(TestContext& t);       // R: the whole board reset, after a confirmation

// Searched and listed in this order.
inline constexpr std::array<TestCommand, 17> test_table = {{
    {.text = "1Vcc 5.0v", .flag = 0, .handler = test_vcc_5v0},
    {.text = "2Vcc 6.0v", .flag = 0, .handler = test_vcc_6v0},
    {.text = "3Vcc 6.25v", .flag = 0, .handler = test_vcc_6v25},
    {.text = "4Vcc 6.5v", .flag = 0, .handler = test_vcc_6v5},
    {.text = "5Vcc off", .flag = 0, .handler = test_vcc_off},
    {.text = "6Vpp 12.5v", .flag = 1, .handler = test_vpp_12v5},
    {.text = "7Vpp 13v", .flag = 0, .handler = test_vpp_13v},
    {.text = "8Vpp 21v", .flag = 0, .handler = test_vpp_21v},
    {.text = "9Vpp 25v", .flag = 0, .handler = test_vpp_25v},
    {.text = "0Vpp off", .flag = 0, .handler = test_vpp_off},
    {.text = "Aｱﾄﾞﾚｽ出力", .flag = 1, .handler = test_address_output},
    {.text = "Dﾃﾞｰﾀ出力", .flag = 0, .handler = test_data_output},
    {.text = "Iﾃﾞｰﾀ入力", .flag = 0, .handler = test_data_input},
    {.text = "Tﾀｲﾏｰﾃｽﾄ", .flag = 0, .handler = test_timer},
    {.text = "Pﾎﾟｰﾄ制御", .flag = 0, .handler = test_port_control},
    {.text = "Uｱﾄﾞﾚｽｶｳﾝﾀup", .flag = 1, .handler = test_address_up},
    {.text = "R全ﾘｾｯﾄ", .flag = 0, .handler = test_all_reset},
}};

// The listing: a title line, then every entry as "key:label" in a cell of
// 15 columns, four lines of them, then the line of the ESC and ? keys.
void show_test_help(Console& con);

// Runs the mode until ESC, which resets the board; returns 0, or
// test_board_lost when a wait on the board was given up during the stay.
inline constexpr int16_t test_board_lost = 2;
int16_t hardware_test_mode(Board& b, Console& con, TestModeState& state);

}  // namespace zek
