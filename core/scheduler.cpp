// The event scheduler and cycle accounting (see core/scheduler.h for the
// invariants).
//
// Sections: state and hooks; charging paths; catch-up and deadline; timed
// operations; configuration and reset; save-state chunks.
#include "core/scheduler.h"

#include <cassert>
#include <cstring>

#include "cdrom/cdrom_controller.h"
#include "core/cycle_scale.h"
#include "core/guest_context.h"
#include "core/idle_skip.h"
#include "core/interpreter_counters.h"
#include "core/irq_delivery.h"
#include "devices/dma.h"
#include "devices/root_counters.h"
#include "devices/sio.h"
#include "platform/host_env.h"

SchedulerState g_sched = [] {
  SchedulerState s{};
  s.clock_ratio = kClockRatioOne;
  s.configured_scale = 1;
  s.effective_scale = 1;
  return s;
}();

namespace {

constinit EnvSwitch kConservative{"PSX_EVENT_STEP_CONSERVATIVE", EnvRule::kFirstCharOne, false};

void hook_64k() {}
void hook_1m() {}

inline bool deadline_due() {
  return g_sched.deadline == 0 || g_sched.counter >= g_sched.deadline;
}

inline void set_running(uint32_t on) {
  g_sched.running = on;
  sched_update_charge_slow();
}

// Steps 2 and 3 of the commit path: the add and the deadline test.
inline void commit_add(uint32_t n) {
  if (g_sched.charge_slow & kChargeSlowCommitMask) {
    psx_sched_add_cycles(n);
    return;
  }
  g_sched.counter += n;
  if (g_sched.running) return;
  if (deadline_due()) scheduler_run_due_events();
}

// The step-target check shared by step mode's add and the catch-up.
void step_target_check() {
  SchedulerState& s = g_sched;
  if (s.step_target == 0 || s.counter - s.step_start <= s.step_target) return;
  if (s.step_kind == 1) {
    s.step_mode = 0;
    s.step_target = 0;
    s.step_reached = 1;
    s.deadline = 0;
    return;
  }
  if (s.step_callback != nullptr) {
    SchedStepCallback cb = s.step_callback;
    s.step_callback = nullptr;
    cb(s.counter);
  }
}

inline uint32_t min_u32(uint32_t a, uint32_t b) { return a < b ? a : b; }

inline uint32_t wait_cycles(uint64_t deadline, uint64_t now) {
  uint64_t w = deadline - now;
  return w > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(w);
}

}  // namespace

// ============================================================================
// Charging paths
// ============================================================================

uint64_t psx_sched_now() { return g_sched.counter + g_sched.batch_count; }

void psx_sched_commit(uint32_t n) {
  SchedulerState& s = g_sched;
  uint32_t b = s.batch_count;
  if (b != 0) {
    s.batch_count = 0;
    s.batch_limit = 0;
    uint32_t sum = n + b;
    if (sum < n) {
      // The 32-bit sum overflowed: the old batch goes in on its own first.
      s.counter += b;
      if (!s.running && deadline_due()) scheduler_run_due_events();
    } else {
      n = sum;
    }
  }
  commit_add(n);
}

uint32_t psx_sched_scale_cycles(uint32_t n) {
  SchedulerState& s = g_sched;
  if (s.clock_ratio == kClockRatioOne) return n;
  uint64_t x = uint64_t(n) * s.clock_ratio + (s.ratio_fraction & 0xFFFFu);
  s.ratio_fraction = uint32_t(x & 0xFFFFu);
  return uint32_t(x >> 16);
}

void psx_sched_commit_scaled(uint32_t n) {
  SchedulerState& s = g_sched;
  if (s.clock_ratio != kClockRatioOne) {
    uint64_t x = uint64_t(n) * s.clock_ratio + (s.ratio_fraction & 0xFFFFu);
    s.ratio_fraction = uint32_t(x & 0xFFFFu);
    if (x < 0x10000u) return;
    n = uint32_t(x >> 16);
  }
  psx_sched_commit(n);
}

void psx_sched_charge_cycles(uint32_t n) {
  SchedulerState& s = g_sched;
  if (s.clock_ratio != kClockRatioOne) {
    psx_sched_commit_scaled(n);
    return;
  }
  if (s.replay_mode != 0 || s.conservative != 0) {
    psx_sched_commit(n);
    return;
  }
  if (s.running) {
    s.counter += n;
    return;
  }
  uint32_t b = s.batch_count;
  uint32_t d = b + n;
  bool overflow = d < b;
  if (!overflow) {
    if (s.codegen_depth > 0) {
      s.batch_count = d;
      return;
    }
    if (b == 0) {
      uint64_t distance = s.deadline - s.counter;
      s.batch_limit = deadline_due() ? 1 : (distance < kBatchLimitMax ? uint32_t(distance) : kBatchLimitMax);
      if (d >= s.batch_limit) {
        s.batch_count = 0;
        s.batch_limit = 0;
        commit_add(d);
      } else {
        s.batch_count = d;
      }
      return;
    }
    if (d < s.batch_limit) {
      s.batch_count = d;
      return;
    }
  }
  s.batch_count = 0;
  s.batch_limit = 0;
  if (overflow) {
    s.counter += b;
    if (deadline_due()) scheduler_run_due_events();
    commit_add(n);
  } else {
    commit_add(d);
  }
}

