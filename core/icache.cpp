// Instruction-cache cost model.
#include "core/icache.h"

#include <cstring>

#include "core/guest_context.h"
#include "core/scheduler.h"
#include "platform/host_env.h"

// Every entry starts as 1: bit 1 clear but not word aligned, so no fetch
// address equals it.
IcacheState g_icache = [] {
  IcacheState s{};
  for (uint32_t& t : s.tags) t = 1;
  return s;
}();

namespace {

constinit EnvSwitch kIcacheSwitch{"PSX_ICACHE", EnvRule::kNotLeadingZero, true};

void fill_ones() {
  for (uint32_t& t : g_icache.tags) t = 1;
}

// Runs once, on the first fetch of a run that skipped psx_icache_init.
[[gnu::noinline]] bool read_switch() {
  g_icache.enabled = kIcacheSwitch.on() ? 1 : 0;
  return g_icache.enabled != 0;
}

inline bool enabled() { return g_icache.enabled >= 0 ? g_icache.enabled != 0 : read_switch(); }

// In replay mode the tags belong to the recorded run unless the snapshot
// replays.
inline bool replay_blocks() { return g_sched.replay_mode != 0 && g_icache.snapshot_state != 2; }

}  // namespace

void psx_icache_init() {
  g_icache.enabled = kIcacheSwitch.on() ? 1 : 0;
  fill_ones();
}

void psx_icache_fetch(GuestCpuContext* ctx, uint32_t pc) { psx_icache_step(ctx, pc); }

void psx_icache_step(GuestCpuContext* ctx, uint32_t pc) {
  if (replay_blocks() || !enabled()) return;
  uint32_t& entry = g_icache.tags[(pc >> 2) & 0x3FF];
  if (entry == pc) return;
  // The line fill hides a pending load's stall.
  ctx->load_countdown[ctx->stalled_reg] = 0;
  ctx->stalled_reg = 0;
  uint32_t n;
  if (pc > 0x9FFFFFFFu) {
    n = 4;
  } else {
    uint32_t base = pc & ~0xFu;
    uint32_t* line = &g_icache.tags[(pc >> 2) & 0x3FC];
    uint32_t k0 = (pc >> 2) & 3;
    for (uint32_t k = 0; k < 4; k++) line[k] = k >= k0 ? base + 4 * k : base + 4 * k + 2;
    n = 7 - k0;
  }
  SchedulerState& s = g_sched;
  if (s.clock_ratio != kClockRatioOne) {
    uint64_t x = uint64_t(n) * s.clock_ratio + (s.ratio_fraction & 0xFFFFu);
    s.ratio_fraction = uint32_t(x & 0xFFFFu);
    if ((x >> 16) == 0) return;
    n = uint32_t(x >> 16);
  }
  psx_sched_commit(n);
}

uint32_t psx_icache_store_tag(uint32_t control, uint32_t address, uint32_t value) {
  if (replay_blocks()) return 0;
  if ((control & 7) == 0) return 0;
  if ((control & 0x800) == 0 || !enabled()) return control & 0x800;
  uint32_t base = address & ~0xFu;
  uint32_t v = (control & 4) ? value << ((address & 3) * 8) : 0;
  uint32_t* line = &g_icache.tags[((address >> 4) & 0xFF) * 4];
  for (uint32_t k = 0; k < 4; k++) line[k] = (v >> k) & 1 ? base + 4 * k : base + 4 * k + 2;
  return base;
}

int psx_icache_snapshot_take() {
  if (g_icache.snapshot_state != 0) return 0;
  std::memcpy(g_icache.snapshot, g_icache.tags, sizeof g_icache.tags);
  g_icache.snapshot_state = 1;
  return 1;
}

int psx_icache_snapshot_replay() {
  if (g_icache.snapshot_state != 1) return 0;
  std::memcpy(g_icache.holding, g_icache.tags, sizeof g_icache.tags);
  std::memcpy(g_icache.tags, g_icache.snapshot, sizeof g_icache.tags);
  g_icache.snapshot_state = 2;
  return 1;
}

void psx_icache_snapshot_finish() {
  if (g_icache.snapshot_state != 2) return;
  std::memcpy(g_icache.tags, g_icache.holding, sizeof g_icache.tags);
  g_icache.snapshot_state = 0;
}

void psx_icache_restore() {
  if (g_icache.snapshot_state == 2) std::memcpy(g_icache.tags, g_icache.holding, sizeof g_icache.tags);
  g_icache.snapshot_state = 0;
}

int psx_icache_enabled() { return enabled() ? 1 : 0; }

void psx_icache_reset_for_tests() {
  g_icache.enabled = -1;
  g_icache.snapshot_state = 0;
  fill_ones();
  kIcacheSwitch.forget();
}
