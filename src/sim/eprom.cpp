#include "sim/eprom.h"

#include <unistd.h>

#include <cstdio>
#include <string_view>
#include <utility>

namespace zek::sim {

namespace {

// Levels as a chip's inputs take them: below 2 V low, from 2 V high. The
// board's supply gives Vpp at 12.5 V and more; its logic and Vcc stay below
// 7 V, so 10 V and more is a programming voltage.
constexpr uint16_t logic_threshold_mv = 2000;
constexpr uint16_t programming_level_mv = 10000;
// The lowest Vcc at which a chip works at all (5 V - 10 %).
constexpr uint16_t operating_vcc_min_mv = 4500;

enum Rule : uint8_t {
  rule_over_rating = 1 << 0,
  rule_vpp_without_vcc = 1 << 1,
  rule_bus_contention = 1 << 2,
  rule_pin_contention = 1 << 3,
};

// How long the cells take to program: most within one 1000 µs pulse, nearly
// all within three, every one within six, far below one 50000 µs pulse and
// within the ten pulses of the quick algorithm.
struct DoseBand {
  uint16_t per_mille;  // share of the cells in the band
  uint32_t min_us;
  uint32_t max_us;
};
constexpr std::array<DoseBand, 4> dose_bands = {{
    {.per_mille = 700, .min_us = 100, .max_us = 1000},
    {.per_mille = 200, .min_us = 1000, .max_us = 2000},
    {.per_mille = 70, .min_us = 2000, .max_us = 3000},
    {.per_mille = 30, .min_us = 3000, .max_us = 6000},
}};
constexpr bool dose_bands_cover_all() {
  unsigned total = 0;
  for (const DoseBand& b : dose_bands) total += b.per_mille;
  return total == 1000;
}
static_assert(dose_bands_cover_all());

uint64_t mix(uint64_t x) {
  // splitmix64's finaliser: every input bit moves every output bit.
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

std::string hex2(uint8_t byte) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", byte);
  return text;
}

}  // namespace

std::string volts(uint16_t mv) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%03u", mv / 1000u, mv % 1000u);
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s + " V";
}

void ViolationLog::report(ViolationKind kind, uint8_t command, const std::string& what) {
  Violation v{.kind = kind, .command = command, .line = "sim: " + what + " (command " + hex2(command) + ")"};
  if (to_stderr) {
    // A terminal in raw mode needs its carriage return.
    std::string out = v.line + (::isatty(STDERR_FILENO) ? "\r\n" : "\n");
    std::fputs(out.c_str(), stderr);
  }
  all_.push_back(std::move(v));
}

Eprom::Eprom(const ChipSpec& spec, CellStore cells, CellSettings settings, ViolationLog& log,
             const SocketFaults& faults)
    : spec_(spec),
      cells_(std::move(cells)),
      settings_(std::move(settings)),
      log_(log),
      cell_mask_(spec.size - 1),
      faults_(faults),
      given_ns_(spec.size, 0) {
  const Position& at = position_of(spec.package);
  uint8_t vpp_pin = spec.vpp_pin == VppPin::own ? at.own_vpp : at.oe;
  uint8_t program_pin = spec.program_pin == ProgramPin::pgm ? at.pgm : at.ce;
  auto drivers = [&](uint8_t chip_pin) { return drivers_of(socket_pin(spec.package, chip_pin)); };
  vcc_ = drivers(at.vcc);
  vpp_ = drivers(vpp_pin);
  oe_ = drivers(at.oe);
  ce_ = drivers(at.ce);
  program_ = drivers(program_pin);
  vcc_pin_ = socket_pin(spec.package, at.vcc);
  vpp_pin_ = socket_pin(spec.package, vpp_pin);
  oe_pin_ = socket_pin(spec.package, at.oe);
  ce_pin_ = socket_pin(spec.package, at.ce);
  program_pin_ = socket_pin(spec.package, program_pin);

  // The address inputs the chip has, A0 up to its size.
  for (size_t bit = 0; bit < address_socket_pins.size() && (1u << bit) < spec.size; ++bit) {
    PinFault f = faults_.at(address_socket_pins[bit]);
    if (f == PinFault::low) address_held_low_ |= 1u << bit;
    if (f == PinFault::high || f == PinFault::open) address_held_high_ |= 1u << bit;
  }
  data_faulted_ = data_fault_bits(faults_, PinFault::none);
  data_held_ = static_cast<uint8_t>(data_fault_bits(faults_, PinFault::low) | data_fault_bits(faults_, PinFault::high));

  // Every pin of the footprint that a line can drive, with what it takes.
  for (uint8_t pin = 1; pin <= pin_count(spec.package); ++pin) {
    PinDrivers d = drivers(pin);
    if (!d.driven()) continue;
    RatedPin r{.chip_pin = pin, .max_mv = spec.input_max_mv, .role = "an input", .drivers = d};
    if (pin == at.vcc) {
      r.max_mv = spec.vcc_max_mv;
      r.role = "Vcc";
    } else if (pin == vpp_pin) {
      r.max_mv = spec.vpp_max_mv;
      r.role = spec.vpp_pin == VppPin::own ? "Vpp" : "OE/Vpp";
    } else if (pin == at.oe) {
      r.role = "OE";
    } else if (pin == at.ce) {
      r.role = spec.program_pin == ProgramPin::ce ? "CE/PGM" : "CE";
    } else if (pin == program_pin) {
      r.role = "PGM";
    }
    rated_[rated_count_++] = r;
  }
}

