// The doctor's lines after a failed W, V or Z, one case per class on the
// simulated bench: the fault set in ZEK_SIM's terms, the keys, and the words
// the hint must hold. A clean write and verify give no doctor line, and
// without hints the doctor says nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "board/host.h"
#include "buffer/store.h"
#include "platform/console/console_device.h"
#include "platform/console/text.h"
#include "shell/menu.h"
#include "shell/zek.h"
#include "sim/pc.h"
#include "sim/settings.h"

namespace zek {
namespace {

sim::SimSettings settings_of(const std::string& text) {
  std::string error;
  auto s = sim::parse_sim_settings(text, error);
  EXPECT_TRUE(s) << text << ": " << error;
  return s.value_or(sim::SimSettings{});
}

// A byte pattern with every address bit in it, for a chip that holds an image.
uint8_t image_byte(uint32_t a) { return static_cast<uint8_t>(((a + 1) * 0x9E3779B1u) >> 24); }

// The screen less its hint lines.
std::string without_hints(const std::string& shown) {
  std::string out;
  for (size_t at = 0; at < shown.size();) {
    size_t end = shown.find('\n', at);
    end = end == std::string::npos ? shown.size() : end + 1;
    if (shown.compare(at, 6, "hint: ") != 0) out += shown.substr(at, end - at);
    at = end;
  }
  return out;
}

// The program on a simulated PC built from ZEK_SIM settings, hints on.
struct DoctorZek {
  explicit DoctorZek(const std::string& sim, bool image, bool hints = true) : pc(settings_of(sim)), z(dev) {
    pc.violation_log().to_stderr = false;
    z.menu = menu_table();
    z.board.machine = &pc;
    z.board.simulated = true;
    z.buf.bring_up(0, z.exits);
    buf_fill_all(z.buf, 0xFF);
    z.board.host_kind = detect_host(z.board);
    select_port(z.board);
    z.board.strobe_loops = 2;
    z.con.hints = hints;
    // The chip holds the image, and the buffer too, as after a load of its file.
    if (image && pc.eprom() != nullptr) {
      std::span<uint8_t> cells = pc.eprom()->cells();
      for (uint32_t a = 0; a < cells.size(); ++a) {
        cells[a] = image_byte(a);
        buf_put(z.buf, a, image_byte(a));
      }
    }
    dev.take_output();
  }
  std::string run_all(const std::vector<std::string>& keys) {
    std::string shown;
    for (const std::string& k : keys) {
      dev.add_keys(k);
      command_step(z);
      shown += cp932_to_utf8(dev.take_output()).value_or("<not CP932>");
    }
    return shown;
  }

