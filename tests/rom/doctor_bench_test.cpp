// The doctor on the simulated bench: every package, a fault on one socket
// pin (held low, held high or left open) during a write onto a blank chip
// (as the one-shot write and as the dialogue's W), a verify of a good chip
// and a blank check of an erased one, and the
// findings checked to name that pin; and good chips verified against the
// wrong file, where no finding may claim a data or address line firmly.
// ZEK_DOCTOR_CASES and ZEK_DOCTOR_SEED size and seed the random faults;
// each part prints its figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "board/rig.h"
#include "buffer/store.h"
#include "rom/doctor.h"
#include "rom/operations.h"
#include "shell/dialogue_report.h"
#include "support/env_number.h"
#include "support/temp_dir.h"

namespace zek {
namespace {

using Bytes = std::vector<uint8_t>;

#ifdef ZEK_SANITIZED
constexpr int default_cases = 10;
constexpr size_t wrong_file_types = 4;
#else
constexpr int default_cases = 100;
constexpr size_t wrong_file_types = 7;
#endif

using test::env_number;

// The simulation's chip for each catalogue type, in catalogue order.
const char* const sim_chip[rom_type_count] = {"2732",  "2732A", "2732",  "2732A", "2764",  "2764A", "27128",
                                              "27128A", "27256", "27512", "27101", "27201", "27401", "27801"};

Bytes random_image(uint32_t size, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

void write_bytes(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The one-shot write (a check, the write, reads to confirm a guess), the
// dialogue's W (the write alone), V and Z.
enum class Command { write, verify, blank, dialogue_write };
constexpr size_t command_count = 4;

// One run on the bench: the chip set up by settings, the buffer holding file.
struct BenchRun {
  BenchRun(const std::string& settings, const RomType& rom_type, const Bytes& file)
      : rig(settings.c_str()), type(rom_type), memory(0x100000, 0xFF), buf(buffer_report, memory) {
    std::copy(file.begin(), file.end(), memory.begin());
  }
  RomJob job(uint32_t end) {
    return RomJob{.board = rig.b, .buf = buf, .report = lines, .type = type,
                  .range = {.data_start = 0, .data_end = end, .split_mode = SplitMode::every_byte},
                  .tally = &tally, .evidence = &evidence};
  }
  // The command as the one-shot commands run it: a write checks first,
  // and puts a guess at an address line to its reads.
  std::vector<DoctorFinding> command(Command c, uint32_t end) {
    RomJob j = job(end);
    RomOutcome outcome = RomOutcome::ok;
    switch (c) {
      case Command::write:
        outcome = rom_check_writable(j);
        if (outcome == RomOutcome::ok) {
          j.checked_writable = true;
          outcome = rom_write(j, state);
        }
        break;
      case Command::verify: outcome = rom_verify(j); break;
      case Command::blank: outcome = rom_check(j); break;
      case Command::dialogue_write: outcome = rom_write(j, state); break;
    }
    if (outcome != RomOutcome::failed && outcome != RomOutcome::ok) return {};
    std::vector<DoctorFinding> found = doctor_findings(evidence, type);
    if (c == Command::write && outcome == RomOutcome::failed && address_line_to_confirm(found) &&
        rom_confirm_address_line(j, evidence) == RomOutcome::ok)
      found = doctor_findings(evidence, type);
    return found;
  }

  test::Rig rig;
  RomType type;
  Bytes memory;
  DialogueBufferReport buffer_report{rig.con};
  BufferStore buf;
  DialogueRomReport lines{rig.con, false};
  RomState state;
  RomTally tally;
  RomEvidence evidence;
};

// What a socket pin carries in the type's package; none for a pin outside
// it, the ground pin or one the type leaves unused.
std::optional<NamedLine> pin_role(const RomType& type, uint8_t pin) {
  const PackageWiring& p = package_wiring(type.pinout);
  if (chip_pin_of(p, pin) == 0) return std::nullopt;
  auto role = [pin](ChipLine line, unsigned bit) {
    return NamedLine{.line = line, .bit = static_cast<uint8_t>(bit), .level = LineLevel::unknown, .socket_pin = pin, .chip_pin = 0};
  };
  if (pin == p.vcc) return role(ChipLine::vcc, 0);
  if (pin == p.oe) return role(ChipLine::oe, 0);
  if (pin == p.vpp) return role(ChipLine::vpp, 0);
  if (pin == p.ce) return role(ChipLine::ce, 0);
  if (pin == p.pgm) return role(ChipLine::pgm, 0);
  for (unsigned k = 0; k < 8; ++k)
    if (board_data_pins[k] == pin) return role(ChipLine::data, k);
  for (unsigned j = 0; (1u << j) < type.size; ++j)
    if (board_address_pins[j] == pin) return role(ChipLine::address, j);
  return std::nullopt;
}

const char* const fault_names[] = {"low", "high", "open"};
const char* const command_names[command_count] = {"write", "verify", "blank", "W"};

// Whether a finding names the pin; a data line at the level the fault holds it.
bool names_pin(const std::vector<DoctorFinding>& found, const NamedLine& role, int fault) {
  for (const DoctorFinding& f : found)
    for (const NamedLine& l : f.lines) {
      if (l.socket_pin != role.socket_pin) continue;
      if (role.line != ChipLine::data || l.level == LineLevel::unknown) return true;
      if ((l.level == LineLevel::low) == (fault == 0)) return true;
    }
  return false;
}

// One fault case on the bench: the findings of the command.
// Pin 0: no fault.
std::vector<DoctorFinding> fault_case(const test::TempCwd& dir, uint16_t t, uint8_t pin, int fault, Command c, uint32_t seed) {
  const RomType& type = builtin_rom_types[t];
  const Bytes image = random_image(type.size, seed);
  std::string settings = std::string("chip=") + sim_chip[t];
  if (pin != 0) settings += ",pin=" + std::to_string(pin) + ":" + fault_names[fault];
  if (c == Command::verify) {
    const std::string path = dir.path() + "/chip" + std::to_string(seed) + ".bin";
    write_bytes(path, image);
    settings += ",image=" + path;
  }
  BenchRun run(settings, type, image);
  return run.command(c, type.size - 1);
}

TEST(DoctorOnTheBench, RandomSingleFaultsAreNamedRight) {
  std::mt19937 random(static_cast<uint32_t>(env_number("ZEK_DOCTOR_SEED", 29)));
  const int cases = env_number("ZEK_DOCTOR_CASES", default_cases);
  test::TempCwd dir;
  int failing[command_count] = {}, right[command_count] = {}, clean[command_count] = {}, warned[command_count] = {};
  // Without a fault, every command is silent.
  for (uint16_t t = 0; t < rom_type_count; ++t) {
    const auto c = static_cast<Command>(t % command_count);
    EXPECT_TRUE(fault_case(dir, t, 0, 0, c, t).empty()) << builtin_rom_types[t].name << " " << command_names[t % command_count];
  }
  for (int i = 0; i < cases; ++i) {
    const auto t = static_cast<uint16_t>(random() % rom_type_count);
    const RomType& type = builtin_rom_types[t];
    std::optional<NamedLine> role;
    uint8_t pin = 0;
    while (!role) {
      pin = static_cast<uint8_t>(1 + random() % socket_pins);
      role = pin_role(type, pin);
    }
    const int fault = static_cast<int>(random() % 3);
    const auto c = static_cast<Command>(random() % command_count);
    const auto n = static_cast<size_t>(c);
    const std::vector<DoctorFinding> found = fault_case(dir, t, pin, fault, c, random());
    // A command the fault did not upset is silent; else its findings name the pin.
    if (found.empty()) {
      ++clean[n];
      continue;
    }
    // A write the fault left done, though slow, is warned about.
    if (found.front().what == FindingClass::slow_programming) {
      ++warned[n];
      continue;
    }
    ++failing[n];
    if (names_pin(found, *role, fault)) {
      ++right[n];
    } else {
      ADD_FAILURE() << type.name << " pin " << int{pin} << ":" << fault_names[fault] << " " << command_names[n]
                    << " class " << static_cast<int>(found.front().what);
    }
  }
  for (size_t n = 0; n < command_count; ++n) {
    std::printf("%s: %d of %d failing cases named right; %d done clean, %d done slowly\n", command_names[n], right[n],
                failing[n], clean[n], warned[n]);
    EXPECT_GE(right[n] * 100, failing[n] * 97) << command_names[n];
  }
}

// A good chip and the wrong file: how each file differs from the chip's image.
struct WrongFile {
  const char* what;
  bool hedge_expected;  // the evidence fits a fault as well, and the finding says so
  void (*make)(Bytes& chip, Bytes& file, uint32_t seed);
};

void flip_bytes(Bytes& bytes, unsigned count, uint32_t seed) {
  std::mt19937 random(seed);
  for (unsigned i = 0; i < count; ++i) bytes[random() % bytes.size()] ^= static_cast<uint8_t>(1 + random() % 255);
}

const WrongFile wrong_files[] = {
    {"a file of half the chip's size", false,
     [](Bytes&, Bytes& file, uint32_t) { std::fill(file.begin() + static_cast<long>(file.size() / 2), file.end(), 0xFF); }},
    {"an older, smaller image in the chip", false,
     [](Bytes& chip, Bytes&, uint32_t) { std::fill(chip.begin() + static_cast<long>(chip.size() / 2), chip.end(), 0xFF); }},
    {"an older version that differs in its upper half", false,
     [](Bytes&, Bytes& file, uint32_t seed) {
       const Bytes other = random_image(static_cast<uint32_t>(file.size()), seed + 1);
       std::copy(other.begin() + static_cast<long>(file.size() / 2), other.end(), file.begin() + static_cast<long>(file.size() / 2));
     }},
    {"tables of 16-bit words whose high bytes are 00", false,
     [](Bytes& chip, Bytes& file, uint32_t seed) {
       file = random_image(static_cast<uint32_t>(file.size()), seed + 3);
       for (size_t a = 1; a < chip.size(); a += 2) chip[a] = file[a] = 0x00;
     }},
    {"the file moved by three bytes", false,
     [](Bytes& chip, Bytes& file, uint32_t) {
       for (size_t a = 0; a < chip.size(); ++a) file[a] = a >= 3 ? chip[a - 3] : 0x00;
     }},
    {"a few bytes changed", false, [](Bytes&, Bytes& file, uint32_t seed) { flip_bytes(file, 5, seed); }},
    {"one byte changed", false, [](Bytes&, Bytes& file, uint32_t seed) { flip_bytes(file, 1, seed); }},
    {"many bytes changed", false, [](Bytes&, Bytes& file, uint32_t seed) { flip_bytes(file, 300, seed); }},
    {"a blank chip", false, [](Bytes& chip, Bytes&, uint32_t) { std::fill(chip.begin(), chip.end(), 0xFF); }},
    {"another file altogether", false,
     [](Bytes&, Bytes& file, uint32_t seed) { file = random_image(static_cast<uint32_t>(file.size()), seed + 2); }},
    {"text in the chip, a program in the file", false,
     [](Bytes& chip, Bytes&, uint32_t) {
       for (uint8_t& b : chip) b = static_cast<uint8_t>(0x20 + b % 0x5F);
     }},
    {"one flag bit changed in many bytes", false,
     [](Bytes&, Bytes& file, uint32_t) {
       for (size_t a = 0; a < file.size(); a += 97) file[a] ^= 0x20;
     }},
    {"a smaller image written twice", true,
     [](Bytes& chip, Bytes&, uint32_t) {
       std::copy(chip.begin(), chip.begin() + static_cast<long>(chip.size() / 2), chip.begin() + static_cast<long>(chip.size() / 2));
     }},
};

// Whether a finding names a data or address line, and whether firmly.
struct HardwareHint {
  bool firm = false;
  bool hedged = false;
};
HardwareHint hardware_hint(const std::vector<DoctorFinding>& found) {
  HardwareHint h;
  for (const DoctorFinding& f : found)
    for (const NamedLine& l : f.lines)
      if (l.line == ChipLine::data || l.line == ChipLine::address) (f.certainty == Certainty::firm ? h.firm : h.hedged) = true;
  return h;
}

TEST(DoctorOnTheBench, AWrongFileIsNoFault) {
  test::TempCwd dir;
  int cases = 0, firm = 0, hedged = 0, hedged_expected = 0;
  // A type of each size up to 256 KB, each of another wiring class.
  const uint16_t types[] = {1, 5, 6, 8, 9, 10, 11};
  for (size_t i = 0; i < wrong_file_types; ++i) {
    const RomType& type = builtin_rom_types[types[i]];
    for (const WrongFile& w : wrong_files) {
      Bytes chip = random_image(type.size, 100u + types[i]);
      Bytes file = chip;
      w.make(chip, file, 7u * types[i]);
      const std::string path = dir.path() + "/chip.bin";
      write_bytes(path, chip);
      BenchRun run(std::string("chip=") + sim_chip[types[i]] + ",image=" + path, type, file);
      const std::vector<DoctorFinding> found = run.command(Command::verify, type.size - 1);
      const HardwareHint h = hardware_hint(found);
      ++cases;
      EXPECT_FALSE(found.empty()) << type.name << ": " << w.what;
      EXPECT_FALSE(h.firm) << type.name << ": " << w.what;
      EXPECT_EQ(h.hedged, w.hedge_expected) << type.name << ": " << w.what;
      firm += h.firm ? 1 : 0;
      hedged += h.hedged ? 1 : 0;
      hedged_expected += h.hedged && w.hedge_expected ? 1 : 0;
    }
  }
  std::printf("wrong file: %d cases, %d firm hardware claims, %d hedged hardware hints (%d where both fit)\n", cases,
              firm, hedged, hedged_expected);
}

}  // namespace
}  // namespace zek
