// The precise-slice check's common answer (slices on, nothing near, so the
// block runs natively), which translated code pays before every call in
// precise mode; and the VSync query answered natively (the mode -1 path
// without a skip).  Reported as checks / calls per host second.
#include <benchmark/benchmark.h>

#include <cstring>

#include "core/guest_context.h"
#include "core/irq_delivery.h"
#include "core/memory_bus.h"
#include "core/memory_map.h"
#include "core/precise_slice.h"
#include "core/scheduler.h"
#include "core/vsync_skip.h"
#include "devices/irq_controller.h"

namespace {

void BM_SliceCheckNoFire(benchmark::State& state) {
  psx_sched_reset_for_tests();
  psx_irq_delivery_reset_for_tests();
  psx_irq_controller_reset();
  psx_precise_slice_reset_for_tests();
  psx_precise_slice_enabled = 1;
  GuestCpuContext ctx{};
  psx_cpu_context_boot_fill(&ctx, kPsxMemCallbacks);
  ctx.cop0[kCop0Sr] = 0x401;
  g_irq.i_mask = 1;  // VBlank enabled, a frame away
  uint32_t block = 0x80100000u;
  for (auto _ : state) {
    benchmark::DoNotOptimize(precise_slice_check(&ctx, block, 8, 0));
    block ^= 0x40;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_VsyncQueryNative(benchmark::State& state) {
  psx_mem_reset_for_tests();
  psx_sched_reset_for_tests();
  psx_irq_delivery_reset_for_tests();
  psx_irq_controller_reset();
  psx_vsync_skip_reset_for_tests();
  GuestCpuContext ctx{};
  psx_cpu_context_boot_fill(&ctx, kPsxMemCallbacks);
  const uint32_t words[4] = {kVsyncGpustatPort, kVsyncTimer1Port, 0x1234u, 777u};
  std::memcpy(psx_mem_ram_base() + 0x91000u, words, sizeof words);
  psx_vsync_query_configure(0x80050000u, 0x8009100Cu, 0x80091000u, 0x80091004u, 0x80091008u);
  ctx.gpr[29] = 0x801FFF00u;
  ctx.gpr[31] = 0x80060010u;
  for (auto _ : state) {
    ctx.gpr[4] = 0xFFFFFFFFu;
    benchmark::DoNotOptimize(psx_vsync_query_hook(&ctx, 0x80050000u));
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

BENCHMARK(BM_SliceCheckNoFire);
BENCHMARK(BM_VsyncQueryNative);

}  // namespace
