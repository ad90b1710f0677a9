// The EPROM in the simulated socket, driven through the board by the command
// bytes of the socket sequences: every chip reads and programs under the
// sequences of its own wiring class, and a sequence with one byte wrong, the
// wrong levels or the wrong chip in the socket is refused.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "rom/catalogue.h"
#include "sim/pc.h"
#include "sim/settings.h"

namespace zek::sim {
namespace {

SimSettings settings_of(const std::string& text) {
  std::string error;
  auto settings = parse_sim_settings(text, error);
  EXPECT_TRUE(settings) << error;
  return settings.value_or(SimSettings{});
}

// The bytes each wiring class sends, from the tables of the socket sequences.
struct ClassBytes {
  std::vector<uint8_t> power_read;     // after Vcc index 0 is selected
  std::vector<uint8_t> power_program;  // after the type's Vcc and Vpp are selected
  std::vector<uint8_t> read_open;      // a byte read: before the data is read
  std::vector<uint8_t> read_close;     // and after it
  std::vector<uint8_t> pulse_open;     // a pulse, with the data on the pins: before the wait
  std::vector<uint8_t> pulse_close;    // and after it
  std::vector<uint8_t> verify_open;    // a verify read, with a settle after the first byte
  std::vector<uint8_t> verify_close;
};

const std::array<ClassBytes, 7> class_bytes = {{
    {.power_read = {0x85, 0x95, 0x8F}, .power_program = {0x85, 0x95, 0x8F},
     .read_open = {0x94, 0x8E}, .read_close = {0x8F, 0x95}, .pulse_open = {0x97}, .pulse_close = {0x96},
     .verify_open = {0x8E, 0x94}, .verify_close = {0x95, 0x8F}},
    {.power_read = {0x87, 0x95, 0x93, 0x99, 0x8B}, .power_program = {0x87, 0x93, 0x99, 0x8B},
     .read_open = {0x94, 0x92}, .read_close = {0x93, 0x95}, .pulse_open = {0x9B}, .pulse_close = {0x9A},
     .verify_open = {0x92}, .verify_close = {0x93}},
    {.power_read = {0x87, 0x95, 0x93, 0x8B}, .power_program = {0x87, 0x95, 0x93, 0x8B},
     .read_open = {0x94, 0x92}, .read_close = {0x93, 0x95}, .pulse_open = {0x97}, .pulse_close = {0x96},
     .verify_open = {0x92}, .verify_close = {0x93}},
    {.power_read = {0x87, 0x95, 0x8F}, .power_program = {0x87, 0x95, 0x8F},
     .read_open = {0x94, 0x8E}, .read_close = {0x8F, 0x95}, .pulse_open = {0x97}, .pulse_close = {0x96},
     .verify_open = {0x8E, 0x94}, .verify_close = {0x95, 0x8F}},
    {.power_read = {0x89, 0x95, 0x93, 0x9D, 0x8D}, .power_program = {0x89, 0x93, 0x9D, 0x8D},
     .read_open = {0x94, 0x92}, .read_close = {0x93, 0x95}, .pulse_open = {0x9F}, .pulse_close = {0x9E},
     .verify_open = {0x92}, .verify_close = {0x93}},
    {.power_read = {0x89, 0x95, 0x93, 0x8D}, .power_program = {0x89, 0x95, 0x93, 0x8D},
     .read_open = {0x94, 0x92}, .read_close = {0x93, 0x95}, .pulse_open = {0x97}, .pulse_close = {0x96},
     .verify_open = {0x92}, .verify_close = {0x93}},
    {.power_read = {0x89, 0x95, 0x8F}, .power_program = {0x89, 0x95, 0x8F},
     .read_open = {0x94, 0x8E}, .read_close = {0x8F, 0x95}, .pulse_open = {0x97}, .pulse_close = {0x96},
     .verify_open = {0x8E, 0x94}, .verify_close = {0x95, 0x8F}},
}};

// Everything one catalogue type's sequences are made of.
struct Sequences {
  ClassBytes bytes;
  uint8_t data_on = 0x91;
  uint8_t data_off = 0x90;
  uint16_t vcc_index;
  uint16_t vpp_index;
  uint16_t tpw;
  int16_t add;
};

const RomType& catalogue_type(const std::string& name) {
  for (const RomType& t : builtin_rom_types)
    if (name == t.name) return t;
  ADD_FAILURE() << "no catalogue type " << name;
  return builtin_rom_types[default_rom_type];
}

Sequences sequences_of(const RomType& t) {
  return {.bytes = class_bytes[static_cast<size_t>(t.pinout)], .vcc_index = t.vcc_index,
          .vpp_index = t.vpp_index, .tpw = t.tpw, .add = t.add};
}
Sequences sequences_of(const std::string& type) { return sequences_of(catalogue_type(type)); }

// The chip a type is for: its title without "(normal)" or "(quick)".
std::string chip_of(const RomType& t) {
  std::string title = t.title;
  return title.substr(0, title.find('('));
}

// Bench time of one command (the byte, three settles, the strobe) and of one
// status read of a data bit, with the settle count 2.
constexpr uint64_t command_ns = 11 * port_access_ns;
constexpr uint64_t bit_read_ns = 4 * port_access_ns;
constexpr uint64_t verify_settle_ns = 20 * port_access_ns;
constexpr uint32_t pulse_budget_us = 10000;

// A simulated PC whose board is driven a command at a time.
struct Bench {
  explicit Bench(const std::string& settings) : pc(settings_of(settings)) { pc.violation_log().to_stderr = false; }