void psx_sched_flush_pending() {
  SchedulerState& s = g_sched;
  uint32_t b = s.batch_count;
  if (b == 0) return;
  s.batch_count = 0;
  s.batch_limit = 0;
  commit_add(b);
}

void psx_sched_add_cycles(uint32_t n) {
  SchedulerState& s = g_sched;
  if (s.replay_mode != 0) {
    if (s.replay_clock_engaged) s.counter += n;
    return;
  }
  if (n == 0) return;
  if (s.step_mode != 0) {
    s.counter += n;
    if (s.counter < s.deadline) return;
    s.deadline = s.counter + kDeadlineCap;
    step_target_check();
    return;
  }
  if (s.conservative != 0) {
    psx_vblank_tick();
    for (uint32_t i = 0; i < n; i++) {
      psx_sched_advance_devices(1);
      psx_vblank_tick();
    }
    s.last_processed = s.counter;
    s.deadline = 0;
    return;
  }
  s.counter += n;
  if (!s.running && deadline_due()) scheduler_run_due_events();
}

// ============================================================================
// Catch-up and deadline
// ============================================================================

// Order of the device step (every step, whatever its length): SIO0, CD-ROM,
// DMA, root counters, VBlank phase with its tick, SPU sample event.  The
// counter moves before any device runs, so a device that reads the time
// during its step sees the end of the step.  Devices may charge cycles while
// they run: the running flag turns those charges into plain counter adds,
// and the catch-up loop below notices a counter that ran past its target.
void psx_sched_advance_devices(uint32_t k) {
  g_sched.counter += k;
  psx_sio_advance(k);
  psx_cdrom_event(k);
  psx_dma_advance(k);
  psx_timers_advance(k);
  psx_vblank_advance(k);
  psx_spu_sample_event();
}

// Order of the query: VBlank, root counters, CD-ROM, DMA, SIO0, SPU sample
// boundary; every event counts, enabled or not.
uint32_t psx_sched_next_event_query() {
  uint32_t e = psx_vblank_cycles_left();
  e = min_u32(e, psx_timers_cycles_to_next_event(0xFFFFFFFFu));
  e = min_u32(e, psx_cdrom_cycles_to_next_event(0xFFFFFFFFu));
  e = min_u32(e, psx_dma_ready_now());
  e = min_u32(e, psx_sio_cycles_to_next_event(0xFFFFFFFFu));
  e = min_u32(e, psx_spu_cycles_to_sample_event());
  return e;
}

// The catch-up.  Bounded work: one loop turn per device event between the
// last processed cycle and the counter (events are at least one cycle
// apart), so a catch-up after a commit of n cycles runs at most n turns.
void scheduler_run_due_events() {
  SchedulerState& s = g_sched;
  if (s.step_mode != 0) {
    s.deadline = s.counter + kDeadlineCap;
    step_target_check();
    return;
  }
  if (s.running) return;
  if (s.counting_on) s.catchup_count++;
  set_running(1);

  uint64_t target = s.counter;
  if (s.last_processed < target) {
    s.counter = s.last_processed;
    for (;;) {
      psx_vblank_tick();
      if (s.counter >= target) break;
      uint32_t e = psx_sched_next_event_query();
      if (e == 0) e = 1;
      uint64_t left = target - s.counter;
      uint32_t step = left < e ? uint32_t(left) : e;
      if (step == 0) step = 1;
      if (step == e && step >= 2) {
        // The step ends on an event: bring the devices to one cycle before
        // it, then let the event's own cycle run as a step of one.
        psx_sched_advance_devices(step - 1);
        psx_sched_advance_devices(1);
      } else {
        psx_sched_advance_devices(step);
      }
    }
    s.last_processed = target;
  }

  if (s.periodic_period != 0 && s.periodic_callback != nullptr) {
    uint64_t p = s.periodic_period;
    if (s.periodic_due == 0 || s.periodic_due > target + p) {
      s.periodic_due = target + p;
    } else if (target >= s.periodic_due) {
      uint64_t k = (target - s.periodic_due) / p + 1;
      s.periodic_due += k * p;
      s.periodic_callback(target, k > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(k));
    }
  }

  psx_sched_next_deadline();
  set_running(0);

  if (target >= s.hook64k_due) {
    s.hook64k_due = target + 0x10000;
    hook_64k();
  }
  if (target >= s.hook1m_due) {
    s.hook1m_due = target + 0x100000;
    hook_1m();
  }
}

