// The M and C commands between two sets of EMS windows: under /E32 the
// buffer is the 896 KB block and 2 MB of EMS, and a 1 MB move or comparison
// from E0000 to 1E0000 has every source byte in another window than its
// destination, so only one of the two can be mapped at a time. Reports the
// host time per command and the EMS mapping calls it made.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "buffer/store.h"
#include "platform/console/console_device.h"
#include "shell/commands/memory.h"
#include "shell/zek.h"

namespace {

using MemoryHandler = zek::CommandResult (*)(zek::MemoryContext&, const zek::CommandInput&);

struct Program {
  Program() {
    z.dos.config.ems_pages = 128;
    z.buf.bring_up(32, z.exits);
    zek::buf_fill_all(z.buf, 0xFF);
  }
  // The command with a1, a2 and a3 on its line.
  zek::CommandResult run(MemoryHandler handler, uint32_t a1, uint32_t a2, uint32_t a3) {
    zek::CommandInput input;
    input.status = zek::ArgsStatus::given;
    input.values.arg_values[0] = static_cast<int32_t>(a1);
    input.values.arg_values[1] = static_cast<int32_t>(a2);
    input.values.arg_values[2] = static_cast<int32_t>(a3);
    input.values.arg_mask = 7;
    zek::MemoryContext context{.con = z.con,
                               .buf = z.buf,
                               .state = z.memory,
                               .data_start = 0,
                               .data_end = 0,
                               .hints = {.on = false, .lines = hints}};
    return handler(context, input);
  }
  zek::ScriptDevice dev;
  zek::Zek z{dev};
  std::vector<std::string> hints;
};

constexpr uint32_t source = 0xE0000;       // EMS windows 0 to 15
constexpr uint32_t destination = 0x1E0000;  // EMS windows 16 to 31

void across_windows(benchmark::State& state, MemoryHandler handler) {
  Program p;
  const auto count = static_cast<uint32_t>(state.range(0));
  uint32_t calls = p.z.dos.map_calls;
  for (auto _ : state) benchmark::DoNotOptimize(p.run(handler, source, source + count - 1, destination));
  const auto runs = static_cast<double>(state.iterations());
  state.counters["map_calls"] = static_cast<double>(p.z.dos.map_calls - calls) / runs;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * count);
}

void BM_MoveAcrossWindows(benchmark::State& state) { across_windows(state, zek::move_memory); }
BENCHMARK(BM_MoveAcrossWindows)->Arg(0x10000)->Arg(0x100000)->Unit(benchmark::kMillisecond);

void BM_CompareAcrossWindows(benchmark::State& state) { across_windows(state, zek::check_memory); }
BENCHMARK(BM_CompareAcrossWindows)->Arg(0x10000)->Arg(0x100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
