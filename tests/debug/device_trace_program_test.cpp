// Guest programs run by the interpreter with the device trace armed: the
// raises of DMA channel 6, root counter 2 and the vertical blank land in the
// device trace and the event ring, each in guest-cycle order.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/guest_context.h"
#include "core/memory_bus.h"
#include "core/memory_map.h"
#include "debug/rings/device_trace.h"
#include "debug/rings/event_ring.h"
#include "tests/support/guest_program.h"
#include "tests/support/machine.h"

namespace {

TEST(DeviceTraceProgram, InterruptRaisesInCycleOrder) {
  test_reset_machine();
  GuestCpuContext ctx{};
  psx_cpu_context_boot_fill(&ctx, kPsxMemCallbacks);
  ctx.cop0[kCop0Sr] = 0;  // interrupts off: the programs poll
  psx_devtrace_arm(1);
  for (const char* name : {"timer_dma", "vblank_wait"}) {
    GuestProgram p = load_guest_program(name);
    install_guest_program(p);
    ASSERT_GT(run_interpreted_until_break(&ctx, p.base, 2000000), 0) << name;
  }

  std::vector<DevtraceRecord> dev(psx_devtrace_count());
  ASSERT_FALSE(dev.empty());
  dev.resize(psx_devtrace_snapshot(dev.data(), uint32_t(dev.size())));
  std::vector<uint32_t> sources;
  for (size_t i = 0; i < dev.size(); i++) {
    sources.push_back(dev[i].source);
    if (i > 0) {
      EXPECT_LE(dev[i - 1].cycle, dev[i].cycle) << i;
    }
  }
  auto has = [&](uint32_t s) { return std::find(sources.begin(), sources.end(), s) != sources.end(); };
  EXPECT_TRUE(has(3)) << "DMA";
  EXPECT_TRUE(has(6)) << "timer2";
  EXPECT_TRUE(has(0)) << "vblank";
  EXPECT_LT(std::find(sources.begin(), sources.end(), 3) - sources.begin(),
            std::find(sources.begin(), sources.end(), 0) - sources.begin())
      << "the DMA completes long before the first vertical blank";

  const uint64_t total = psx_evring_total();
  ASSERT_GT(total, 0u);
  bool kick = false, done = false, timer = false, vblank = false;
  for (uint64_t i = 0; i < total; i++) {
    const EventRecord* r = psx_evring_at(i);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->seq, i);
    if (i > 0) {
      EXPECT_LE(psx_evring_at(i - 1)->cycle, r->cycle) << i;
    }
    kick |= r->kind == 5 && r->detail == 6;
    done |= r->kind == 6 && r->detail == 6;
    timer |= r->kind == 10 && r->detail == 0x1A;
    vblank |= r->kind == 3 && r->detail == 0;
  }
  EXPECT_TRUE(kick);
  EXPECT_TRUE(done);
  EXPECT_TRUE(timer);
  EXPECT_TRUE(vblank);
}

}  // namespace
