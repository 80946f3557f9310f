// Idle-loop skip (see core/idle_skip.h): the detector over successive visits
// of one poll site, the event distance it skips to, the switch and the
// statistics.
//
// Invariants:
//  1. A skip happens only on a visit whose classification (period, register,
//     delta) repeated that of the pass before at least kIdleRepeatsNeeded
//     times, with no store and no device access since the previous visit.
//  2. A skip covers whole passes and ends at or just past the next
//     interrupt-producing event, never beyond kIdleMaxSkipCycles and never
//     lets a countdown register fall below 1 (the loop still runs its own
//     last passes and its exit).
//  3. After a skip the repeat count restarts at 0.
#include "core/idle_skip.h"

#include <cstdio>

#include "cdrom/cdrom_controller.h"
#include "core/guest_context.h"
#include "core/irq_delivery.h"
#include "core/mem_trace.h"
#include "core/memory_bus.h"
#include "core/precise_slice.h"
#include "core/run_loop.h"
#include "core/scheduler.h"
#include "devices/dma.h"
#include "devices/irq_controller.h"
#include "devices/root_counters.h"
#include "devices/sio.h"
#include "frontend/savestate_services.h"
#include "netplay/netplay.h"
#include "platform/host_env.h"

namespace {

constinit EnvSwitch kIdleSkip{"PSX_IDLE_SKIP", EnvRule::kFirstCharOne, false};

inline IdleSkipState& idle() { return g_sched.idle; }

// Both trace phases, a running replay and an armed function compare: the
// compare's two runs must see the same guest time.
inline bool lockstep_active() {
  return g_memtrace.phase != 0 || g_memtrace.state != 0 || g_memtrace.replay != 0 || g_lockstep_func.armed != 0;
}

inline void clear_classification(IdleSkipState& d) {
  d.period = 0;
  d.reg_index = kIdleNoSkip;
  d.delta = 0;
  d.repeats = 0;
}

inline void take_snapshot(IdleSkipState& d, const GuestCpuContext* ctx) {
  for (int r = 1; r < 32; r++) d.gpr[r] = ctx->gpr[r];
  d.hi = ctx->hi;
  d.lo = ctx->lo;
  d.snapshot_valid = 1;
  d.last_visit = g_sched.counter;
}

// Register class of one pass: kIdleNoSkip, kIdleNoRegister or the one
// register that went down by exactly one.
int32_t classify(const IdleSkipState& d, const GuestCpuContext* ctx) {
  if (ctx->hi != d.hi || ctx->lo != d.lo) return kIdleNoSkip;
  int32_t changed = kIdleNoRegister;
  for (int r = 1; r < 32; r++) {
    if (ctx->gpr[r] == d.gpr[r]) continue;
    if (changed != kIdleNoRegister) return kIdleNoSkip;
    changed = r;
  }
  if (changed != kIdleNoRegister && ctx->gpr[changed] != d.gpr[changed] - 1) return kIdleNoSkip;
  return changed;
}

inline uint32_t min_u32(uint32_t a, uint32_t b) { return a < b ? a : b; }

// Fewest cycles from the counter until an event that can raise an enabled
// interrupt: the VBlank always, the other devices through the live interrupt
// mask, the SPU sample boundary only while its line (9) is enabled.  At
// least 1.  The devices answer from the cycle they were last advanced to,
// which trails the counter until the next catch-up (by up to the deadline
// cap): without taking that off, a skip would land past the event by as much.
// The sample boundary alone is reckoned from the counter itself.
uint32_t cycles_to_next_irq_event() {
  const uint32_t mask = g_irq.i_mask;
  uint32_t e = psx_vblank_cycles_left();
  e = min_u32(e, psx_timers_cycles_to_next_event(mask));
  e = min_u32(e, psx_cdrom_cycles_to_next_event(mask));
  e = min_u32(e, psx_dma_cycles_to_next_irq(mask));
  e = min_u32(e, psx_sio_cycles_to_next_event(mask));
  const SchedulerState& s = g_sched;
  const uint64_t lag = s.counter > s.last_processed ? s.counter - s.last_processed : 0;
  if (e != 0xFFFFFFFFu) e = uint64_t(e) > lag ? uint32_t(e - lag) : 0;
  if (mask & (1u << 9)) e = min_u32(e, psx_spu_cycles_to_sample_event());
  return e == 0 ? 1 : e;
}

// A classification that repeated often enough: skip whole passes up to the
// next event when that is far enough and near enough.
void try_skip(IdleSkipState& d, GuestCpuContext* ctx, uint32_t site) {
  const uint32_t period = d.period;
  const uint32_t e = cycles_to_next_irq_event();
  if (e <= period) return;
  uint64_t passes = (uint64_t(e) + period - 1) / period;
  if (d.reg_index > 0) {
    const uint32_t value = ctx->gpr[d.reg_index];
    const uint64_t room = value == 0 ? 0 : uint64_t(value) - 1;  // the loop runs its own last pass
    if (room < passes) passes = room;
  }
  if (passes == 0) return;
  const uint64_t cycles = passes * period;
  if (cycles > kIdleMaxSkipCycles) return;
  if (d.reg_index > 0) ctx->gpr[d.reg_index] -= uint32_t(passes);
  d.skips++;
  d.cycles_skipped += cycles;
  d.last_skip_site = site;
  d.last_skip_period = period;
  psx_sched_commit(uint32_t(cycles));
  d.repeats = 0;
  take_snapshot(d, ctx);
}

}  // namespace