  ScriptDevice dev;
  sim::Pc pc;
  Zek z;
};

struct DoctorCase {
  std::string sim;                   // ZEK_SIM
  bool image;                        // the chip and the buffer hold the image first
  std::vector<std::string> keys;
  std::vector<std::string> words;    // in the hint lines after the last command; none: no hint at all
};

// The hint lines at the end of the screen.
std::string hints_of(const std::string& shown) {
  size_t at = shown.find("hint: ");
  return at == std::string::npos ? std::string{} : shown.substr(at);
}

TEST(Doctor, EachFaultIsNamedByItsClass) {
  const DoctorCase cases[] = {
      // An empty socket: every byte reads FF.
      {"chip=none", false, {"F0,FF,55\r", "V0,FF\r"}, {"256 bytes differ", "every byte read FF", "no chip"}},
      // A data pin held low: the write stops at the first byte that wants D3,
      // the verify of a chip that holds its image reads D3 as 0.
      {"pin=17:low", false, {"F0,FF,5A\r", "W0,FF\r"}, {"D3 (socket pin 17, pin 15 of the 27256)", "stuck low"}},
      {"pin=17:low", true, {"V0,7FFF\r"}, {"D3 (socket pin 17, pin 15 of the 27256) reads 0", "the other bits right"}},
      // After that write stopped, the chip reads blank but for D3.
      {"pin=17:low", false, {"F0,FF,5A\r", "W0,FF\r", "V0,FF\r"}, {"D3 (socket pin 17", "read 0 in all 256 bytes"}},
      // A data pin held high: the byte never reads back.
      {"pin=18:high", false, {"F0,FF,0\r", "W0,FF\r"}, {"D4 (socket pin 18", "stuck high or open"}},
      // Open and held address pins against the image.
      {"pin=26:open", true, {"V0,7FFF\r"}, {"A9 is 0", "A9 (socket pin 26, pin 24 of the 27256)", "stuck high or open"}},
      {"pin=12:low", true, {"V0,7FFF\r"}, {"A0 is 1", "A0 (socket pin 12, pin 10 of the 27256)", "stuck low"}},
      // No Vcc, no Vpp or no chip enable: nothing drives the data lines.
      {"pin=30:open", true, {"V0,7FFF\r"}, {"every byte read FF", "no Vcc (socket pin 30)"}},
      {"pin=3:open", false, {"F0,FF,0\r", "W0,FF\r"}, {"every byte read FF", "or Vpp (socket pin 3) not reaching"}},
      {"pin=22:high", true, {"V0,7FFF\r"}, {"the chip is blank", "CE/PGM (socket pin 22)"}},
      // A file of half the chip's image, or one that differs in its upper half.
      {"", true, {"F4000,7FFF,FF\r", "V0,7FFF\r"}, {"the bytes differ from 004000 up, where the file has FF"}},
      {"", true, {"F4000,7FFF,0\r", "V0,7FFF\r"}, {"only where A14 is 1: a different version of the file"}},
      // A partly programmed chip.
      {"", false, {"F0,F,0\r", "W0,F\r", "Z\r"}, {"16 bytes are not blank, the first at 000000, the last at 00000F", "16 bytes hold programmed bits", "not erased",
        "erase it longer"}},
      {"", false, {"F0,F,0\r", "W0,F\r", "F0,F,FF\r", "W0,F\r"}, {"wants a 1 where the chip holds 0", "not erased"}},
      // A cell past the pulse budget.
      {"weak=10:12", false, {"F0,FF,0\r", "W0,FF\r"}, {"would not program in 10 of 10 pulses", "worn chip", "12.5 V"}},
      // The odd ROM of a 16-bit set.
      {"pin=17:low", false, {"F0,1FF,5A\r", "W0,1FF/1\r"}, {"the /1 ROM (odd bytes): D3 (socket pin 17"}},
      // A few failures with nothing in common: cells that will not program, read back.
      {"dead=3,100", false, {"F0,FF,0\r", "W0,FF\r", "F0,FF,FF\r", "F3,3,A5\r", "F100,100,3C\r", "V0,FF\r"},
       {"4 bytes differ with nothing in common"}},
      // One byte.
      {"", true, {"F123,123,0\r", "V0,7FFF\r"}, {"1 byte differs at 000123: a single cell"}},
      // Clean: no doctor line, and no hint at all.
      {"", false, {"F0,FF,5A\r", "W0,FF\r"}, {}},
      {"", false, {"F0,FF,5A\r", "W0,FF\r", "V0,FF\r"}, {}},
  };
  for (const DoctorCase& c : cases) {
    DoctorZek t(c.sim, c.image);
    const std::string shown = t.run_all(c.keys);
    const std::string hints = hints_of(shown.substr(shown.rfind("27256 (12.5v)=")));
    const std::string what = c.sim + " " + c.keys.back();
    if (c.words.empty()) {
      EXPECT_EQ(hints, "") << what;
    }
    for (const std::string& w : c.words) EXPECT_NE(hints.find(w), std::string::npos) << what << ": " << w << "\n" << hints;
    // The system's lines stay as they are: without hints the same keys show
    // the same screen, less the hint lines.
    DoctorZek quiet(c.sim, c.image, false);
    const std::string plain = quiet.run_all(c.keys);
    EXPECT_EQ(plain.find("hint:"), std::string::npos) << what;
    EXPECT_EQ(without_hints(shown), plain) << what;
  }
}

// Random single faults of a data or address pin, on chips of each package
// holding an image, are named by their line and socket pin after V.
TEST(Doctor, RandomSingleFaultsAreNamedByTheirLine) {
  struct Chip {
    const char* sim;
    uint16_t type;  // index in the catalogue
    unsigned address_bits;
  };
  const Chip chips[] = {{"2732A", 1, 12}, {"2764", 4, 13}, {"27128", 6, 14}, {"27256", 8, 15}, {"27512", 9, 16}};
  const uint8_t data_pins[] = {13, 14, 15, 17, 18, 19, 20, 21};
  const uint8_t address_pins[] = {12, 11, 10, 9, 8, 7, 6, 5, 27, 26, 23, 25, 4, 28, 29, 3};
  const char* faults[] = {"low", "high", "open"};
  uint32_t state = 12345;
  auto next = [&state](uint32_t n) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % n;
  };
  for (int i = 0; i < 100; ++i) {
    const Chip& chip = chips[next(5)];
    const bool data = next(2) == 0;
    const unsigned line = data ? next(8) : next(chip.address_bits);
    const uint8_t pin = data ? data_pins[line] : address_pins[line];
    const std::string fault = faults[next(3)];
    const std::string sim = std::string("chip=") + chip.sim + ",pin=" + std::to_string(pin) + ":" + fault;
    DoctorZek t(sim, true);
    t.z.rom.current_rom_type = chip.type;
    char keys[32];
    std::snprintf(keys, sizeof keys, "V0,%X\r", (1u << chip.address_bits) - 1);
    const std::string hints = hints_of(t.run_all({keys}));
    const std::string name = (data ? "D" : "A") + std::to_string(line) + " (socket pin " + std::to_string(pin) + ",";
    EXPECT_NE(hints.find(name), std::string::npos) << sim << "\n" << hints;
    const bool low = fault == "low";
    EXPECT_NE(hints.find(low ? "stuck low" : "stuck high or open"), std::string::npos) << sim << "\n" << hints;
  }
}

// The count line stays first and unchanged; the doctor's lines follow it.
TEST(Doctor, TheCountLineComesFirst) {
  DoctorZek t("chip=none", false);
  const std::string shown = t.run_all({"F0,3,0\r", "V0,F\r"});
  EXPECT_TRUE(shown.ends_with("# NG. ????\a\r\nhint: 4 bytes differ, the first at 000000, the last at 000003\r\n"
                              "hint: every byte read FF, the file's bytes not: the chip is blank (Z checks it)\r\n"
                              "hint: every byte read FF: no chip, no Vcc (socket pin 30), OE (socket pin 24), CE/PGM "
                              "(socket pin 22) or Vpp (socket pin 3) not reaching the chip, or not a 27256\r\n"))
      << shown;
}

}  // namespace
}  // namespace zek