uint32_t psx_sched_next_deadline() {
  SchedulerState& s = g_sched;
  uint32_t e = psx_sched_next_event_query();
  if (e == 0) e = 1;
  if (e > kDeadlineCap) e = kDeadlineCap;
  if (s.periodic_callback != nullptr && s.periodic_period != 0 && s.periodic_due > s.counter &&
      s.periodic_due - s.counter < e)
    e = uint32_t(s.periodic_due - s.counter);
  s.deadline = s.counter + e;
  return e;
}

void psx_sched_sync() {
  psx_sched_flush_pending();
  SchedulerState& s = g_sched;
  if (s.step_mode != 0) {
    scheduler_run_due_events();
  } else if (s.last_processed == s.counter) {
    psx_sched_next_deadline();
  } else {
    scheduler_run_due_events();
  }
}

void psx_sched_set_periodic(uint32_t period, SchedPeriodicCallback callback) {
  g_sched.periodic_period = period;
  g_sched.periodic_callback = callback;
  g_sched.periodic_due = 0;
}

void psx_sched_set_catchup_counting(int on) { g_sched.counting_on = on != 0 ? 1 : 0; }
void psx_sched_reset_catchup_count() { g_sched.catchup_count = 0; }
uint64_t psx_sched_catchup_count() { return g_sched.catchup_count; }

void psx_sched_set_replay_mode(int on) {
  g_sched.replay_mode = on != 0 ? 1 : 0;
  sched_update_charge_slow();
}

// ============================================================================
// Timed operations
// ============================================================================

uint64_t psx_sched_set_access_deadline(GuestCpuContext* ctx, uint32_t n) {
  psx_sched_flush_pending();
  uint32_t scaled = psx_sched_scale_cycles(n);
  ctx->muldiv_deadline = g_sched.counter + scaled;
  return ctx->muldiv_deadline;
}

void psx_sched_wait_access_deadline(GuestCpuContext* ctx) {
  psx_sched_flush_pending();
  uint64_t now = g_sched.counter;
  if (ctx->muldiv_deadline <= now) return;
  if (ctx->muldiv_deadline - now == 1) {
    // The instruction that follows hides the last cycle of the latency.
    ctx->muldiv_deadline--;
    return;
  }
  uint32_t w = wait_cycles(ctx->muldiv_deadline, now);
  uint8_t& countdown = ctx->load_countdown[ctx->stalled_reg];
  countdown = countdown > w ? uint8_t(countdown - w) : 0;
  psx_sched_commit(w);
}

uint64_t psx_sched_gte_start(GuestCpuContext* ctx, uint32_t n) {
  psx_sched_flush_pending();
  if (ctx->gte_deadline > g_sched.counter) psx_sched_commit(wait_cycles(ctx->gte_deadline, g_sched.counter));
  uint32_t scaled = psx_sched_scale_cycles(n);
  ctx->gte_deadline = g_sched.counter + scaled;
  return ctx->gte_deadline;
}

void psx_sched_finish_timed_load(GuestCpuContext* ctx, uint32_t reg) {
  psx_sched_flush_pending();
  if (ctx->gte_deadline > g_sched.counter) {
    uint32_t w = wait_cycles(ctx->gte_deadline, g_sched.counter);
    ctx->pending_load_delay = w;
    psx_sched_commit(w);
  } else {
    ctx->pending_load_delay = 0;
  }
  ctx->pending_load_reg = uint8_t(reg);
}

void psx_sched_wait_load_deadline(GuestCpuContext* ctx) {
  psx_sched_flush_pending();
  if (ctx->gte_deadline > g_sched.counter) psx_sched_commit(wait_cycles(ctx->gte_deadline, g_sched.counter));
}

namespace {
// MULT/MULTU latency by leading-zero count of the operand with bit 10 forced.
constexpr uint8_t kLatencyByClz[32] = {14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 10, 10, 10, 10,
                                       10, 10, 10, 10, 10, 7,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0};

constexpr uint8_t kGteLatency[64] = {
    14, 14, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 5, 0, 0, 0,   // 0x00-0x0F
    7,  7,  7, 18, 12, 0, 43, 0, 0, 0, 7, 16, 10, 0, 13, 0,  // 0x10-0x1F
    29, 0,  0, 0, 0, 0, 0, 0, 4, 7, 16, 0, 0, 4, 4, 0,   // 0x20-0x2F
    22, 0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 38,  // 0x30-0x3F
};
}  // namespace

uint32_t psx_sched_mult_cycles(int32_t x) {
  uint32_t v = uint32_t(x ^ (x >> 31)) | 0x400u;
  return kLatencyByClz[__builtin_clz(v)];
}

