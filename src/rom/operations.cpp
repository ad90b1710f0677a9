#include "rom/operations.h"

#include <bit>

#include "board/check.h"
#include "board/protocol.h"

namespace zek {

namespace {

// The end of a loop: the socket powered off, and the outcome, unless a wait
// was given up on the way, in the loop or in the power-off.
RomOutcome finish(const RomJob& job, PoweredSocket& socket, RomOutcome outcome) {
  const bool answered = socket.power_off();
  if (answered && outcome != RomOutcome::not_answering) return outcome;
  job.report.board_lost();
  return RomOutcome::not_answering;
}

// A power-up that stopped short: the board no longer answers, or a signal
// ends the program (the socket is powered off as the exit unwinds).
RomOutcome not_powered(const RomJob& job, PoweredSocket& socket) {
  job.report.signal_point();
  return finish(job, socket, RomOutcome::not_answering);
}

// Y, V and Z never wait on the board's timer, so at every 4096th address
// they look whether the board still answers; one that does not ends the
// loop there instead of reading on from nothing.
bool board_lost_at(const RomJob& job, uint32_t address, uint32_t first) {
  return (address & 0xFFF) == 0 && address != first && !board_still_answers(job.board);
}

// The progress of a loop: the addresses its kind shows go to the report.
class Progress {
 public:
  Progress(const RomJob& job, uint32_t first, uint32_t last) : report_(job.report), mode_(job.range.split_mode) {
    report_.loop_started(first, last);
  }
  void show(uint32_t address, ProgressKind kind) {
    if (progress_shown(address, kind, mode_)) report_.progress(address);
  }
  void show_end(uint32_t address) { report_.progress_end(address); }

