// PGXP hook cost: a translated-code-like instruction mix (charge per
// instruction; LUI, ORI, ADDIU, ADDU, SW, LW, LH tracking hooks through the
// inline gates) with PGXP off, on, and on with CPU mode, against the same mix
// without hooks and with direct hook calls; and the GPU's vertex lookup.  Each iteration runs 10
// million instructions (a few thousand when VT_BENCH_SMOKE is set); read the
// "ns_per_step" counter.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "codegen_abi/unit_helpers.h"
#include "core/memory_bus.h"
#include "core/scheduler.h"
#include "devices/pgxp.h"

namespace {

uint64_t steps_per_iteration() {
  const char* smoke = std::getenv("VT_BENCH_SMOKE");
  return smoke != nullptr && smoke[0] != '\0' && smoke[0] != '0' ? 4096 : 10000000;
}

void report(benchmark::State& state, uint64_t steps) {
  state.counters["ns_per_step"] = benchmark::Counter(
      double(steps), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void prepare(GuestCpuContext* ctx, int pgxp, int cpu_mode) {
  psx_sched_init();
  psx_cpu_context_boot_fill(ctx, kPsxMemCallbacks);
  g_sched.codegen_depth = 1;
  psx_pgxp_set_enabled(pgxp);
  psx_pgxp_set_cpu_mode(cpu_mode);
}

// Instruction words of the mix (registers t0-t3, base a0).
constexpr uint32_t kLui = 0x3C080078, kOri = 0x35080010, kAddiu = 0x25090004, kAddu = 0x01095021,
                   kSw = 0xAC880000, kLw = 0x8C8B0000, kLh = 0x848B0002;

// Seven instructions per round.  Mode 0 does the same work without
// tracking (the floor), 1 goes through the inline gates, 2 calls the hooks
// directly (what a gate saves while PGXP is off).  Each instruction ends
// with a compiler barrier, as translated code keeps guest registers in the
// context.
template <int mode>
inline void hook_alu(GuestCpuContext* ctx, uint32_t w, uint32_t r, uint32_t s, uint32_t t) {
  if (mode == 1) psx_unit_pgxp_track_alu(ctx, w, r, s, t);
  if (mode == 2) psx_pgxp_track_alu(ctx, w, r, s, t);
  benchmark::ClobberMemory();
}
template <int mode>
inline void hook_load(GuestCpuContext* ctx, uint32_t w, uint32_t a, uint32_t v) {
  if (mode == 1) psx_unit_pgxp_track_load(ctx, w, a, v);
  if (mode == 2) psx_pgxp_track_load(ctx, w, a, v);
  benchmark::ClobberMemory();
}
template <int mode>
inline void hook_store(GuestCpuContext* ctx, uint32_t w, uint32_t a, uint32_t v) {
  if (mode == 1) psx_unit_pgxp_track_store(ctx, w, a, v);
  if (mode == 2) psx_pgxp_track_store(ctx, w, a, v);
  benchmark::ClobberMemory();
}

template <int mode>
void run_mix(GuestCpuContext* ctx, uint64_t steps) {
  uint32_t* r = ctx->gpr;
  for (uint64_t i = 0; i < steps; i += 7) {
    const uint32_t a = 0x80010000u + uint32_t((i * 4) & 0xFFFC);
    psx_unit_charge_cycles(1);
    r[8] = 0x00780000u;
    hook_alu<mode>(ctx, kLui, r[8], 0, 0);
    psx_unit_charge_cycles(1);
    const uint32_t s = r[8];
    r[8] = s | 0x10;
    hook_alu<mode>(ctx, kOri, r[8], s, 0x10);
    psx_unit_charge_cycles(1);
    r[9] = r[8] + 4;
    hook_alu<mode>(ctx, kAddiu, r[9], r[8], 4);
    psx_unit_charge_cycles(1);
    r[10] = r[8] + r[9];
    hook_alu<mode>(ctx, kAddu, r[10], r[8], r[9]);
    psx_unit_charge_cycles(1);
    r[4] = a;
    hook_store<mode>(ctx, kSw, a, r[8]);
    psx_unit_charge_cycles(1);
    r[11] = r[8];
    hook_load<mode>(ctx, kLw, a, r[11]);
    psx_unit_charge_cycles(1);
    r[11] = r[8] >> 16;
    hook_load<mode>(ctx, kLh, a + 2, r[11]);
    if ((i & 63) == 0) psx_unit_flush_cycles();
  }
}

void BM_Mix(benchmark::State& state, int mode, int pgxp, int cpu_mode) {
  GuestCpuContext ctx;
  prepare(&ctx, pgxp, cpu_mode);
  const uint64_t steps = steps_per_iteration();
  for (auto _ : state) {
    if (mode == 0) run_mix<0>(&ctx, steps);
    else if (mode == 1) run_mix<1>(&ctx, steps);
    else run_mix<2>(&ctx, steps);
  }
  report(state, steps);
  psx_pgxp_set_enabled(0);
}
BENCHMARK_CAPTURE(BM_Mix, no_hooks, 0, 0, 0)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Mix, pgxp_off_direct_calls, 2, 0, 0)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Mix, pgxp_off, 1, 0, 0)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Mix, pgxp_on, 1, 1, 0)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Mix, pgxp_on_cpu_mode, 1, 1, 1)->Unit(benchmark::kMillisecond)->Iterations(1);

// The GPU's vertex lookup of a word whose shadow is precise.
void BM_VertexLookup(benchmark::State& state) {
  GuestCpuContext ctx;
  prepare(&ctx, 1, 0);
  psx_pgxp_set_tolerance(0.5f);
  const uint32_t word = 0x00350064;  // (100, 53)
  for (uint32_t k = 0; k < 256; ++k) {
    PgxpCell* c = psx_pgxp_cell_for_write(0x80020000u + 4 * k);
    *c = PgxpCell{int32_t(100 << 16) + 0x4000, int32_t(53 << 16) + 0x2000, 300,
                  kPgxpXValid | kPgxpYValid | kPgxpZValid, word, psx_pgxp_generation(), {}};
  }
  const uint64_t steps = steps_per_iteration();
  for (auto _ : state) {
    int64_t sum = 0;
    for (uint64_t i = 0; i < steps; ++i) {
      int32_t x, y;
      int16_t z;
      sum += psx_pgxp_vertex_lookup(0x80020000u + 4 * uint32_t(i & 255), word, 100, 53, &x, &y, &z) + x;
    }
    benchmark::DoNotOptimize(sum);
  }
  report(state, steps);
  psx_pgxp_set_enabled(0);
}
BENCHMARK(BM_VertexLookup)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
