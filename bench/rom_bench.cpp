// The ROM commands on the simulated bench, for a 27256 and a 27801:
// - host CPU time of Y, V and W per ROM byte, on the virtual clock;
// - the command bytes the board latched per ROM byte, beside the count the
//   sequences themselves give for what was done (they must be equal);
// - W's time on the bench beside its floor: the sum of its pulses and of the
//   waits the sequences mandate;
// - the whole program reading and verifying a 27801 with the console attached
//   (host time and peak memory, /E2 for a 1 MB buffer).
// Usage: rom_bench [path of zek]
#include <time.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "board/check.h"
#include "board/host.h"
#include "buffer/store.h"
#include "platform/console/console.h"
#include "platform/console/console_device.h"
#include "platform/dos/dos.h"
#include "platform/dos/exit.h"
#include "process_run.h"
#include "rom/catalogue.h"
#include "rom/operations.h"
#include "shell/dialogue_report.h"
#include "rom/socket.h"
#include "sim/pc.h"
#include "sim/settings.h"

namespace {

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A bench: the simulated PC with the chip in its socket, the board found on
// LPT1, a buffer of the chip's size and more.
struct Bench {
  explicit Bench(const char* chip, uint32_t size)
      : pc(settings(chip)), con(dev), buffer_report(con), buf(buffer_report, dos) {
    b.machine = &pc;
    b.host_kind = zek::detect_host(b);
    zek::select_port(b);
    b.strobe_loops = zek::board_check(b);
    // A conventional block of 896 KB (the emulated DOS's default), and EMS for the rest.
    constexpr uint32_t main_size = 0xE0000;
    buf.bring_up(size > main_size ? static_cast<uint16_t>((size - main_size) / 0x10000 + 1) : 0, exits);
    pc.board().record = true;
  }
  static zek::sim::SimSettings settings(const char* chip) {
    std::string error;
    auto s = zek::sim::parse_sim_settings(std::string("chip=") + chip, error);
    if (!s) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(1);
    }
    return *s;
  }
  zek::sim::Pc pc;
  zek::ScriptDevice dev;
  zek::Console con;
  zek::Board b;
  zek::Dos dos;
  zek::ExitHandlers exits;
  zek::DialogueBufferReport buffer_report;
  zek::BufferStore buf;
};

// What one operation over a whole chip cost, and what the sequences say it
// should have sent.
struct Figures {
  double cpu_ns_per_byte = 0;
  double commands = 0;  // latched by the board
  double expected = 0;  // by the sequences, for the reads, pulses and timer runs done
  uint64_t bench_ns = 0;
  uint64_t floor_ns = 0;  // the sum of every timer run: pulses and mandated waits
};

// Per byte: a read (or verify read) and the counter's advance. Per pulse: the
// latch's two nibbles, data output on, pulse on, pulse off, data output off,
// then a verify read. Per timer run: four select bytes and the start. Fixed:
// the reset, the supply selects and switches, the class bytes, the counter's
// clearing and loading for the start address, and the power-off bytes.
double expected_commands(const zek::RomType& type, bool program, uint32_t bytes, double pulses, double timer_runs) {
  const zek::PackageWiring& c = zek::package_wiring(type.pinout);
  const bool oe_vpp = type.pinout == zek::Pinout::dip24_2732 || type.pinout == zek::Pinout::dip28_27512 ||
                      type.pinout == zek::Pinout::dip32_27801;
  const double verify = oe_vpp ? 4 : 2;
  const double read = 4;
  double fixed = 1 /* E0 */ + 3 /* Vcc select and on */ + (program ? 3 : 0) /* Vpp select and on */ +
                 static_cast<double>(program ? c.power_program.count : c.power_read.count) + 2 /* clear at start */ +
                 2 /* clear at power-off */ + 3 /* 8C 8A 8E */ + 1 /* E0 */;
  double per_byte = (program ? verify : read) + 1;
  return fixed + 5 * timer_runs + per_byte * bytes + pulses * (6 + verify);
}

