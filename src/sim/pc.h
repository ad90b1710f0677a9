// The simulated PC: its memory as far as the board code reads it (the BIOS
// data area words, the PC-9801 ROM signature), its ports (LPT1..LPT3, the
// PC-9801's printer 8255, the home-made card), the board on one of them and
// the EPROM in the board's socket.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "sim/board_model.h"
#include "sim/eprom.h"
#include "sim/settings.h"

namespace zek::sim {

// What one port access costs on the bench, in virtual time (an ISA access).
inline constexpr uint64_t port_access_ns = 1000;

class Pc final : public Machine {
 public:
  // A chip image that cannot be opened leaves the socket empty and the
  // reason in setup_error().
  explicit Pc(const SimSettings& settings = {});
  Pc(const Pc&) = delete;
  Pc& operator=(const Pc&) = delete;

  uint8_t peek(uint16_t segment, uint16_t offset) override;
  uint8_t in(uint16_t port) override;
  void out(uint16_t port, uint8_t value) override;
  void disable_interrupts() override { interrupts_masked_ = true; }
  void enable_interrupts() override { interrupts_masked_ = false; }
  // The program waits for a command key: the socket must be unpowered.
  void command_wait() override;
  bool real_time() const override { return clock_.real(); }

  // For tests: change a byte of the simulated memory.
  void poke(uint16_t segment, uint16_t offset, uint8_t value);

  Board& board() { return board_; }
  Clock& clock() { return clock_; }
  bool board_present() const { return board_present_; }
  uint64_t port_accesses() const { return port_accesses_; }
  // Strobe edges that reached the board with interrupts masked, and without.
  uint64_t strobe_edges_masked() const { return edges_masked_; }
  uint64_t strobe_edges_unmasked() const { return edges_unmasked_; }

  // Why the PC could not be set up as the settings asked, for an "Err:"
  // line; empty when it was.
  const std::string& setup_error() const { return setup_error_; }
  // The chip in the socket; null for an empty socket.
  Eprom* eprom() { return eprom_.get(); }
  // Every electrical violation so far, in order.
  const std::vector<Violation>& violations() const { return log_.all(); }
  ViolationLog& violation_log() { return log_; }

 private:
  static constexpr uint32_t bda_start = 0x400;    // 0040:0000
  static constexpr uint32_t rom_start = 0xF9900;  // F990:0000
  static uint32_t linear(uint16_t segment, uint16_t offset) { return (uint32_t{segment} << 4) + offset; }

  // Which LPT's register (0 data, 1 status, 2 control) a port is, if any.
  bool lpt_register(uint16_t port, size_t& n, unsigned& reg) const;
  bool board_on(Plug plug) const { return board_present_ && plug_ == plug; }
  void strobe(bool on);
  // The data lines of LPT n as the board sees them: the data register, or
  // nothing driven (all high) while bit 5 of the control register turns
  // the port around.
  uint8_t lpt_lines(size_t n) const { return (lpt_ctrl_[n] & 0x20) ? 0xFF : lpt_data_[n]; }

  Clock clock_;
  Board board_;
  ViolationLog log_;
  std::unique_ptr<Eprom> eprom_;
  std::string setup_error_;
  HostModel host_;
  Plug plug_;
  bool board_present_;
  std::array<uint16_t, 3> lpt_base_;
  std::array<uint8_t, 0x100> bda_{};
  std::array<uint8_t, 0x40> rom_{};
  std::array<uint8_t, 3> lpt_data_{};
  std::array<uint8_t, 3> lpt_ctrl_{};
  uint8_t pc98_data_ = 0;
  uint8_t pc98_port_c_ = 0x80;  // bit 7 high: strobe off
  bool interrupts_masked_ = false;
  uint64_t port_accesses_ = 0;
  uint64_t edges_masked_ = 0;
  uint64_t edges_unmasked_ = 0;
};

}  // namespace zek::sim
