// Host cost of the simulated PC: one port access, and setting the highest
// address of a 1 MB chip (with the time it would take on the bench).
#include <benchmark/benchmark.h>

#include "board/host.h"
#include "board/protocol.h"
#include "platform/console/console.h"
#include "platform/console/console_device.h"
#include "sim/pc.h"

namespace {

void BM_SimStatusRead(benchmark::State& state) {
  zek::sim::Pc pc;
  pc.out(0x378, 0xF0);
  for (auto _ : state) benchmark::DoNotOptimize(pc.in(0x379));
}
BENCHMARK(BM_SimStatusRead);

void BM_SimDataWrite(benchmark::State& state) {
  zek::sim::Pc pc;
  uint8_t byte = 0;
  for (auto _ : state) pc.out(0x378, byte++);
}
BENCHMARK(BM_SimDataWrite);

void BM_SetAddressFFFFF(benchmark::State& state) {
  zek::sim::Pc pc;
  zek::Board b;
  b.machine = &pc;
  b.host_kind = zek::HostKind::dosv;
  zek::select_port(b);
  b.strobe_loops = 2;
  uint64_t start_ns = pc.clock().now();
  for (auto _ : state) zek::board_set_address(b, 0xFFFFF);
  // What one call would cost on the bench at one microsecond per port access.
  state.counters["bench_ms"] =
      static_cast<double>(pc.clock().now() - start_ns) / 1e6 / static_cast<double>(state.iterations());
  state.counters["port_accesses"] =
      static_cast<double>(pc.port_accesses()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SetAddressFFFFF)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