  Board& board() { return pc.board(); }
  Eprom& chip() { return *pc.eprom(); }

  void command(uint8_t byte) {
    pc.clock().advance(command_ns);
    board().drive_data(byte);
    board().drive_strobe(true);
    board().drive_strobe(false);
  }
  void commands(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) command(b);
  }
  uint8_t read_data() {
    unsigned result = 0;
    for (int bit = 7; bit >= 0; --bit) {
      pc.clock().advance(bit_read_ns);
      board().drive_data(static_cast<uint8_t>(bit << 4));
      result = result << 1 | (board().read_status() ? 0u : 1u);
    }
    return static_cast<uint8_t>(result);
  }
  void write_data(uint8_t value) {
    command(value & 0x0F);
    command(static_cast<uint8_t>(0x10 | value >> 4));
  }
  void set_address(uint32_t address) {
    command(0x20);
    command(0x30);
    for (uint32_t i = 0; i < address >> 10; ++i) command(0x50);
    for (uint32_t i = 0; i < (address & 0x3FF); ++i) command(0x40);
  }
  // Timer runs of the largest step that fits, until the time is covered.
  void wait_us(int64_t us) {
    do {
      unsigned k = 15;
      while (k > 0 && board_timer_us[k] > us) --k;
      for (unsigned bit = 0; bit < 4; ++bit) command(static_cast<uint8_t>(0xA8 + 2 * bit + ((k >> bit) & 1)));
      command(0x60);
      board().drive_data(0x80);
      while (!board().read_status()) {
      }
      us -= board_timer_us[k];
    } while (us > 0);
  }
  void select_vcc(uint16_t index) {
    command(static_cast<uint8_t>(0xA0 + (index & 1)));
    command(static_cast<uint8_t>(0xA2 + ((index >> 1) & 1)));
    command(0x81);
  }
  void select_vpp(uint16_t index) {
    command(static_cast<uint8_t>(0xA4 + (index & 1)));
    command(static_cast<uint8_t>(0xA6 + ((index >> 1) & 1)));
    command(0x83);
  }

  void power_read(const Sequences& q) {
    command(0xE0);
    wait_us(10000);
    select_vcc(0);
    wait_us(500000);
    commands(q.bytes.power_read);
    wait_us(1000);
  }
  void power_program(const Sequences& q) {
    command(0xE0);
    wait_us(10000);
    select_vcc(q.vcc_index);
    select_vpp(q.vpp_index);
    wait_us(500000);
    commands(q.bytes.power_program);
    wait_us(1000);
  }
  void power_off() {
    command(0x20);
    command(0x30);
    commands({0x8C, 0x8A, 0x8E});
    wait_us(100);
    command(0xE0);
    wait_us(200000);
  }
  uint8_t read_byte(const Sequences& q) {
    commands(q.bytes.read_open);
    uint8_t byte = read_data();
    commands(q.bytes.read_close);
    return byte;
  }
  void pulse(const Sequences& q, uint8_t data, int64_t us) {
    write_data(data);
    command(q.data_on);
    commands(q.bytes.pulse_open);
    wait_us(us);
    commands(q.bytes.pulse_close);
    command(q.data_off);
  }
  uint8_t verify_read(const Sequences& q) {
    for (size_t i = 0; i < q.bytes.verify_open.size(); ++i) {
      command(q.bytes.verify_open[i]);
      if (i == 0) pc.clock().advance(verify_settle_ns);
    }
    uint8_t byte = read_data();
    commands(q.bytes.verify_close);
    return byte;
  }
  // Program and verify: pulses of tpw until the byte reads back or the
  // budget is spent, then the additional pulse.
  struct Programmed {
    uint8_t read_back;
    unsigned pulses;
  };
  Programmed program_byte(const Sequences& q, uint8_t data) {
    unsigned pulses = 0;
    uint32_t width = 0;
    uint8_t r = 0;
    do {
      pulse(q, data, q.tpw);
      width += q.tpw;
      ++pulses;
      r = verify_read(q);
    } while (r != data && width < pulse_budget_us);
    if (r == data && q.add != 0) {
      pulse(q, data, int64_t{q.add} * width);
      r = verify_read(q);
    }
    return {r, pulses};
  }

