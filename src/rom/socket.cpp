#include "rom/socket.h"

#include "board/protocol.h"

namespace zek {

namespace {

// Waits of the power sequences, in microseconds.
constexpr int32_t reset_settle_us = 10000;     // after the all-reset, before the supplies
constexpr int32_t supply_settle_us = 500000;   // for the supplies to reach their levels
constexpr int32_t socket_settle_us = 1000;     // after the socket's lines are up
constexpr int32_t power_down_us = 200000;      // for the supplies to discharge
constexpr int16_t oe_vpp_settle_factor = 10;   // verify read: settles of the dropped OE/Vpp pin

void send(Board& b, const CommandList& list) {
  for (uint8_t byte : list) board_command(b, byte);
}

bool waited(Board& b, int32_t us) { return board_wait_us(b, us) == TimerWait::ran; }

bool reset_socket(Board& b) {
  board_reset_all(b);
  return waited(b, reset_settle_us);
}

// The socket's lines go up only once the supplies have settled.
bool raise_lines(Board& b, const CommandList& lines) {
  if (!waited(b, supply_settle_us)) return false;
  send(b, lines);
  return waited(b, socket_settle_us);
}

}  // namespace

bool rom_power_read(Board& b, const RomType& type) {
  // Reading needs no Vpp and the chip's ordinary 5 V.
  if (!reset_socket(b)) return false;
  board_select_vcc(b, 0);
  return raise_lines(b, package_wiring(type.pinout).power_read);
}

bool rom_power_program(Board& b, const RomType& type) {
  if (!reset_socket(b)) return false;
  board_select_vcc(b, type.vcc_index);
  board_select_vpp(b, type.vpp_index);
  return raise_lines(b, package_wiring(type.pinout).power_program);
}

bool rom_power_off(Board& b) {
  // Vpp leaves the pins before the reset takes Vcc away. The waits pass on
  // the host's clock once the board's timer has stopped answering.
  board_clear_address(b);
  board_command(b, line_off(SocketLine::vpp_pin_32pin));
  board_command(b, line_off(SocketLine::vpp_pin_28pin));
  board_command(b, line_off(SocketLine::oe_vpp));
  const bool dropped = board_settle_us(b, vpp_drop_us);
  board_reset_all(b);
  const bool discharged = board_settle_us(b, power_down_us);
  return dropped && discharged;
}

uint8_t rom_read_byte(Board& b, const RomType& type) {
  SocketLine enable = package_wiring(type.pinout).read_enable;
  board_command(b, line_off(SocketLine::chip_enable));
  board_command(b, line_off(enable));
  auto byte = static_cast<uint8_t>(board_read_data(b));
  board_command(b, line_on(enable));
  board_command(b, line_on(SocketLine::chip_enable));
  return byte;
}

TimerWait rom_pulse(Board& b, const RomType& type, uint8_t data, int32_t width_us) {
  SocketLine pulse = package_wiring(type.pinout).pulse;
  board_write_data(b, data);
  board_command(b, line_on(SocketLine::data_output));
  board_command(b, line_on(pulse));
  TimerWait wait = board_wait_us(b, width_us);
  board_command(b, line_off(pulse));
  board_command(b, line_off(SocketLine::data_output));
  return wait;
}

uint8_t rom_verify_read(Board& b, const RomType& type) {
  SocketLine enable = package_wiring(type.pinout).read_enable;
  if (enable != SocketLine::oe_vpp) {
    board_command(b, line_off(enable));
    auto byte = static_cast<uint8_t>(board_read_data(b));
    board_command(b, line_on(enable));
    return byte;
  }
  // The pin that enables the outputs also carries Vpp: it is brought down
  // from the programming voltage and given time before the chip is enabled.
  board_command(b, line_off(SocketLine::oe_vpp));
  io_settle(b, static_cast<int16_t>(b.strobe_loops * oe_vpp_settle_factor));
  board_command(b, line_off(SocketLine::chip_enable));
  auto byte = static_cast<uint8_t>(board_read_data(b));
  board_command(b, line_on(SocketLine::chip_enable));
  board_command(b, line_on(SocketLine::oe_vpp));
  return byte;
}

ProgramResult rom_program_byte(Board& b, const RomType& type, RomState& state, uint8_t data) {
  int16_t count = 0;
  uint32_t spent_us = 0;
  ProgramResult r{.back = 0, .wait = TimerWait::ran};
  // tpw is at least 50, so the budget is always reached.
  do {
    r.wait = rom_pulse(b, type, data, type.tpw);
    spent_us += type.tpw;
    ++count;
    if (r.wait != TimerWait::ran) return r;
    r.back = rom_verify_read(b, type);
  } while (r.back != data && spent_us < pulse_budget);
  if (count > state.max_pulses) state.max_pulses = count;
  if (r.back != data) return r;
  if (type.add != 0) {
    uint32_t extra_us = static_cast<uint32_t>(type.add) * spent_us;
    r.wait = rom_pulse(b, type, data, static_cast<int32_t>(extra_us));
    if (r.wait != TimerWait::ran) return r;
    r.back = rom_verify_read(b, type);
  }
  return r;
}

PoweredSocket::PoweredSocket(Board& b, const RomType& type, SocketPower power) : board_(b) {
  board_expect_answer(b);
  switch (power) {
    case SocketPower::read:
      powered_ = rom_power_read(b, type);
      return;
    case SocketPower::program:
      powered_ = rom_power_program(b, type);
      return;
  }
}

bool PoweredSocket::power_off() {
  if (off_) return true;
  off_ = true;
  return rom_power_off(board_);
}

PoweredSocket::~PoweredSocket() {
  // A machine that fails now can only end the program, which is then already
  // ending; the exit handlers reset the board once more.
  try {
    power_off();
  } catch (...) {
  }
}

}  // namespace zek