void psx_idle_skip_reset_detector(uint64_t now) {
  IdleSkipState& d = idle();
  d.site = 0;
  d.repeats = 0;
  d.snapshot_valid = 0;
  d.reg_index = kIdleNoSkip;
  d.last_visit = now;
}

int psx_idle_skip_enabled() {
  if (netplay_library_present() != 0 || psx_selfcheck_active() != 0) return 0;
  IdleSkipState& d = idle();
  if (d.switch_state < 0) d.switch_state = kIdleSkip.on() ? 1 : 0;
  return d.switch_state;
}

void psx_idle_skip(GuestCpuContext* ctx, uint32_t site) {
  IdleSkipState& d = idle();
  if (g_sched.replay_mode != 0 || psx_idle_skip_enabled() == 0 || d.suppress_count > 0) return;

  if (site == 0 || psx_irq_in_handler() != 0 || g_run_loop.unwind_flag != 0 || psx_precise_slice_active() != 0 ||
      lockstep_active()) {
    d.site = 0;
    d.repeats = 0;
    d.snapshot_valid = 0;
    return;
  }

  const uint64_t stores = psx_mem_write_count();
  const uint64_t devices = psx_mem_io_access_count();
  const bool quiet = site == d.site && stores == d.store_count && devices == d.device_count;
  if (quiet && d.snapshot_valid) {
    const int32_t index = classify(d, ctx);
    const uint32_t period = uint32_t(g_sched.counter - d.last_visit);
    if (index == kIdleNoSkip || period == 0 || period > kIdleMaxPeriod) {
      d.repeats = 0;
      d.reg_index = kIdleNoSkip;
      // The next pass is measured from this one: against an older snapshot
      // a steady loop would look like several passes at once for as long as
      // it runs, and would never be recognised again.
      take_snapshot(d, ctx);
      return;
    }
    const int32_t delta = index > 0 ? -1 : 0;
    if (period == d.period && index == d.reg_index && delta == d.delta) {
      const uint32_t before = d.repeats;
      if (d.repeats < kIdleRepeatCap) d.repeats++;
      take_snapshot(d, ctx);
      if (before < kIdleRepeatsNeeded) return;
      try_skip(d, ctx, site);
      return;
    }
    d.period = period;
    d.reg_index = index;
    d.delta = delta;
    d.repeats = 1;
    take_snapshot(d, ctx);
    return;
  }

  if (quiet) {
    take_snapshot(d, ctx);
    clear_classification(d);
  } else {
    d.site = site;
    clear_classification(d);
    d.snapshot_valid = 0;
  }
  d.last_visit = g_sched.counter;
  d.store_count = stores;
  d.device_count = devices;
}

void psx_idle_skip_init(int title_setting) {
  const bool from_env = host_env_get("PSX_IDLE_SKIP") != nullptr;
  const bool on = from_env ? kIdleSkip.on() : title_setting > 0;
  idle().switch_state = on ? 1 : 0;
  std::printf("vantorine: idle_skip %s%s\n", on ? "enabled" : "disabled", from_env ? " (environment override)" : "");
  std::fflush(stdout);
}

void psx_idle_skip_set_switch(int on) { idle().switch_state = on != 0 ? 1 : 0; }

void psx_idle_skip_suppress() { idle().suppress_count++; }

void psx_idle_skip_unsuppress() {
  if (idle().suppress_count > 0) idle().suppress_count--;
}

void psx_idle_skip_stats(uint64_t* skips, uint64_t* cycles, uint32_t* last_site, uint32_t* last_period) {
  const IdleSkipState& d = idle();
  if (skips != nullptr) *skips = d.skips;
  if (cycles != nullptr) *cycles = d.cycles_skipped;
  if (last_site != nullptr) *last_site = d.last_skip_site;
  if (last_period != nullptr) *last_period = d.last_skip_period;
}