template <typename Run>
Figures measure(Bench& bench, const zek::RomType& type, bool program, uint32_t size, Run run) {
  auto& board = bench.pc.board();
  board.latched.clear();
  board.timer_runs_us.clear();
  uint64_t start_ns = bench.pc.clock().now();
  double start = cpu_seconds();
  run();
  double cpu = cpu_seconds() - start;
  Figures f;
  f.bench_ns = bench.pc.clock().now() - start_ns;
  const std::vector<uint8_t>& l = board.latched;
  auto n = [&l](uint8_t c) { return static_cast<double>(std::count(l.begin(), l.end(), c)); };
  f.cpu_ns_per_byte = cpu * 1e9 / size;
  f.commands = static_cast<double>(l.size());
  f.expected = expected_commands(type, program, size, n(0x97) + n(0x9B) + n(0x9F),
                                 static_cast<double>(board.timer_runs_us.size()));
  f.floor_ns = 1000ull * std::accumulate(board.timer_runs_us.begin(), board.timer_runs_us.end(), uint64_t{0});
  return f;
}

void report(const char* what, const Figures& f, uint32_t size) {
  std::printf("  %-3s host %7.0f ns/byte   commands %9.0f (%5.2f/byte), by the sequences %9.0f%s   bench %9.3f s",
              what, f.cpu_ns_per_byte, f.commands, f.commands / size, f.expected, f.commands == f.expected ? "" : " DIFFER",
              static_cast<double>(f.bench_ns) / 1e9);
  if (f.floor_ns != 0)
    std::printf(" (floor %.3f s, %.2fx)", static_cast<double>(f.floor_ns) / 1e9,
                static_cast<double>(f.bench_ns) / static_cast<double>(f.floor_ns));
  std::printf("\n");
}

void chip_figures(const char* chip, uint16_t type_index) {
  const zek::RomType& type = zek::builtin_rom_types[type_index];
  const uint32_t size = type.size;
  Bench bench(chip, size);
  zek::RomState state;
  // An image with a zero bit in most bytes, so that most bytes need pulses.
  for (uint32_t a = 0; a < size; ++a) zek::buf_put(bench.buf, a, static_cast<uint8_t>(a * 7 + (a >> 9)));
  zek::DialogueRomReport lines(bench.con, false);
  zek::RomJob job{.board = bench.b, .buf = bench.buf, .report = lines, .type = type,
                  .range = {.data_start = 0, .data_end = size - 1, .split_mode = zek::SplitMode::every_byte}};
  std::printf("%s (%u bytes, strobe_loops %d)\n", type.title, size, bench.b.strobe_loops);
  Figures w = measure(bench, type, true, size, [&] { zek::rom_write(job, state); });
  report("W", w, size);
  std::printf("      max %d pulses\n", state.max_pulses);
  Figures v = measure(bench, type, false, size, [&] { zek::rom_verify(job); });
  report("V", v, size);
  Figures y = measure(bench, type, false, size, [&] { zek::rom_copy(job); });
  report("Y", y, size);
}

}  // namespace

int main(int argc, char** argv) {
  chip_figures("27256", 8);
  chip_figures("27801", 13);
  if (argc > 1) {
    // The whole program: load the image, read and verify a whole 27801 with
    // the console attached, then the end of input.
    char dir_pattern[] = "/tmp/zek-rom-bench-XXXXXX";
    std::string dir = mkdtemp(dir_pattern);
    std::string keys = "X801\rY0\rV0\r";
    setenv("ZEK_SIM", "chip=27801", 1);
    zek::bench::ProcessRun run = zek::bench::run_process({argv[1], "/E2"}, dir, keys, true);
    if (run.output.find("# NG") != std::string::npos) std::printf("V found differences\n");
    std::printf("zek /E2, Y and V of a whole 27801: %.3f s host CPU, %ld KB peak\n", run.cpu, run.peak_kb);
  }
  return 0;
}