uint32_t psx_sched_multu_cycles(uint32_t x) { return kLatencyByClz[__builtin_clz(x | 0x400u)]; }

uint32_t psx_sched_gte_cycles(uint32_t command) { return kGteLatency[command & 0x3F]; }

// ============================================================================
// Configuration and reset
// ============================================================================

void psx_sched_set_conservative() {
  if (kConservative.on()) {
    g_sched.conservative = 1;
    sched_update_charge_slow();
  }
}

void psx_sched_init() {
  SchedulerState& s = g_sched;
  s.counter = 0;
  s.last_processed = 0;
  s.batch_count = 0;
  s.batch_limit = 0;
  s.codegen_depth = 0;
  s.deadline = 0;
  s.hook64k_due = 0;
  s.hook1m_due = 0;
  s.periodic_due = 0;
  set_running(0);
}

void psx_sched_reset(GuestCpuContext* ctx) {
  SchedulerState& s = g_sched;
  s.batch_count = 0;
  s.batch_limit = 0;
  s.codegen_depth = 0;
  s.last_processed = s.counter;
  s.deadline = 0;
  set_running(0);
  psx_idle_skip_reset_detector(s.counter);
  if (ctx != nullptr && !s.context_timing_restored) {
    ctx->gte_deadline = s.counter;
    ctx->muldiv_deadline = s.counter;
    std::memset(ctx->load_countdown, 0, sizeof ctx->load_countdown);
    ctx->stalled_reg = 0;
    ctx->last_load_reg = kNoPendingLoad;
    ctx->pending_load_reg = kNoPendingLoad;
  }
  s.context_timing_restored = 0;
  psx_interp_reset_run_counters();
}

void psx_sched_reset_for_tests() {
  g_sched = SchedulerState{};
  g_sched.clock_ratio = kClockRatioOne;
  g_sched.configured_scale = 1;
  g_sched.effective_scale = 1;
  sched_update_charge_slow();
}

void psx_sched_hook_noop() {}
void psx_sched_step_hook_noop(uint32_t, uint32_t, uint32_t, uint32_t) {}
void psx_sched_startup_hook() {}
uint32_t psx_starv_ring_count() { return 0; }
int psx_starv_ring_find(uint64_t, uint32_t*) { return 0; }

// ============================================================================
// Save-state chunks
// ============================================================================

namespace {
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}
uint32_t get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint32_t ahead_of_counter(uint64_t deadline) {
  return deadline > g_sched.counter ? wait_cycles(deadline, g_sched.counter) : 0;
}
}  // namespace

void psx_sched_counter_save(uint8_t out[kCounterChunkBytes]) {
  psx_sched_flush_pending();
  scheduler_run_due_events();
  uint64_t c = g_sched.counter;
  for (int i = 0; i < 8; i++) out[i] = uint8_t(c >> (8 * i));
}

bool psx_sched_counter_load(const uint8_t* data, uint32_t length) {
  if (data == nullptr || length != kCounterChunkBytes) return false;
  uint64_t c = 0;
  for (int i = 7; i >= 0; i--) c = c << 8 | data[i];
  g_sched.counter = c;
  g_sched.ratio_fraction = 0;
  return true;
}

void psx_sched_context_timing_save(const GuestCpuContext* ctx, uint8_t out[kContextTimingChunkBytes]) {
  put32(out + 0, ahead_of_counter(ctx->gte_deadline));
  put32(out + 4, ahead_of_counter(ctx->muldiv_deadline));
  std::memcpy(out + 8, ctx->load_countdown, sizeof ctx->load_countdown);
  out[41] = ctx->stalled_reg;
  out[42] = ctx->last_load_reg;
  out[43] = ctx->pending_load_reg;
  put32(out + 44, ctx->pending_load_delay);
}

bool psx_sched_context_timing_load(GuestCpuContext* ctx, const uint8_t* data, uint32_t length) {
  if (ctx == nullptr || data == nullptr || length != kContextTimingChunkBytes) return false;
  // The register bytes index load_countdown on every guest instruction (the
  // stalled register is OR-ed with register numbers): larger values would
  // index outside it.
  if (data[41] > 31 || data[42] > kNoPendingLoad || data[43] > kNoPendingLoad) return false;
  ctx->gte_deadline = g_sched.counter + get32(data + 0);
  ctx->muldiv_deadline = g_sched.counter + get32(data + 4);
  std::memcpy(ctx->load_countdown, data + 8, sizeof ctx->load_countdown);
  ctx->stalled_reg = data[41];
  ctx->last_load_reg = data[42];
  ctx->pending_load_reg = data[43];
  ctx->pending_load_delay = get32(data + 44);
  g_sched.context_timing_restored = 1;
  return true;
}
