// The programmer board as hardware: what it does with the bytes and the
// strobe it receives, and what its one status line shows. It models the
// board, not the program: the data lines, the strobe, the status selections,
// the two-nibble data latch, the address counter, the supply selects and
// switches, the sixteen control lines and the timer, all reset by 0xE0.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace zek::sim {

// Time on the bench in nanoseconds. Virtual by default: it moves only when
// the PC accesses a port or waits on the board's timer, so a simulated run is
// fast and its duration can still be reported. Real time on request.
class Clock {
 public:
  explicit Clock(bool real = false) : real_(real), start_(std::chrono::steady_clock::now()) {}
  bool real() const { return real_; }
  uint64_t now() const {
    if (!real_) return virtual_ns_;
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count());
  }
  void advance(uint64_t ns) {
    if (!real_) virtual_ns_ += ns;
  }
  // Moves virtual time forward to t; real time cannot be moved.
  void reach(uint64_t t) {
    if (!real_ && t > virtual_ns_) virtual_ns_ = t;
  }

 private:
  bool real_;
  uint64_t virtual_ns_ = 0;
  std::chrono::steady_clock::time_point start_;
};

// The board timer's sixteen durations in microseconds, by select code.
inline constexpr std::array<uint32_t, 16> board_timer_us = {
    50, 100, 200, 300, 500, 1000, 2000, 3000, 5000, 10000, 20000, 30000, 50000, 100000, 200000, 300000};
// The supply levels by 2-bit select, in millivolts.
inline constexpr std::array<uint16_t, 4> vcc_millivolts = {5000, 6000, 6250, 6500};
inline constexpr std::array<uint16_t, 4> vpp_millivolts = {12500, 13000, 21000, 25000};

// The control lines with roles of their own; line = (command - 0x80) / 2.
inline constexpr unsigned line_vcc = 0;
inline constexpr unsigned line_vpp = 1;
inline constexpr unsigned line_data_output = 8;

inline constexpr uint32_t address_mask = 0xFFFFF;  // a 20-bit counter: 1 MB

// What the board holds; observable by tests and by the socket behind it.
struct BoardState {
  uint8_t latch = 0;               // the data latch, loaded a nibble at a time
  uint32_t address = 0;            // the address counter
  bool counter_held_clear = false;  // between 0x20 and 0x30
  uint8_t vcc_select = 0;          // 2-bit level selects
  uint8_t vpp_select = 0;
  uint16_t lines = 0;              // the sixteen on/off outputs, bit n = line n
  uint8_t timer_select = 0;        // 4-bit duration code

  bool line(unsigned n) const { return (lines >> n) & 1; }
  bool vcc_on() const { return line(line_vcc); }
  bool vpp_on() const { return line(line_vpp); }
  bool data_output() const { return line(line_data_output); }
  // The level each supply is set to, whether it is switched on or not.
  uint16_t vcc_level_mv() const { return vcc_millivolts[vcc_select]; }
  uint16_t vpp_level_mv() const { return vpp_millivolts[vpp_select]; }
};

// Whatever sits in the EPROM socket. It sees every command the board has
// carried out and drives the socket's data pins. An empty socket drives
// nothing, so the pins read 0xFF.
class SocketDevice {
 public:
  virtual ~SocketDevice() = default;
  // The byte the device drives on the data pins now; 0xFF where it drives nothing.
  virtual uint8_t data_pins(const BoardState& board, uint64_t now_ns) = 0;
  // After each command the board carried out, with the board's state after it.
  virtual void command_done(uint8_t command, const BoardState& board, uint64_t now_ns) = 0;
};

enum class BoardFault : uint8_t {
  none,
  stuck_set,    // the status line always set
  stuck_clear,  // the status line always clear
  no_off,       // the strobe loop-back follows strobe on but never strobe off
  no_timer,     // a started timer run never ends
};

class Board {
 public:
  explicit Board(Clock& clock) : clock_(clock) {}

  // The host's side of the connector.
  void drive_data(uint8_t byte) { data_lines_ = byte; }
  // Strobe asserted (on) or released; the board latches and carries out the
  // byte on the data lines as the strobe comes on.
  void drive_strobe(bool on);
  // One read of the status line, true when set. Every read takes time, and
  // the strobe loop-back catches up with the last edge by counted reads.
  bool read_status();

  uint8_t data_lines() const { return data_lines_; }
  bool strobe() const { return strobe_; }
  const BoardState& state() const { return state_; }
  // The last command the board carried out (0xE0 before any).
  uint8_t last_command() const { return last_command_; }
  bool timer_running() const { return timer_started_ && (fault == BoardFault::no_timer || clock_.now() < timer_end_); }
  // The commands latched and carried out so far.
  uint64_t commands_latched() const { return commands_latched_; }
  // True once the board has stopped answering (drop_after reached).
  bool dropped() const { return drop_after && commands_latched_ >= *drop_after; }
  // The socket's data pins: the device's byte, and the latch's where the
  // data output drives them (a driven low wins); a pin with a fault reads
  // as the fault holds it, whatever drives it.
  uint8_t socket_pins() const;
  void plug(SocketDevice* device) { socket_ = device; }

  BoardFault fault = BoardFault::none;
  // Data bits whose socket pin is held low, and held high or not connected
  // (an open input of the board reads high).
  uint8_t data_held_low = 0;
  uint8_t data_held_high = 0;
  // A board that stops answering once it has carried out this many commands,
  // as when its cable is pulled in the middle of an operation: from then on
  // it latches nothing, carries out nothing and its status line stays clear,
  // while its lines and supplies hold what they had.
  std::optional<uint64_t> drop_after;
  // Status reads by which the strobe loop-back lags each edge, taken in turn
  // edge by edge (edge 0 is the first strobe on).
  std::vector<uint16_t> lags{2};
  // When set, every latched command and every timer run (µs) is kept.
  bool record = false;
  std::vector<uint8_t> latched;
  std::vector<uint32_t> timer_runs_us;

 private:
  void carry_out(uint8_t command);
  void reset_all();

  Clock& clock_;
  SocketDevice* socket_ = nullptr;
  BoardState state_;
  uint8_t last_command_ = 0xE0;
  uint8_t data_lines_ = 0;
  bool strobe_ = false;
  bool timer_started_ = false;
  uint64_t timer_end_ = 0;
  // The strobe loop-back: what it shows, what it is heading for, and the
  // reads until it gets there.
  bool loop_shown_ = true;
  bool loop_target_ = true;
  uint32_t loop_pending_ = 0;
  size_t edges_ = 0;
  uint64_t commands_latched_ = 0;
};

}  // namespace zek::sim
