// The poll point's common exits, which translated code takes at every
// block-ending branch: an idle machine (nothing pending), an interrupt
// masked by SR, and a poll that reaches the gate and is refused by the
// delivery deadline.  Reported as polls per host second.
#include <benchmark/benchmark.h>

#include "core/guest_context.h"
#include "core/irq_delivery.h"
#include "core/memory_bus.h"
#include "core/poll_point.h"
#include "core/scheduler.h"
#include "devices/irq_controller.h"

namespace {

void run_polls(benchmark::State& state, uint32_t sr, uint32_t pending, bool deadline) {
  psx_sched_reset_for_tests();
  psx_irq_delivery_reset_for_tests();
  psx_irq_controller_reset();
  GuestCpuContext ctx{};
  psx_cpu_context_boot_fill(&ctx, kPsxMemCallbacks);
  ctx.cop0[kCop0Sr] = sr;
  g_irq.i_mask = pending;
  g_irq.i_stat = pending;
  uint32_t pc = 0x80010000u;
  for (auto _ : state) {
    if (deadline) g_irq_delivery.delivery_deadline = psx_sched_now() + 1000000;
    psx_sched_charge_cycles(4);
    psx_irq_branch_poll(&ctx, pc);
    pc ^= 0x40;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_PollIdle(benchmark::State& state) { run_polls(state, 0x401, 0, false); }
void BM_PollMasked(benchmark::State& state) { run_polls(state, 0x400, 1, false); }
void BM_PollGateRefused(benchmark::State& state) { run_polls(state, 0x401, 1, true); }

BENCHMARK(BM_PollIdle);
BENCHMARK(BM_PollMasked);
BENCHMARK(BM_PollGateRefused);

}  // namespace