  // The rules broken, each once, in the order they were first broken.
  std::vector<ViolationKind> violation_kinds() const {
    std::vector<ViolationKind> kinds;
    for (const Violation& v : pc.violations())
      if (std::find(kinds.begin(), kinds.end(), v.kind) == kinds.end()) kinds.push_back(v.kind);
    return kinds;
  }

  Pc pc;
};

uint32_t next_random(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

TEST(SimEprom, EveryCatalogueTypeProgramsAndReadsItsChip) {
  for (size_t i = 0; i < builtin_rom_types.size(); ++i) {
    const RomType& type = builtin_rom_types[i];
    SCOPED_TRACE(type.title);
    Bench b("chip=" + chip_of(type) + ",seed=" + std::to_string(i + 1));
    ASSERT_NE(b.pc.eprom(), nullptr);
    Sequences q = sequences_of(type);

    // Both ends, a 1 KB step and scattered cells, each given a byte that is not erased.
    uint32_t state = static_cast<uint32_t>(i);
    std::map<uint32_t, uint8_t> wanted;
    for (uint32_t a : {0u, 1u, 0x3FFu, 0x400u, type.size / 2 + 0x55, type.size - 2, type.size - 1})
      wanted[a] = 0;
    while (wanted.size() < 24) wanted[next_random(state) & (type.size - 1)] = 0;
    for (auto& [address, data] : wanted) {
      data = static_cast<uint8_t>(next_random(state));
      if (data == 0xFF) data = 0x00;
    }

    b.power_program(q);
    for (const auto& [address, data] : wanted) {
      b.set_address(address);
      EXPECT_EQ(b.verify_read(q), 0xFF) << std::hex << address;
      Bench::Programmed p = b.program_byte(q, data);
      EXPECT_EQ(p.read_back, data) << std::hex << address;
    }
    b.power_off();
    b.pc.command_wait();

    auto cells = b.chip().cells();
    auto programmed = [](uint8_t c) { return c != 0xFF; };
    size_t not_erased = static_cast<size_t>(std::count_if(cells.begin(), cells.end(), programmed));
    EXPECT_EQ(not_erased, wanted.size()) << "only the addressed cells are programmed";

    b.power_read(q);
    for (uint32_t a : {0u, 1u, 2u, 0x3FFu, 0x400u, type.size / 2 + 0x55, type.size - 3, type.size - 2, type.size - 1}) {
      b.set_address(a);
      uint8_t expected = wanted.count(a) ? wanted[a] : 0xFF;
      EXPECT_EQ(b.read_byte(q), expected) << std::hex << a;
    }
    for (const auto& [address, data] : wanted) {
      b.set_address(address);
      EXPECT_EQ(b.read_byte(q), data) << std::hex << address;
    }
    b.power_off();
    b.pc.command_wait();
    EXPECT_TRUE(b.pc.violations().empty()) << b.pc.violations().front().line;
  }
}

TEST(SimEprom, AWholeChipReadsBackAddressByAddress) {
  Bench b("chip=27801");
  Sequences q = sequences_of("801");
  auto cells = b.chip().cells();
  uint32_t state = 99;
  std::vector<uint8_t> image(cells.size());
  for (uint8_t& byte : image) byte = static_cast<uint8_t>(next_random(state));
  std::copy(image.begin(), image.end(), cells.begin());

  auto start = std::chrono::steady_clock::now();
  b.power_read(q);
  b.set_address(0);
  size_t wrong = 0;
  for (size_t a = 0; a < image.size(); ++a) {
    if (b.read_byte(q) != image[a]) ++wrong;
    b.command(0x40);
  }
  EXPECT_EQ(b.read_byte(q), image[0]) << "the counter wraps to 0 after the last address";
  b.power_off();
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_EQ(wrong, 0u);
  EXPECT_TRUE(b.pc.violations().empty());
  RecordProperty("whole_27801_read_ms", static_cast<int>(took.count()));
}

// One sequence changed, or the wrong levels or chip: what the chip does with it.
struct Refusal {
  const char* what;
  const char* type;  // the catalogue type whose sequences are sent
  const char* chip;  // the chip in the socket; null for the type's own
  void (*change)(Sequences&);
  bool programmed;  // the cell took the byte
  bool verified;    // the verify read gave it back
  bool reads;       // a cell programmed before reads back through the read sequences
  std::vector<ViolationKind> violations;
};

void replace(std::vector<uint8_t>& bytes, uint8_t from, uint8_t to) {
  std::replace(bytes.begin(), bytes.end(), from, to);
}
void remove(std::vector<uint8_t>& bytes, uint8_t byte) { bytes.erase(std::find(bytes.begin(), bytes.end(), byte)); }

struct Outcome {
  bool programmed;
  bool verified;
  bool reads;
  std::vector<ViolationKind> violations;
};

Outcome run_refusal(const Refusal& r) {
  const RomType& type = catalogue_type(r.type);
  Sequences q = sequences_of(type);
  r.change(q);
  Bench b(std::string("chip=") + (r.chip ? r.chip : chip_of(type)));
  constexpr uint32_t program_at = 0x123;
  constexpr uint32_t stored_at = 0x2A5;
  constexpr uint8_t wanted = 0x5A;
  constexpr uint8_t stored = 0xC3;
  b.chip().cells()[stored_at] = stored;

  b.power_program(q);
  b.set_address(program_at);
  Bench::Programmed p = b.program_byte(q, wanted);
  b.power_off();
  b.power_read(q);
  b.set_address(stored_at);
  uint8_t read = b.read_byte(q);
  b.power_off();
  return {b.chip().cells()[program_at] == wanted, p.read_back == wanted, read == stored, b.violation_kinds()};
}

TEST(SimEprom, OneWrongByteOrLevelOrChipIsRefused) {
  using V = ViolationKind;
  const Refusal cases[] = {
      {"Vpp line of the 32-pin position for a 28-pin chip", "256", nullptr,
       [](Sequences& q) { replace(q.bytes.power_program, 0x8B, 0x8D); }, false, false, true, {}},
      {"Vpp onto the output-enable pin of a chip with its own Vpp pin", "64A", nullptr,
       [](Sequences& q) { replace(q.bytes.power_program, 0x8B, 0x8F); }, false, false, true, {V::over_rating}},
      // OE/Vpp stays low until the first verify read raises it, so the first
      // pulse also enables the outputs against the latch.
      {"Vpp on the address pin where a 27512 has no Vpp pin", "512", nullptr,
       [](Sequences& q) { replace(q.bytes.power_program, 0x8F, 0x8B); }, false, false, true,
       {V::over_rating, V::bus_contention}},
      {"pulse on the 28-pin position's PGM line for a 32-pin chip", "101", nullptr,
       [](Sequences& q) {
         q.bytes.pulse_open = {0x9B};
         q.bytes.pulse_close = {0x9A};
       },
       false, false, true, {}},
      {"pulse on chip enable for a chip pulsed on PGM", "201", nullptr,
       [](Sequences& q) {
         q.bytes.pulse_open = {0x97};
         q.bytes.pulse_close = {0x96};
       },
       false, false, true, {}},
      // With OE low and Vpp on, the chip is in program verify and outputs
      // against the latch around the first pulse, until the first verify
      // read's closing byte raises OE.
      {"output enable left low while programming", "201", nullptr,
       [](Sequences& q) { remove(q.bytes.power_program, 0x93); }, true, true, true, {V::bus_contention}},
      {"PGM not held high: programs, but never verifies", "64", nullptr,
       [](Sequences& q) { remove(q.bytes.power_program, 0x99); }, true, false, true, {}},
      {"chip enabled during a verify of a chip verified with CE high", "256", nullptr,
       [](Sequences& q) { q.bytes.verify_open.insert(q.bytes.verify_open.begin(), 0x94); }, true, false, true, {}},
      {"data latch never put on the pins", "32A", nullptr, [](Sequences& q) { q.data_on = 0x90; }, false, false, true,
       {}},
      {"Vpp pin switched on before the chip's Vcc", "256", nullptr,
       [](Sequences& q) { q.bytes.power_program = {0x8B, 0x87, 0x95, 0x93}; }, true, true, true, {V::vpp_without_vcc}},
      {"chip enable missing from a read", "512", nullptr, [](Sequences& q) { remove(q.bytes.read_open, 0x94); }, true,
       true, false, {}},
      {"data latch on while reading", "401", nullptr,
       [](Sequences& q) { q.bytes.read_open.insert(q.bytes.read_open.begin(), 0x91); }, true, true, false,
       {V::bus_contention}},
      {"the OE line of another class in a read", "801", nullptr,
       [](Sequences& q) { replace(q.bytes.read_open, 0x8E, 0x92); }, true, true, false, {}},
      {"PGM not held high in a read of a 2764", "64", nullptr, [](Sequences& q) { remove(q.bytes.power_read, 0x99); },
       true, true, false, {}},
      {"Vpp pin not at Vcc in a read of a 27128", "128", nullptr,
       [](Sequences& q) { remove(q.bytes.power_read, 0x8B); }, true, true, false, {}},
      {"the 28-pin position's Vcc for a 24-pin chip", "32", nullptr,
       [](Sequences& q) { replace(q.bytes.power_read, 0x85, 0x87); }, true, true, false, {}},
      {"Vpp one level up (13 V)", "256", nullptr, [](Sequences& q) { q.vpp_index = 1; }, false, false, true, {}},
      {"Vcc one level up (6.25 V)", "256", nullptr, [](Sequences& q) { q.vcc_index = 2; }, false, false, true, {}},
      {"Vcc of the 2732 (5 V) for a 27512", "512", nullptr, [](Sequences& q) { q.vcc_index = 0; }, false, false, true,
       {}},
      {"21 V for a 2732 that takes 25 V", "N32", nullptr, [](Sequences& q) { q.vpp_index = 2; }, false, false, true,
       {}},
      {"a 2764 where a 2764A is selected: 12.5 V is too little", "64A", "2764", [](Sequences&) {}, false, false, true,
       {}},
      {"a 2764A where a 2764 is selected: 21 V damages it", "64", "2764A", [](Sequences&) {}, false, false, true,
       {V::over_rating}},
      {"a 27512 where a 27256 is selected", "256", "27512", [](Sequences&) {}, false, false, true, {V::over_rating}},
      {"a 27256 where a 27512 is selected", "512", "27256", [](Sequences&) {}, false, false, false, {V::over_rating}},
      {"a 27801 where a 27256 is selected", "256", "27801", [](Sequences&) {}, false, false, false, {V::over_rating}},
      {"a 2732 where a 2764 is selected", "64", "2732", [](Sequences&) {}, false, false, false, {}},
  };
  for (const Refusal& r : cases) {
    SCOPED_TRACE(r.what);
    Outcome o = run_refusal(r);
    EXPECT_EQ(o.programmed, r.programmed);
    EXPECT_EQ(o.verified, r.verified);
    EXPECT_EQ(o.reads, r.reads);
    EXPECT_EQ(o.violations, r.violations);
  }
}

TEST(SimEprom, VppAboveItsRatingDamagesTheChipForTheRun) {
  struct Case {
    const char* chip;
    const char* type;
    uint16_t vpp_index;
  };
  const Case cases[] = {{"2764", "64", 3}, {"2764A", "64A", 2}, {"2732A", "32A", 3}, {"27256", "256", 2},
                        {"27801", "801", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chip);
    Bench b(std::string("chip=") + c.chip);
    Sequences good = sequences_of(c.type);
    Sequences over = good;
    over.vpp_index = c.vpp_index;
    b.chip().cells()[0x40] = 0x3C;

    b.power_program(over);
    b.set_address(0x10);
    b.program_byte(over, 0x00);
    b.power_off();
    EXPECT_TRUE(b.chip().damaged());
    ASSERT_EQ(b.violation_kinds(), std::vector<ViolationKind>{ViolationKind::over_rating});
    const Violation& v = b.pc.violations().front();
    EXPECT_EQ(v.command, good.bytes.power_program.back()) << "the Vpp line's byte brought the voltage to the pin";
    char ending[16];
    std::snprintf(ending, sizeof ending, "(command %02X)", v.command);
    EXPECT_EQ(v.line.rfind("sim: " + std::string(c.chip) + ": ", 0), 0u) << v.line;
    EXPECT_TRUE(v.line.ends_with(ending)) << v.line;

    // The right levels afterwards program nothing; what the chip holds still reads.
    size_t violations = b.pc.violations().size();
    b.power_program(good);
    b.set_address(0x10);
    Bench::Programmed p = b.program_byte(good, 0x00);
    b.power_off();
    EXPECT_NE(p.read_back, 0x00);
    EXPECT_EQ(b.chip().cells()[0x10], 0xFF);
    b.power_read(good);
    b.set_address(0x40);
    EXPECT_EQ(b.read_byte(good), 0x3C);
    b.power_off();
    EXPECT_EQ(b.pc.violations().size(), violations);
  }
}

TEST(SimEprom, ACellTakesItsDataOnlyWithItsDoseAndOnlyClearsBits) {
  Bench b("chip=27256,weak=100:3,101:3,102:3,dead=200");
  Sequences q = sequences_of("256");
  auto cells = b.chip().cells();
  b.power_program(q);

  // A dose of three pulses: not after two, after the third; partial doses
  // add up over pulses of any width.
  b.set_address(0x100);
  b.pulse(q, 0x00, 1000);
  b.pulse(q, 0x00, 1000);
  EXPECT_EQ(cells[0x100], 0xFF);
  EXPECT_EQ(b.verify_read(q), 0xFF);
  b.pulse(q, 0x00, 1000);
  EXPECT_EQ(cells[0x100], 0x00);
  b.set_address(0x101);
  b.pulse(q, 0x00, 1500);
  EXPECT_EQ(cells[0x101], 0xFF);
  b.pulse(q, 0x00, 1500);
  EXPECT_EQ(cells[0x101], 0x00);
  b.set_address(0x102);
  b.pulse(q, 0x00, 3000);
  EXPECT_EQ(cells[0x102], 0x00);

  // Bits only clear: a second byte clears what the first left set, and
  // nothing sets a cleared bit again.
  b.set_address(0x300);
  EXPECT_EQ(b.program_byte(q, 0xF0).read_back, 0xF0);
  EXPECT_EQ(b.program_byte(q, 0x0F).read_back, 0x00);
  EXPECT_EQ(cells[0x300], 0x00);
  b.set_address(0x301);
  EXPECT_EQ(b.program_byte(q, 0xA5).read_back, 0xA5);
  for (int i = 0; i < 5; ++i) b.pulse(q, 0xFF, 10000);
  EXPECT_EQ(cells[0x301], 0xA5);

  // A dead cell takes nothing, not even one long pulse.
  b.set_address(0x200);
  Bench::Programmed dead = b.program_byte(q, 0x00);
  EXPECT_EQ(dead.read_back, 0xFF);
  EXPECT_EQ(dead.pulses, 10u);
  b.pulse(q, 0x00, 50000);
  EXPECT_EQ(cells[0x200], 0xFF);

  b.power_off();
  EXPECT_TRUE(b.pc.violations().empty());
}

TEST(SimEprom, AWeakCellNeedsItsPulses) {
  struct Case {
    const char* type;
    uint16_t weak_pulses;
    unsigned pulses;
    bool programs;
  };
  const Case cases[] = {
      {"512", 1, 1, true}, {"512", 2, 2, true}, {"512", 3, 3, true},  {"512", 7, 7, true},
      {"512", 10, 10, true}, {"512", 11, 10, false}, {"N32", 11, 1, true}, {"N32", 50, 1, true},
      {"N32", 51, 1, false},
  };
  for (const Case& c : cases) {
    const RomType& type = catalogue_type(c.type);
    SCOPED_TRACE(std::string(type.title) + " weak " + std::to_string(c.weak_pulses));
    Bench b("chip=" + chip_of(type) + ",weak=40:" + std::to_string(c.weak_pulses));
    Sequences q = sequences_of(type);
    b.power_program(q);
    b.set_address(0x40);
    Bench::Programmed p = b.program_byte(q, 0x81);
    b.power_off();
    EXPECT_EQ(p.pulses, c.pulses);
    EXPECT_EQ(p.read_back == 0x81, c.programs);
    EXPECT_EQ(b.chip().cells()[0x40] == 0x81, c.programs);
  }
}

TEST(SimEprom, DosesDrawnFromTheSeedSuitBothKindsOfPulse) {
  constexpr uint64_t pulse_ns = 1'000'000;  // 1000 µs
  const uint32_t size = chip_spec(ChipModel::c27256).size;
  std::vector<uint64_t> first;
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE(seed);
    Pc pc(settings_of("chip=27256,seed=" + std::to_string(seed)));
    const Eprom& e = *pc.eprom();
    size_t within_one = 0;
    size_t within_three = 0;
    uint64_t most = 0;
    for (uint32_t cell = 0; cell < size; ++cell) {
      uint64_t dose = e.dose_ns(cell);
      ASSERT_GT(dose, 0u);
      most = std::max(most, dose);
      within_one += dose <= pulse_ns;
      within_three += dose <= 3 * pulse_ns;
    }
    // Every cell within the ten pulses of the quick algorithm, which is a
    // fifth of one 50000 µs pulse; nearly all within three; and enough that
    // need more than one for the verify loop to matter.
    EXPECT_LE(most, 10 * pulse_ns);
    EXPECT_GE(within_three, size * 9 / 10);
    EXPECT_LE(within_one, size * 95 / 100);
    if (seed == 1) {
      for (uint32_t cell = 0; cell < size; ++cell) first.push_back(e.dose_ns(cell));
    } else {
      size_t same = 0;
      for (uint32_t cell = 0; cell < size; ++cell) same += e.dose_ns(cell) == first[cell];
      EXPECT_LT(same, size / 100) << "another seed, other doses";
    }
  }
  Pc again(settings_of("chip=27256,seed=1"));
  for (uint32_t cell = 0; cell < size; ++cell) ASSERT_EQ(again.eprom()->dose_ns(cell), first[cell]);
}

std::vector<uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void program(Bench& b, const Sequences& q, uint32_t address, uint8_t data) {
  b.set_address(address);
  EXPECT_EQ(b.program_byte(q, data).read_back, data);
}

TEST(SimEprom, AnImageFileKeepsTheCellsBetweenRuns) {
  const std::string path = testing::TempDir() + "zek_sim_image_" + std::to_string(::getpid()) + ".bin";
  const std::string settings = "chip=2764,image=" + path;
  std::remove(path.c_str());
  Sequences q = sequences_of("64");
  {
    Bench b(settings);
    ASSERT_EQ(b.pc.setup_error(), "");
    ASSERT_TRUE(b.chip().in_file());
    EXPECT_EQ(file_bytes(path), std::vector<uint8_t>(8192, 0xFF)) << "created erased";
    b.power_program(q);
    program(b, q, 0x0000, 0x12);
    program(b, q, 0x1FFF, 0x34);
    std::vector<uint8_t> now = file_bytes(path);
    ASSERT_EQ(now.size(), 8192u);
    EXPECT_EQ(now[0x0000], 0x12) << "in the file while the chip is still in use";
    EXPECT_EQ(now[0x1FFF], 0x34);
    b.power_off();
  }
  {
    Bench b(settings);
    b.power_read(q);
    const std::pair<uint32_t, uint8_t> kept[] = {{0x0000, 0x12}, {0x0001, 0xFF}, {0x1FFF, 0x34}};
    for (auto [address, data] : kept) {
      b.set_address(address);
      EXPECT_EQ(b.read_byte(q), data) << std::hex << address;
    }
    b.power_off();
  }

  // Killed in the middle of a write: what was programmed is in the file.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Bench b(settings);
    b.power_program(q);
    b.set_address(0x100);
    b.program_byte(q, 0x56);
    ::kill(::getpid(), SIGKILL);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  std::vector<uint8_t> after = file_bytes(path);
  ASSERT_EQ(after.size(), 8192u);
  EXPECT_EQ(after[0x100], 0x56);

  // The same file for a chip of another size is refused, naming the file.
  Pc wrong(settings_of("chip=27256,image=" + path));
  EXPECT_EQ(wrong.setup_error(), "ZEK_SIM: image=" + path + " holds 8192 bytes, not the chip's 32768");
  EXPECT_EQ(wrong.eprom(), nullptr);
  EXPECT_EQ(file_bytes(path).size(), 8192u) << "left as it was";
  Pc directory(settings_of("chip=2764,image=" + testing::TempDir()));
  EXPECT_EQ(directory.setup_error().rfind("ZEK_SIM: image=" + testing::TempDir() + " cannot be opened: ", 0), 0u)
      << directory.setup_error();
  const std::string nowhere_path = testing::TempDir() + "no_such_folder/chip.bin";
  Pc nowhere(settings_of("chip=2764,image=" + nowhere_path));
  EXPECT_EQ(nowhere.setup_error().rfind("ZEK_SIM: image=" + nowhere_path + " cannot be created: ", 0), 0u)
      << nowhere.setup_error();
  std::remove(path.c_str());
}

// The image file cut short from outside while the chip is in use: the chip
// reads and programs on from its cells, and what it programs goes to its
// place in the file.
TEST(SimEprom, AnImageFileCutShortFromOutsideStopsNothing) {
  const std::string path = testing::TempDir() + "zek_sim_cut_" + std::to_string(::getpid()) + ".bin";
  std::remove(path.c_str());
  Sequences q = sequences_of("64");
  Bench b("chip=2764,image=" + path);
  ASSERT_EQ(b.pc.setup_error(), "");
  b.power_program(q);
  program(b, q, 0x0010, 0x12);
  ASSERT_EQ(::truncate(path.c_str(), 0), 0);
  program(b, q, 0x0800, 0x34);
  b.power_off();
  b.power_read(q);
  b.set_address(0x0010);
  EXPECT_EQ(b.read_byte(q), 0x12);  // the chip keeps what it held
  b.power_off();
  std::vector<uint8_t> after = file_bytes(path);
  ASSERT_EQ(after.size(), 0x801u);
  EXPECT_EQ(after[0x800], 0x34);
  std::remove(path.c_str());
}

TEST(SimEprom, TheSocketMustBeUnpoweredAtThePrompt) {
  for (const char* chip : {"chip=27256", "chip=none"}) {
    SCOPED_TRACE(chip);
    Bench b(chip);
    Sequences q = sequences_of("256");
    b.pc.command_wait();
    b.power_read(q);
    b.pc.command_wait();
    ASSERT_EQ(b.violation_kinds(), std::vector<ViolationKind>{ViolationKind::powered_at_prompt});
    EXPECT_EQ(b.pc.violations().front().command, b.board().last_command());
    b.power_off();
    b.pc.command_wait();
    b.command(0x87);  // one socket line is enough
    b.pc.command_wait();
    EXPECT_EQ(b.pc.violations().size(), 2u);
  }
}

TEST(SimEprom, AViolationIsOneLineOnStandardErrorAsItBegins) {
  Bench b("chip=27256");
  b.pc.violation_log().to_stderr = true;
  testing::internal::CaptureStderr();
  // Powered for reading with chip and output enabled: the chip drives the pins.
  for (uint8_t byte : {0x81, 0x87, 0x8B}) b.command(byte);
  b.command(0x91);
  b.command(0x40);
  b.command(0x40);
  b.command(0x90);
  b.command(0x91);
  std::string err = testing::internal::GetCapturedStderr();
  const std::string line = "sim: 27256: the data latch drives the data pins while the chip outputs (command 91)\n";
  EXPECT_EQ(err, line + line);
  ASSERT_EQ(b.pc.violations().size(), 2u);
  EXPECT_EQ(b.pc.violations()[1].line + "\n", line);
}

TEST(SimEprom, AnEmptySocketDrivesNothing) {
  Bench b("chip=none");
  EXPECT_EQ(b.pc.eprom(), nullptr);
  for (const char* type : {"N32", "64", "256", "801"}) {
    SCOPED_TRACE(type);
    Sequences q = sequences_of(type);
    b.power_read(q);
    b.set_address(0x123);
    EXPECT_EQ(b.read_byte(q), 0xFF);
    b.power_off();
    b.power_program(q);
    b.set_address(0x123);
    EXPECT_EQ(b.program_byte(q, 0x00).read_back, 0xFF);
    b.power_off();
  }
  EXPECT_TRUE(b.pc.violations().empty());
}

}  // namespace
}  // namespace zek::sim