 private:
  RomReport& report_;
  SplitMode mode_;
};

// Y and V: every buffer address of the range in turn, the lane addresses
// matched with the ROM's bytes in order; compare gets each one.
template <typename Compare>
RomOutcome read_range(const RomJob& job, Compare compare) {
  const SplitMode mode = job.range.split_mode;
  uint32_t a = job.range.data_start;
  Progress progress(job, job.range.data_start, job.range.data_end);
  progress.show(a, ProgressKind::always);
  PoweredSocket socket(job.board, job.type, SocketPower::read);
  if (!socket.powered()) return not_powered(job, socket);
  board_set_address(job.board, rom_start_address(a, job.type.size, mode));
  RomOutcome outcome = RomOutcome::ok;
  for (;;) {
    progress.show(a, ProgressKind::every_4096);
    if (board_lost_at(job, a, job.range.data_start)) return finish(job, socket, RomOutcome::not_answering);
    if (in_lane(a, mode)) {
      if (!compare(a, rom_read_byte(job.board, job.type))) outcome = RomOutcome::failed;
      board_next_address(job.board);
    }
    if (a >= job.range.data_end) {
      progress.show_end(a);
      return finish(job, socket, outcome);
    }
    ++a;
    if (job.report.stop_wanted()) return finish(job, socket, RomOutcome::stopped);
  }
}

// The evidence of a command, set up for it; null when none is kept.
RomEvidence* evidence_for(const RomJob& job, DoctorCommand command) {
  if (job.evidence == nullptr) return nullptr;
  *job.evidence = RomEvidence{.command = command, .split_mode = job.range.split_mode};
  const uint32_t first = command == DoctorCommand::check ? 0 : rom_start_address(job.range.data_start, job.type.size, job.range.split_mode);
  job.evidence->first_address = first;
  job.evidence->blank_from = first;
  return job.evidence;
}

// The ROM address of a lane address of the range.
uint32_t rom_address_of(const RomJob& job, uint32_t address) {
  return rom_start_address(address, job.type.size, job.range.split_mode);
}

// A failing byte: counted in the tally, and kept as evidence at its ROM
// address, with the bits that fail.
void note_failure(const RomJob& job, RomEvidence* evidence, uint32_t address, uint32_t rom_address, uint8_t wanted,
                  uint8_t read, uint8_t bad) {
  if (job.tally != nullptr) job.tally->add(address, wanted, read);
  if (evidence != nullptr) evidence->fail(rom_address, read, bad, wanted);
}

// The lane address of a ROM address in the block of a lane address.
uint32_t lane_of(const RomJob& job, uint32_t address, uint32_t rom) {
  const SplitModeRow& m = split_mode_row(job.range.split_mode);
  const uint32_t block = address & ~(rom_span(job.type.size, job.range.split_mode) - 1);
  return block + rom * m.step + m.lane_value;
}

// For a failing byte of V: whether it reads what the buffer wants at the
// ROM address with each address bit flipped, where that address lies in
// the range (the partner's lane address in the same block).
void look_at_partners(const RomJob& job, RomEvidence& e, uint32_t address, uint8_t rom_byte) {
  if (!e.take_partners()) return;
  const uint32_t rom = rom_address_of(job, address);
  auto in_range = [&job](uint32_t there) { return there >= job.range.data_start && there <= job.range.data_end; };
  for (unsigned bit = 0; (1u << bit) < job.type.size && bit < e.partner_read.size(); ++bit) {
    const uint32_t there = lane_of(job, address, rom ^ (1u << bit));
    if (in_range(there)) e.partner(bit, buf_get(job.buf, there), rom_byte);
  }
  // And the bytes a few addresses on either side: a file moved.
  for (int shift = -RomEvidence::max_shift; shift <= RomEvidence::max_shift; ++shift) {
    const int64_t there_rom = int64_t{rom} + shift;
    if (shift == 0 || there_rom < 0 || there_rom >= int64_t{job.type.size}) continue;
    const uint32_t there = lane_of(job, address, static_cast<uint32_t>(there_rom));
    if (in_range(there)) e.shifted(shift, buf_get(job.buf, there), rom_byte);
  }
}

// For the byte that stopped a W: the address bits across which it reads the
// byte wanted at an address this write read blank and programmed.
uint32_t written_partner_bits(const RomJob& job, const RomEvidence& e, uint32_t address, uint8_t read) {
  const uint32_t rom = rom_address_of(job, address);
  uint32_t bits = 0;
  for (unsigned bit = 0; (1u << bit) < job.type.size; ++bit) {
    const uint32_t partner = rom ^ (1u << bit);
    if (!e.programmed_from_blank(partner, rom)) continue;
    const uint8_t wanted = buf_get(job.buf, lane_of(job, address, partner));
    if (wanted != 0xFF && wanted == read) bits |= 1u << bit;
  }
  return bits;
}

// A W stopped at a byte: what the doctor keeps of it.
void note_write_stop(const RomJob& job, RomEvidence* evidence, uint32_t address, uint8_t read, int16_t max_pulses) {
  if (evidence == nullptr) return;
  evidence->max_pulses = max_pulses;
  evidence->checked_writable = job.checked_writable;
  evidence->failed_at = rom_address_of(job, address);
  evidence->failed_read = read;
  evidence->write_partner_bits = written_partner_bits(job, *evidence, address, read);
}

}  // namespace

RomOutcome rom_copy(const RomJob& job) {
  return read_range(job, [&job](uint32_t a, uint8_t rom_byte) {
    buf_put(job.buf, a, rom_byte);
    return true;
  });
}

RomOutcome rom_read(const RomJob& job, const std::function<void(uint32_t address, uint8_t byte)>& each) {
  return read_range(job, [&each](uint32_t a, uint8_t rom_byte) {
    each(a, rom_byte);
    return true;
  });
}

std::vector<uint8_t> rom_lane_bytes(BufferStore& buf, const RomRange& range) {
  std::vector<uint8_t> bytes;
  bytes.reserve((range.data_end - range.data_start) / split_mode_row(range.split_mode).step + 1);
  for (uint32_t a = range.data_start;; ++a) {
    if (in_lane(a, range.split_mode)) bytes.push_back(buf_get(buf, a));
    if (a >= range.data_end) break;
  }
  return bytes;
}

namespace {

// V and the write's erase check: each lane byte of the range against the
// buffer. bad_bits gives the bits of a byte that fail (none: it passes);
// noted adds what the doctor may make of a failure beyond its bits.
template <typename BadBits, typename Noted>
RomOutcome compare_range(const RomJob& job, DoctorCommand command, BadBits bad_bits, Noted noted) {
  RomEvidence* evidence = evidence_for(job, command);
  return read_range(job, [&](uint32_t a, uint8_t rom_byte) {
    if (!job.wanted_at(a)) return true;
    uint8_t wanted = buf_get(job.buf, a);
    if (evidence != nullptr) evidence->read(rom_byte);
    const uint8_t bad = bad_bits(wanted, rom_byte);
    if (bad == 0) return true;
    job.report.mismatch(a, wanted, rom_byte);
    note_failure(job, evidence, a, rom_address_of(job, a), wanted, rom_byte, bad);
    if (evidence != nullptr) noted(*evidence, a, rom_byte);
    return false;
  });
}

}  // namespace

RomOutcome rom_verify(const RomJob& job) {
  return compare_range(
      job, DoctorCommand::verify, [](uint8_t wanted, uint8_t read) { return static_cast<uint8_t>(wanted ^ read); },
      [&job](RomEvidence& e, uint32_t a, uint8_t read) { look_at_partners(job, e, a, read); });
}

RomOutcome rom_check_writable(const RomJob& job) {
  // For the doctor, as a write refused for a byte that needs an erase.
  return compare_range(
      job, DoctorCommand::write, [](uint8_t wanted, uint8_t read) { return static_cast<uint8_t>(wanted & ~read); },
      [](RomEvidence& e, uint32_t, uint8_t) { e.no_erase = true; });
}

RomOutcome rom_check(const RomJob& job) {
  const uint32_t last = job.type.size - 1;
  RomEvidence* evidence = evidence_for(job, DoctorCommand::check);
  Progress progress(job, 0, last);
  progress.show(0, ProgressKind::always);
  PoweredSocket socket(job.board, job.type, SocketPower::read);
  if (!socket.powered()) return not_powered(job, socket);
  board_set_address(job.board, 0);
  RomOutcome outcome = RomOutcome::ok;
  for (uint32_t a = 0;; ++a) {
    progress.show(a, ProgressKind::every_4096);
    if (board_lost_at(job, a, 0)) return finish(job, socket, RomOutcome::not_answering);
    uint8_t byte = rom_read_byte(job.board, job.type);
    if (evidence != nullptr) evidence->read(byte);
    if (byte != 0xFF) {
      job.report.not_blank(a, byte);
      note_failure(job, evidence, a, a, 0xFF, byte, static_cast<uint8_t>(~byte));
      outcome = RomOutcome::failed;
    }
    board_next_address(job.board);
    if (a >= last) {
      progress.show_end(a);
      return finish(job, socket, outcome);
    }
    if (job.report.stop_wanted()) return finish(job, socket, RomOutcome::stopped);
  }
}

RomOutcome rom_write(const RomJob& job, RomState& state) {
  const SplitMode mode = job.range.split_mode;
  uint32_t a = job.range.data_start;
  Progress progress(job, job.range.data_start, job.range.data_end);
  progress.show(a, ProgressKind::always);
  state.max_pulses = 0;
  RomEvidence* evidence = evidence_for(job, DoctorCommand::write);
  if (evidence != nullptr) evidence->budget_pulses = budget_pulses(job.type);
  PoweredSocket socket(job.board, job.type, SocketPower::program);
  if (!socket.powered()) return not_powered(job, socket);
  board_set_address(job.board, rom_start_address(a, job.type.size, mode));
  for (;;) {
    progress.show(a, ProgressKind::write);
    if (in_lane(a, mode) && !job.wanted_at(a)) {
      board_next_address(job.board);  // a byte the file does not hold stays as the chip has it
    } else if (in_lane(a, mode)) {
      uint8_t wanted = buf_get(job.buf, a);
      uint8_t present = rom_verify_read(job.board, job.type);
      if (evidence != nullptr) evidence->read_before_pulse(rom_address_of(job, a), present);
      // Programming only clears bits: a 1 wanted over a 0 needs an erase.
      if ((wanted & ~present) != 0) {
        progress.show_end(a);
        job.report.needs_erase();
        note_failure(job, evidence, a, rom_address_of(job, a), wanted, present, static_cast<uint8_t>(wanted & ~present));
        if (evidence != nullptr) evidence->no_erase = true;
        note_write_stop(job, evidence, a, present, state.max_pulses);
        return finish(job, socket, RomOutcome::failed);
      }
      if (present != wanted) {
        const int16_t slowest = state.max_pulses;
        ProgramResult programmed = rom_program_byte(job.board, job.type, state, wanted);
        if (evidence != nullptr && state.max_pulses > slowest) evidence->slowest_at = rom_address_of(job, a);
        // The first pulse whose wait was given up ends the write.
        if (programmed.wait == TimerWait::given_up) return finish(job, socket, RomOutcome::not_answering);
        job.report.signal_point();
        if (evidence != nullptr) evidence->read(programmed.back);
        if (programmed.back != wanted) {
          job.report.mismatch(a, wanted, programmed.back);
          note_failure(job, evidence, a, rom_address_of(job, a), wanted, programmed.back,
                       static_cast<uint8_t>(wanted ^ programmed.back));
          if (evidence != nullptr) evidence->not_programmed = true;
          note_write_stop(job, evidence, a, programmed.back, state.max_pulses);
          return finish(job, socket, RomOutcome::failed);
        }
      }
      board_next_address(job.board);
    }
    if (a >= job.range.data_end) {
      progress.show_end(a);
      job.report.written(state.max_pulses);
      if (evidence != nullptr) {
        evidence->written = true;
        evidence->max_pulses = state.max_pulses;
      }
      return finish(job, socket, RomOutcome::ok);
    }
    ++a;
    if (job.report.stop_wanted()) return finish(job, socket, RomOutcome::stopped);
  }
}

RomOutcome rom_confirm_address_line(const RomJob& job, RomEvidence& e) {
  using Confirmation = RomEvidence::Confirmation;
  if (!std::has_single_bit(e.write_partner_bits)) return RomOutcome::ok;
  const uint32_t line = e.write_partner_bits;
  const uint32_t failed = e.failed_at;
  // The failing byte, its partner, and up to three bytes the write
  // programmed with their partners across the line, not yet written: with
  // the line held, each pair gives one cell.
  std::array<uint32_t, RomEvidence::confirm_limit> at{};
  size_t count = 0;
  at[count++] = failed;
  at[count++] = failed ^ line;
  const uint32_t any = job.range.data_start;  // a lane address of the range's block
  for (uint32_t q = e.blank_from, looked = 0; q < failed && count + 2 <= at.size() && looked < 4096; ++q, ++looked) {
    if ((q & line) != 0 || q == (failed ^ line) || !e.programmed_from_blank(q, failed) || (q | line) <= failed) continue;
    if ((q | line) >= job.type.size || buf_get(job.buf, lane_of(job, any, q)) == 0xFF) continue;
    at[count++] = q;
    at[count++] = q | line;
  }
  std::array<uint8_t, RomEvidence::confirm_limit> read{};
  PoweredSocket socket(job.board, job.type, SocketPower::read);
  if (!socket.powered()) return not_powered(job, socket);
  for (size_t i = 0; i < count; ++i) {
    board_set_address(job.board, at[i]);
    read[i] = rom_read_byte(job.board, job.type);
  }
  const RomOutcome outcome = finish(job, socket, RomOutcome::ok);
  if (outcome != RomOutcome::ok) return outcome;
  if (read[0] != e.failed_read) {
    e.confirmation = Confirmation::disagrees;
    e.confirm_read = read[0];
    return outcome;
  }
  e.confirmation = Confirmation::confirmed;
  for (size_t i = 0; i < count; i += 2)
    if (read[i] != read[i + 1]) e.confirmation = Confirmation::set_aside;
  return outcome;
}

}  // namespace zek