uint16_t Eprom::level(const PinDrivers& drivers, uint8_t pin, bool supply, const BoardState& s) const {
  switch (faults_.at(pin)) {
    case PinFault::none:
      return drivers.level_mv(s);
    case PinFault::low:
      return 0;
    case PinFault::high:
      return logic_high_mv;
    case PinFault::open:
      return supply ? 0 : logic_high_mv;
  }
  return drivers.level_mv(s);
}

uint16_t Eprom::rated_level(const RatedPin& r, const BoardState& s) const {
  bool supply = std::string_view(r.role) == "Vcc" || std::string_view(r.role) == "Vpp";
  return level(r.drivers, socket_pin(spec_.package, r.chip_pin), supply, s);
}

uint8_t Eprom::data_pins(const BoardState& board, uint64_t) {
  if (!outputs_) return 0xFF;
  const uint32_t cell = cell_at(board.address);
  uint8_t byte = cells_.bytes()[cell];
  for (const FlakyCell& f : settings_.flaky) {
    if ((f.address & cell_mask_) != cell) continue;
    // Each look at the pins is a read of its own: the board looks at one
    // data bit at a time, and each bit it looks at may come out either way.
    const uint64_t h = mix(uint64_t{settings_.seed} << 32 ^ uint64_t{cell} << 8 ^ flaky_reads_++ << 40);
    for (unsigned k = 0; k < 8; ++k)
      if ((f.bits >> k & 1) != 0 && mix(h + k) % 100 < f.rate) byte = static_cast<uint8_t>(byte ^ 1u << k);
  }
  return byte;
}

void Eprom::command_done(uint8_t command, const BoardState& board, uint64_t now_ns) {
  // The programming that ran up to this command counts with the pins as they were.
  if (programming_) add_dose(now_ns);
  uint32_t key = key_of(board);
  if (key != key_) {
    key_ = key;
    const Evaluation* found = nullptr;
    for (const Evaluation& e : recent_)
      if (e.key == key) found = &e;
    if (found == nullptr) {
      recent_[next_recent_] = evaluate(board);
      found = &recent_[next_recent_];
      next_recent_ = (next_recent_ + 1) % recent_.size();
    }
    take(*found, board, command);
  }
  if (programming_) {
    segment_start_ns_ = now_ns;
    segment_cell_ = cell_at(board.address);
    // Nothing drives undriven data pins low: they read as all ones. A data
    // pin with a fault passes no programming to its bit.
    segment_data_ = static_cast<uint8_t>((board.data_output() ? board.latch : 0xFF) | data_faulted_);
  }
}

Eprom::Evaluation Eprom::evaluate(const BoardState& s) const {
  Evaluation e{.key = key_of(s)};
  for (size_t i = 0; i < rated_count_; ++i)
    if (rated_level(rated_[i], s) > rated_[i].max_mv) e.rules |= rule_over_rating;
  uint16_t vcc = level(vcc_, vcc_pin_, true, s);
  uint16_t vpp = level(vpp_, vpp_pin_, spec_.vpp_pin == VppPin::own, s);
  bool powered = vcc >= operating_vcc_min_mv;
  bool vpp_applied = vpp >= programming_level_mv;
  if (vpp_applied && !powered) e.rules |= rule_vpp_without_vcc;

  bool ce_low = level(ce_, ce_pin_, false, s) < logic_threshold_mv;
  bool oe_low = level(oe_, oe_pin_, false, s) < logic_threshold_mv;
  bool program_low = level(program_, program_pin_, false, s) < logic_threshold_mv;
  bool pulse_on = spec_.pulse == PulseLevel::low ? program_low : !program_low;

  // The datasheets' truth tables.
  bool program_mode = false;
  if (powered) {
    switch (spec_.vpp_pin) {
      case VppPin::shared_with_oe:
        // OE/Vpp at Vpp: program while CE/PGM is pulsed, inhibit otherwise,
        // the outputs off. Without Vpp a read; program verify is a read at
        // the programming Vcc.
        if (vpp_applied)
          program_mode = pulse_on;
        else
          e.outputs = ce_low && oe_low;
        break;
      case VppPin::own:
        if (!vpp_applied) {
          bool vpp_ok = !spec_.read_vpp_at_vcc || vpp >= logic_threshold_mv;
          bool pgm_ok = !spec_.read_pgm_high || !pulse_on;
          e.outputs = ce_low && oe_low && vpp_ok && pgm_ok;
          break;
        }
        switch (spec_.program_pin) {
          case ProgramPin::pgm:
            // Program: CE low, OE high, PGM pulsed. Verify: CE and OE low, PGM high.
            program_mode = ce_low && !oe_low && pulse_on;
            e.outputs = ce_low && oe_low && !pulse_on;
            break;
          case ProgramPin::ce:
            // Program: CE pulsed, OE high. Verify: CE high, OE low. Inhibit: both high.
            program_mode = pulse_on && !oe_low;
            e.outputs = !ce_low && oe_low;
            break;
        }
        break;
    }
  }
  e.programs = program_mode && spec_.program_vcc.holds(vcc) && spec_.program_vpp.holds(vpp);
  if (e.outputs && s.data_output()) e.rules |= rule_bus_contention;
  if (e.outputs && data_held_ != 0) e.rules |= rule_pin_contention;
  return e;
}

