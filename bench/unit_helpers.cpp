// Per-unit helper speed: the per-instruction charge + interlock step inside a
// translated body, and a RAM load/store mix through the helpers and the bus.
// Each benchmark iteration runs 100 million steps (a few thousand when
// VT_BENCH_SMOKE is set); the "ns_per_step" counter is the figure to read.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "codegen_abi/unit_helpers.h"
#include "core/memory_bus.h"
#include "core/scheduler.h"

namespace {

uint64_t steps_per_iteration() {
  const char* smoke = std::getenv("VT_BENCH_SMOKE");
  return smoke != nullptr && smoke[0] != '\0' && smoke[0] != '0' ? 4096 : 100000000;
}

void prepare(GuestCpuContext* ctx) {
  psx_sched_init();
  psx_cpu_context_boot_fill(ctx, kPsxMemCallbacks);
  g_sched.codegen_depth = 1;  // inside a translated body
}

void report(benchmark::State& state, uint64_t steps) {
  state.counters["ns_per_step"] = benchmark::Counter(
      double(steps), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One interlock step (with its one-cycle charge) per guest instruction and a
// flush at every 8th, as a block end does.
void BM_ChargeInterlockStep(benchmark::State& state) {
  GuestCpuContext ctx;
  prepare(&ctx);
  const uint64_t steps = steps_per_iteration();
  for (auto _ : state) {
    for (uint64_t i = 0; i < steps; i++) {
      psx_unit_interlock_step(&ctx, uint32_t(1u << (i & 31)));
      if ((i & 7) == 7) psx_unit_flush_cycles();
    }
    benchmark::DoNotOptimize(g_sched.counter);
  }
  report(state, steps);
}
BENCHMARK(BM_ChargeInterlockStep)->Unit(benchmark::kMillisecond)->Iterations(1);

// The bare charge of one cycle inside a body.
void BM_ChargeOnly(benchmark::State& state) {
  GuestCpuContext ctx;
  prepare(&ctx);
  const uint64_t steps = steps_per_iteration();
  for (auto _ : state) {
    for (uint64_t i = 0; i < steps; i++) {
      psx_unit_charge_cycles(1);
      if ((i & 7) == 7) psx_unit_flush_cycles();
    }
    benchmark::DoNotOptimize(g_sched.counter);
  }
  report(state, steps);
}
BENCHMARK(BM_ChargeOnly)->Unit(benchmark::kMillisecond)->Iterations(1);

// A RAM mix: each step is an interlock step followed, in turn, by a word
// load, a halfword load, a word load and a word store (through the bus
// callback, as translated stores go), over a 64 KiB working set.
void BM_RamLoadStoreMix(benchmark::State& state) {
  GuestCpuContext ctx;
  prepare(&ctx);
  const uint64_t steps = steps_per_iteration();
  uint32_t acc = 0;
  for (auto _ : state) {
    for (uint64_t i = 0; i < steps; i++) {
      uint32_t address = 0x80010000u + ((uint32_t(i) * 0x9E3779B1u >> 16) & 0xFFFC);
      switch (i & 3) {
        case 0: acc += psx_unit_read_word(&ctx, address, 8, 1u << 4); break;
        case 1: acc += psx_unit_load_half(&ctx, address, 9, 1u << 4); break;
        case 2: acc += psx_unit_read_word(&ctx, address, 10, 1u << 5); break;
        default:
          psx_unit_interlock_step(&ctx, 1u << 4 | 1u << 8);
          last_store_pc = 0x80012340u;
          ctx.mem.write32(address, acc);
          break;
      }
      if ((i & 7) == 7) psx_unit_flush_cycles();
    }
    benchmark::DoNotOptimize(acc);
  }
  report(state, steps);
}
BENCHMARK(BM_RamLoadStoreMix)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
