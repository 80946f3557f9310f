// Interpreter throughput on a compiled C guest workload (CRC-32 over 64 KiB
// and a quicksort of 4096 words, tests/guest/bench_work.c): through the
// dispatcher on forced pages with its polls, and mips_interpret alone in a
// bare fetch loop.  Instruction cache on; PGXP, widescreen and traces off.
// Reported as guest instructions and guest cycles per host second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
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
#include "tests/guest/interp_work.h"

namespace {

constexpr uint32_t kStop = 0x801F0000u;  // main's return address; never executed

bool smoke() {
  const char* v = std::getenv("VT_BENCH_SMOKE");
  return v != nullptr && v[0] != '\0' && v[0] != '0';
}

struct Workload {
  bool ok = false;
  uint32_t main = 0;
  uint32_t crc_bytes = 0, sort_words = 0, bench_out = 0;
};

// Loads bench_work.bin at its link address and finds its symbols.
Workload load_workload() {
  Workload w;
#ifdef VT_GUEST_BLOB_DIR
  std::string dir = VT_GUEST_BLOB_DIR;
  std::ifstream bin(dir + "/bench_work.bin", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(bin)), {});
  std::ifstream map(dir + "/bench_work.map");
  std::map<std::string, uint32_t> sym;
  std::string line;
  while (std::getline(map, line)) {
    std::istringstream in(line);
    std::string addr, name;
    if (in >> addr >> name) sym[name] = uint32_t(std::stoul(addr, nullptr, 16));
  }
  if (bytes.empty() || !sym.count("_start") || !sym.count("main") || !sym.count("__guest_bss_end")) return w;
  uint32_t base = sym["_start"] & g_mem.ram_mask;
  std::memcpy(psx_mem_ram_base() + base, bytes.data(), bytes.size());
  uint32_t image_end = sym["__guest_image_end"] & g_mem.ram_mask, bss_end = sym["__guest_bss_end"] & g_mem.ram_mask;
  if (bss_end > image_end) std::memset(psx_mem_ram_base() + image_end, 0, bss_end - image_end);
  w.main = sym["main"];
  w.crc_bytes = sym["crc_bytes"];
  w.sort_words = sym["sort_words"];
  w.bench_out = sym["bench_out"];
  w.ok = w.crc_bytes != 0 && w.sort_words != 0;
#endif
  return w;
}

void reset_machine(GuestCpuContext* ctx) {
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
}

uint32_t crc_size() { return smoke() ? 256 : 65536; }
uint32_t sort_size() { return smoke() ? 64 : 4096; }

// main's result computed on the host from the same source (one round).
uint32_t host_result() {
  static std::vector<u8> buffer(65536);
  static std::vector<u32> words(4096);
  u32 state = 1, acc = 0;
  for (u32 i = 0; i < crc_size(); i += 4) {
    u32 v = work_lcg(&state);
    for (u32 k = 0; k < 4; k++) buffer[i + k] = u8(v >> (8 * k));
  }
  acc ^= work_crc32(buffer.data(), crc_size());
  for (u32 i = 0; i < sort_size(); i++) words[i] = work_lcg(&state);
  work_sort(words.data(), 0, s32(sort_size()) - 1);
  acc += work_checksum(words.data(), sort_size());
  return acc;
}

void prepare(GuestCpuContext* ctx, const Workload& w) {
  uint32_t crc = crc_size(), words = sort_size();
  psx_mem_write32(w.crc_bytes, crc);
  psx_mem_write32(w.sort_words, words);
  ctx->gpr[29] = 0x801FFF00u;
  ctx->gpr[31] = kStop;
}

void report(benchmark::State& state, uint64_t insns, uint64_t cycles) {
  state.counters["guest_insns_per_s"] = benchmark::Counter(double(insns), benchmark::Counter::kIsRate);
  state.counters["guest_cycles_per_s"] = benchmark::Counter(double(cycles), benchmark::Counter::kIsRate);
}

void BM_InterpreterThroughDispatcher(benchmark::State& state) {
  GuestCpuContext ctx;
  reset_machine(&ctx);
  Workload w = load_workload();
  if (!w.ok) {
    state.SkipWithError("guest workload bench_work not found");
    return;
  }
  uint64_t insns = 0, cycles = 0;
  uint32_t result = 0;
  for (auto _ : state) {
    prepare(&ctx, w);
    uint64_t i0 = g_dispatch.insns_run, c0 = psx_sched_now();
    uint32_t pc = w.main;
    while (pc != kStop && pc != 0) {
      if (!guest_dispatch_call(&ctx, pc, kStop)) break;
      pc = ctx.pc;
    }
    psx_sched_flush_pending();
    insns += g_dispatch.insns_run - i0;
    cycles += psx_sched_now() - c0;
    result = ctx.gpr[2];
  }
  if (result != host_result()) state.SkipWithError("guest result differs from the host build");
  report(state, insns, cycles);
}
BENCHMARK(BM_InterpreterThroughDispatcher)->Unit(benchmark::kMillisecond);

void BM_MipsInterpretAlone(benchmark::State& state) {
  GuestCpuContext ctx;
  reset_machine(&ctx);
  Workload w = load_workload();
  if (!w.ok) {
    state.SkipWithError("guest workload bench_work not found");
    return;
  }
  uint64_t insns = 0, cycles = 0;
  uint32_t result = 0;
  for (auto _ : state) {
    prepare(&ctx, w);
    uint64_t i0 = g_dispatch.insns_run, c0 = psx_sched_now();
    uint64_t steps = 0;
    uint32_t pc = w.main;
    while (pc != kStop && pc != 0) {
      uint32_t word;
      std::memcpy(&word, psx_mem_ram_base() + (pc & g_mem.ram_mask), 4);
      uint32_t next;
      pc = mips_interpret(&ctx, pc, word, &next) == 0 ? next : ctx.pc;
      steps++;
    }
    psx_sched_flush_pending();
    insns += steps + (g_dispatch.insns_run - i0);  // steps plus the delay slots they ran
    cycles += psx_sched_now() - c0;
    result = ctx.gpr[2];
  }
  if (result != host_result()) state.SkipWithError("guest result differs from the host build");
  report(state, insns, cycles);
}
BENCHMARK(BM_MipsInterpretAlone)->Unit(benchmark::kMillisecond);

}  // namespace