void Eprom::take(const Evaluation& e, const BoardState& s, uint8_t command) {
  if (e.rules & rule_over_rating) damaged_ = true;  // for the rest of the run
  outputs_ = e.outputs;
  programming_ = e.programs && !damaged_;
  uint8_t begun = static_cast<uint8_t>(e.rules & ~active_rules_);
  active_rules_ = e.rules;
  if (begun == 0) return;

  std::string chip(spec_.name);
  if (begun & rule_over_rating) {
    for (size_t i = 0; i < rated_count_; ++i) {
      const RatedPin& r = rated_[i];
      uint16_t mv = rated_level(r, s);
      if (mv <= r.max_mv) continue;
      log_.report(ViolationKind::over_rating, command,
                  chip + ": " + volts(mv) + " on pin " + std::to_string(r.chip_pin) + " (" + r.role + "), above its " +
                      volts(r.max_mv) + " rating: the chip is damaged");
      break;
    }
  }
  if (begun & rule_vpp_without_vcc)
    log_.report(ViolationKind::vpp_without_vcc, command,
                chip + ": " + volts(vpp_.level_mv(s)) + " on its Vpp pin while its Vcc is off");
  if (begun & rule_bus_contention)
    log_.report(ViolationKind::bus_contention, command,
                chip + ": the data latch drives the data pins while the chip outputs");
  // A held data pin fights every byte the chip outputs: said once a run.
  if ((begun & rule_pin_contention) && !contention_reported_) {
    contention_reported_ = true;
    for (size_t k = 0; k < data_socket_pins.size(); ++k) {
      PinFault f = faults_.at(data_socket_pins[k]);
      if (f != PinFault::low && f != PinFault::high) continue;
      log_.report(ViolationKind::pin_contention, command,
                  chip + ": socket pin " + std::to_string(data_socket_pins[k]) + " (D" + std::to_string(k) +
                      ") is held " + (f == PinFault::low ? "low" : "high") + " while the chip drives its outputs");
      break;
    }
  }
}

void Eprom::add_dose(uint64_t now_ns) {
  const uint8_t cell = cells_.bytes()[segment_cell_];
  if ((cell & ~segment_data_ & 0xFF) == 0) return;  // nothing to clear: no charge goes in
  uint64_t need = dose_ns(segment_cell_);
  if (need == never) return;
  uint64_t given = uint64_t{given_ns_[segment_cell_]} + (now_ns - segment_start_ns_);
  if (given >= need) {
    cells_.store(segment_cell_, static_cast<uint8_t>(cell & segment_data_));  // programming clears bits, never sets them
    given_ns_[segment_cell_] = 0;
  } else {
    given_ns_[segment_cell_] = static_cast<uint32_t>(given);  // need fits 32 bits, so given does
  }
}

uint64_t Eprom::dose_ns(uint32_t cell) const {
  for (uint32_t dead : settings_.dead)
    if ((dead & cell_mask_) == cell) return never;
  for (const WeakCell& weak : settings_.weak)
    if ((weak.address & cell_mask_) == cell) return uint64_t{weak.pulses} * weak_pulse_ns;
  uint64_t h = mix(uint64_t{settings_.seed} << 32 | cell);
  uint32_t pick = static_cast<uint32_t>(h % 1000);
  uint64_t spread = h >> 32;
  for (const DoseBand& band : dose_bands) {
    if (pick < band.per_mille) {
      uint64_t width_ns = uint64_t{band.max_us - band.min_us} * 1000;
      return uint64_t{band.min_us} * 1000 + spread % width_ns;
    }
    pick -= band.per_mille;
  }
  return uint64_t{dose_bands.back().max_us} * 1000;
}

}  // namespace zek::sim
