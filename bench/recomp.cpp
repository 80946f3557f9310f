// Translated code against the interpreter on the same guest loops
// (bench/recomp_loops/bench_loops.s): an ALU-heavy loop and a store-heavy
// loop, each run as its translated body and through mips_interpret in a bare
// fetch loop.  Instruction cache on; PGXP, widescreen and traces off.
// Reported as guest instructions per host second; the translated/interpreted
// ratio is the quotient of the two rates of one workload in one run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/code_text_guard.h"
#include "core/dispatch.h"
#include "core/guest_context.h"
#include "core/icache.h"
#include "core/interpreter.h"
#include "core/irq_delivery.h"
#include "core/load_timing.h"
#include "core/memory_bus.h"
#include "core/memory_map.h"
#include "core/scheduler.h"
#include "devices/irq_controller.h"
#include "platform/host_fs.h"

void func_80110000(GuestCpuContext* ctx, uint32_t);
void func_80110054(GuestCpuContext* ctx, uint32_t);

namespace {

constexpr uint32_t kAluLoop = 0x80110000u;
constexpr uint32_t kStoreLoop = 0x80110054u;
constexpr uint32_t kReturn = 0x80100000u;  // the loops' return address; never executed
constexpr uint32_t kAluPerTurn = 19;
constexpr uint32_t kStorePerTurn = 16;

bool smoke() {
  const char* v = std::getenv("VT_BENCH_SMOKE");
  return v != nullptr && v[0] != '\0' && v[0] != '0';
}
uint32_t turns() { return smoke() ? 16 : 200000; }

bool setup(GuestCpuContext* ctx) {
  psx_mem_reset_for_tests();
  psx_codetext_reset_for_tests();
  psx_irq_controller_reset();
  psx_irq_delivery_reset_for_tests();
  psx_sched_reset_for_tests();
  psx_icache_reset_for_tests();
  psx_icache_init();
  psx_load_timing_reset_for_tests();
  psx_mem_bus_reset_for_tests();
  psx_dispatch_reset_for_tests();
  psx_cpu_context_boot_fill(ctx, kPsxMemCallbacks);
  ctx->cop0[kCop0Sr] = 0;
  std::vector<uint8_t> image;
  if (!host_file_read_all(VT_BENCH_LOOPS_BIN, &image, 1u << 16, nullptr) || image.empty()) return false;
  std::memcpy(psx_mem_ram_base() + (kAluLoop & g_mem.ram_mask), image.data(), image.size());
  return true;
}

void prepare(GuestCpuContext* ctx) {
  for (uint32_t r = 8; r < 16; r++) ctx->gpr[r] = r * 0x9E3779B9u;
  ctx->gpr[4] = turns();
  ctx->gpr[5] = 0x80080000u;
  ctx->gpr[6] = 0x3FFFu;
  ctx->gpr[7] = 0x80080000u;
  ctx->gpr[31] = kReturn;
  ctx->pc = 0;
}

void run_translated(benchmark::State& state, void (*body)(GuestCpuContext*, uint32_t), uint32_t entry,
                    uint32_t per_turn) {
  GuestCpuContext ctx;
  if (!setup(&ctx)) {
    state.SkipWithError("bench_loops.bin not found");
    return;
  }
  uint64_t insns = 0;
  for (auto _ : state) {
    prepare(&ctx);
    body(&ctx, entry);
    if (ctx.pc != kReturn) {
      state.SkipWithError("the translated loop left early");
      return;
    }
    insns += uint64_t(turns()) * per_turn + 2;
  }
  state.counters["guest_insns_per_s"] = benchmark::Counter(double(insns), benchmark::Counter::kIsRate);
}

void run_interpreted(benchmark::State& state, uint32_t entry) {
  GuestCpuContext ctx;
  if (!setup(&ctx)) {
    state.SkipWithError("bench_loops.bin not found");
    return;
  }
  uint64_t insns = 0;
  for (auto _ : state) {
    prepare(&ctx);
    uint64_t i0 = g_dispatch.insns_run, steps = 0;
    uint32_t pc = entry;
    while (pc != kReturn) {
      uint32_t word;
      std::memcpy(&word, psx_mem_ram_base() + (pc & g_mem.ram_mask), 4);
      uint32_t next;
      pc = mips_interpret(&ctx, pc, word, &next) == 0 ? next : ctx.pc;
      steps++;
    }
    insns += steps + (g_dispatch.insns_run - i0);  // steps plus the delay slots they ran
  }
  state.counters["guest_insns_per_s"] = benchmark::Counter(double(insns), benchmark::Counter::kIsRate);
}

void BM_TranslatedAlu(benchmark::State& state) { run_translated(state, func_80110000, kAluLoop, kAluPerTurn); }
void BM_InterpretedAlu(benchmark::State& state) { run_interpreted(state, kAluLoop); }
void BM_TranslatedStore(benchmark::State& state) {
  run_translated(state, func_80110054, kStoreLoop, kStorePerTurn);
}
void BM_InterpretedStore(benchmark::State& state) { run_interpreted(state, kStoreLoop); }
BENCHMARK(BM_TranslatedAlu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InterpretedAlu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TranslatedStore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InterpretedStore)->Unit(benchmark::kMillisecond);

}  // namespace
