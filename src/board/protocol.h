// The board's command protocol: bytes latched by the strobe, status
// selections read back one bit at a time, and the board's timer.
#pragma once

#include <array>
#include <cstdint>

#include "board/board.h"

namespace zek {

// Command bytes. From 0x80 up they come in pairs: even off (or a select bit
// 0), odd on (or 1).
namespace cmd {
inline constexpr uint8_t latch_low = 0x00;   // | low nibble
inline constexpr uint8_t latch_high = 0x10;  // | high nibble
inline constexpr uint8_t clear_address_a = 0x20;
inline constexpr uint8_t clear_address_b = 0x30;
inline constexpr uint8_t next_address = 0x40;
inline constexpr uint8_t next_1024 = 0x50;
inline constexpr uint8_t timer_start = 0x60;
inline constexpr uint8_t vcc_off = 0x80;
inline constexpr uint8_t vcc_on = 0x81;
inline constexpr uint8_t vpp_off = 0x82;
inline constexpr uint8_t vpp_on = 0x83;
inline constexpr uint8_t vcc_select = 0xA0;    // + 2 * bit + value, bits 0..1
inline constexpr uint8_t vpp_select = 0xA4;    // + 2 * bit + value, bits 0..1
inline constexpr uint8_t timer_select = 0xA8;  // + 2 * bit + value, bits 0..3
inline constexpr uint8_t reset_all = 0xE0;
}  // namespace cmd

// Status selections: bytes left on the data lines without a strobe.
namespace sel {
inline constexpr uint8_t data_bit = 0x00;  // + 0x10 * bit: socket data bit, clear for 1
inline constexpr uint8_t timer = 0x80;     // set once the run is over
inline constexpr uint8_t always_clear = 0xE0;
inline constexpr uint8_t strobe_loop = 0xF0;  // set while the strobe is off
}  // namespace sel

// The timer's durations in microseconds, by its 4-bit select code.
inline constexpr std::array<uint32_t, 16> timer_steps = {
    50, 100, 200, 300, 500, 1000, 2000, 3000, 5000, 10000, 20000, 30000, 50000, 100000, 200000, 300000};

// How long Vpp is given to drop before the all-reset switches Vcc off, in
// microseconds.
inline constexpr int32_t vpp_drop_us = 100;

// How each host kind reaches its port: the addresses (on DOS/V offsets from
// the LPT base), how the strobe is pulsed and which status bit the board drives.
enum class StrobeWay : uint8_t {
  none,               // no strobe and no status read
  write,              // write `on` or `off` to the control port
  read_modify_write,  // read the control port, OR `on` or AND `off`, write it back
};
struct HostPort {
  uint16_t data;
  uint16_t status;
  uint16_t ctrl;
  StrobeWay strobe;
  uint8_t on;
  uint8_t off;
  uint8_t status_mask;
};
inline constexpr std::array<HostPort, host_kind_count> host_ports = {{
    // none
    {.data = 0, .status = 0, .ctrl = 0, .strobe = StrobeWay::none, .on = 0, .off = 0, .status_mask = 0},
    // PC-9801: the 8255's port A, port B and control word; port C bit 7 by bit-reset/set words
    {.data = 0x40, .status = 0x42, .ctrl = 0x46, .strobe = StrobeWay::write, .on = 0x0E, .off = 0x0F, .status_mask = 0x04},
    // DOS/V: LPT base + 0, 1, 2; control bit 0, the other bits kept
    {.data = 0, .status = 1, .ctrl = 2, .strobe = StrobeWay::read_modify_write, .on = 0x01, .off = 0xFE, .status_mask = 0x80},
    // home-made card: data written and status read at the same address
    {.data = 0x1D0, .status = 0x1D0, .ctrl = 0x1D2, .strobe = StrobeWay::write, .on = 0x01, .off = 0x00, .status_mask = 0x01},
}};

inline const HostPort& host_port(const Board& b) {
  return host_ports[host_index(b.host_kind)];
}

void io_settle(Board& b, int16_t count);
void board_command(Board& b, uint16_t command);
uint16_t board_read_data(Board& b);
void board_write_data(Board& b, uint16_t value);
void board_reset_all(Board& b);
void board_clear_address(Board& b);
void board_set_address(Board& b, uint32_t address);
void board_next_address(Board& b);
void board_select_vcc(Board& b, uint16_t index);
void board_select_vpp(Board& b, uint16_t index);
// How a wait on the board's timer ended.
enum class TimerWait : uint8_t {
  ran,        // the whole time ran
  given_up,   // a run did not end: the board no longer answers (reported
              // to b.report, and b.not_answering set)
  cut_short,  // a terminating signal cut a wait of several runs short at the
              // end of a run, so that a long wait never keeps the program
              // from noticing it
};
// Runs the board's timer for us microseconds.
TimerWait board_wait_us(Board& b, int32_t us);
// A wait that must pass even when the board no longer answers, as between
// switching Vpp off and the reset: timed by the board's timer, or by the
// host's clock once the board has stopped answering. False when its own
// wait on the timer was given up (the board stopped answering in it).
bool board_settle_us(Board& b, int32_t us);
// Switches the board off the safe way: the Vpp supply first and, once it has
// dropped, the all-reset. False when the board stopped answering in it.
bool board_switch_off(Board& b);
// Takes the board to answer again, so that its waits use its timer: the
// start of a ROM command and of each test-mode key.
void board_expect_answer(Board& b);

// The strobe and the status bit of the host kind in force, for the check.
void strobe_on(Board& b);
void strobe_off(Board& b);
bool status_bit(Board& b);

}  // namespace zek