namespace zek::sim {
namespace {

uint8_t cell_byte(uint32_t a) { return static_cast<uint8_t>(((a + 1) * 0x9E3779B1u) >> 24); }

// A socket pin with a fault acts on whatever chip sits there: what a read
// at an address gives, with the cells holding cell_byte. The chip reads
// the cell its faulted address pins select; a held data pin reads held.
TEST(SimEprom, ASocketPinFaultActsOnTheChipAsItsPinWould) {
  struct Case {
    std::string settings;
    const char* type;
    uint32_t address;
    int cell;       // the cell the read gives; -1: nothing drives the pins
    uint8_t low;    // data bits read 0 whatever the cell holds
    uint8_t high;   // read 1
  };
  const Case cases[] = {
      {"", "256", 0x123, 0x123, 0, 0},
      {"pin=17:low", "256", 0x123, 0x123, 0x08, 0},
      {"pin=18:high", "256", 0x123, 0x123, 0, 0x10},
      {"pin=21:open", "256", 0x123, 0x123, 0, 0x80},
      {"pin=26:open", "256", 0x001, 0x201, 0, 0},  // A9 floats high
      {"pin=26:high", "256", 0x001, 0x201, 0, 0},
      {"pin=12:low", "256", 0x123, 0x122, 0, 0},  // A0 held low
      {"pin=3:low,chip=27512", "512", 0x8123, 0x0123, 0, 0},  // A15 of a 27512
      {"pin=3:open,chip=27512", "512", 0x0123, 0x8123, 0, 0},
      {"pin=30:open", "256", 0x123, -1, 0, 0},  // no Vcc
      {"pin=3:open", "256", 0x123, -1, 0, 0},   // the 27256 reads only with Vpp at Vcc
      {"pin=24:open", "256", 0x123, -1, 0, 0},  // output enable floats high
      {"pin=22:high", "256", 0x123, -1, 0, 0},  // chip enable held high
      {"pin=28:open,chip=2732", "N32", 0x123, -1, 0, 0},
      {"pin=32:low,chip=27801", "801", 0x123, -1, 0, 0},
      {"pin=2:high,chip=27801", "801", 0x123, 0x10123, 0, 0},  // A16
      {"pin=13:low,chip=none", "256", 0x123, -1, 0x01, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    Bench b(c.settings);
    if (b.pc.eprom() != nullptr) {
      std::span<uint8_t> cells = b.chip().cells();
      for (uint32_t a = 0; a < cells.size(); ++a) cells[a] = cell_byte(a);
    }
    Sequences q = sequences_of(c.type);
    b.power_read(q);
    b.set_address(c.address);
    const uint8_t cell = c.cell < 0 ? 0xFF : cell_byte(static_cast<uint32_t>(c.cell));
    EXPECT_EQ(b.read_byte(q), (cell & ~c.low) | c.high);
    b.power_off();
    // A held data pin (not an open one) fights the chip's outputs: reported
    // once for the run.
    const bool held = (c.low | c.high) != 0 && c.settings.find(":open") == std::string::npos && b.pc.eprom() != nullptr;
    EXPECT_EQ(b.violation_kinds(), held ? std::vector<ViolationKind>{ViolationKind::pin_contention}
                                        : std::vector<ViolationKind>{});
  }
}

// A data pin with a fault passes no programming to its bit; an open Vpp pin
// programs nothing.
TEST(SimEprom, AFaultedPinProgramsNothingThrough) {
  struct Case {
    std::string settings;
    uint8_t cell;  // after programming 00 into an erased cell
  };
  const Case cases[] = {
      {"pin=17:low", 0x08}, {"pin=18:high", 0x10}, {"pin=13:open", 0x01}, {"pin=3:open", 0xFF}, {"", 0x00}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    Bench b(c.settings);
    Sequences q = sequences_of("256");
    b.power_program(q);
    b.set_address(0x40);
    b.program_byte(q, 0x00);
    b.power_off();
    EXPECT_EQ(b.chip().cells()[0x40], c.cell);
  }
}

}  // namespace
}  // namespace zek::sim
