// The event scheduler and cycle accounting: one 64-bit guest cycle counter
// that translated code, the interpreter and the runtime charge, and the
// catch-up that steps the devices forward to it.  Devices never count time:
// each answers how many cycles remain until its next event and is advanced
// by the scheduler.
//
// Sections: state block; charging paths; catch-up and deadline; timed
// operations on a context; configuration and reset; save-state chunks 6 and
// 20.  The cost scale and its gates live in core/cycle_scale.*, step mode,
// budget runs and the replay clock in core/step_mode.*.
//
// Invariants:
//  1. counter + batch_count is the guest time (psx_sched_now).
//  2. last_processed <= counter outside a catch-up, except after a budget or
//     step rollback set the counter back; devices are then ahead and the
//     catch-up waits until the counter passes them again.
//  3. charge_slow == 0 exactly when the clock ratio is 1.0, replay mode and
//     conservative stepping are off and no catch-up runs: the one test the
//     per-instruction charge makes (sched_update_charge_slow keeps it).
//  4. deadline is 0 or at most 0x4000 cycles beyond the counter when it was
//     computed, so the catch-up runs at least that often.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/idle_skip.h"

struct GuestCpuContext;

constexpr uint32_t kClockRatioOne = 0x10000;   // 16.16 clock ratio of 1.0
constexpr uint32_t kDeadlineCap = 0x4000;       // the deadline is never further ahead
constexpr uint32_t kBatchLimitMax = 64;         // outside bodies a batch commits at this size
constexpr uint32_t kRamGateMax = 8;

// charge_slow bits: why the per-instruction charge must take the full path.
constexpr uint32_t kChargeSlowRatio = 1;         // clock ratio is not 1.0
constexpr uint32_t kChargeSlowReplay = 2;        // replay mode
constexpr uint32_t kChargeSlowConservative = 4;  // conservative stepping
constexpr uint32_t kChargeSlowRunning = 8;       // the catch-up runs
constexpr uint32_t kChargeSlowCommitMask = kChargeSlowReplay | kChargeSlowConservative;

struct RamGateWatch {
  uint32_t address;  // physical, aligned to width, inside main RAM
  uint32_t width;    // 1, 2 or 4 bytes
  uint32_t mask;     // limited to the width
  uint32_t value;    // value & mask
};

using SchedStepCallback = void (*)(uint64_t target);
using SchedPeriodicCallback = void (*)(uint64_t now, uint32_t periods);
using SchedGateReader = uint32_t (*)(uint32_t address, uint32_t width);

struct SchedulerState {
  // ---- Hot fields: translated units' inline helpers address these; the
  // layout is fixed (static_asserts below). ----
  uint64_t counter;            // guest cycles since reset, without the batch; everyone charges it
  uint64_t deadline;           // counter value at which the next catch-up runs; 0 = at the next commit
  uint32_t batch_count;        // cycles charged but not yet added to the counter
  uint32_t batch_limit;        // batch size (1..64) that commits the batch; fixed when a batch starts
  int32_t codegen_depth;       // translated bodies on the host stack; raised/lowered by the bodies
  uint32_t charge_slow;        // kChargeSlow* bits; 0 = the plain batched charge applies
  uint32_t running;            // 1 while the catch-up runs (commits only add to the counter)
  uint32_t clock_ratio;        // 16.16 factor on instruction-side cycles; kClockRatioOne = 1.0
  uint32_t ratio_fraction;     // carried fraction of the scaled paths (low 16 bits used)
  uint32_t conservative;       // PSX_EVENT_STEP_CONSERVATIVE: devices stepped one cycle at a time
  uint32_t replay_mode;        // the memory-access trace's replay runs (set by the trace)
  uint32_t step_mode;          // device events suspended; only the counter moves
  // ---- Catch-up ----
  uint64_t last_processed;     // cycle up to which the devices have been advanced
  uint64_t periodic_due;       // next cycle the periodic callback is due; 0 = not scheduled
  uint32_t periodic_period;    // cycles between periodic callbacks; 0 = off
  SchedPeriodicCallback periodic_callback;  // installed by the diagnostics ring
  uint64_t hook64k_due;        // next cycle of the empty 64 Ki-cycle hook
  uint64_t hook1m_due;         // next cycle of the empty 1 Mi-cycle hook
  uint64_t catchup_count;      // catch-ups counted while counting_on (post-load probe)
  uint32_t counting_on;        // 1: count catch-ups
  uint32_t context_timing_restored;  // a tag-20 load set the context timing; the next reset keeps it
  // ---- Replay clock (core/step_mode.*) ----
  uint8_t replay_clock_engaged;  // in replay mode the counter moves only while this is 1
  uint64_t saved_live_counter;   // the counter saved while the replay clock is engaged
  // ---- Step mode (core/step_mode.*) ----
  uint8_t step_kind;           // 0 callback step (render pass), 1 budget step (mod call)
  uint8_t step_reached;        // a budget step ran out
  uint32_t render_pass_step;   // 1 between psx_sched_step_begin and psx_sched_step_end
  uint64_t step_start;         // counter when step mode began
  uint64_t step_target;        // cycles after step_start at which the step ends; 0 = none
  SchedStepCallback step_callback;  // one-shot; cleared before it is called
  // ---- Cost scale and gates (core/cycle_scale.*) ----
  uint32_t configured_scale;   // guest_cycle_scale, 1..64
  uint32_t effective_scale;    // scale in force after the gates; 1 = unscaled
  uint32_t mod_gate_enabled;   // the scale waits for the mod gate
  uint32_t mod_gate_open;      // set by the mod runtime
  uint32_t ram_gate_satisfied; // every RAM-gate watch matched at the last check
  uint32_t ram_gate_count;     // watches in use
  RamGateWatch ram_gates[kRamGateMax];
  SchedGateReader gate_reader; // reads guest memory for the RAM gate; installed at start-up
  // ---- Idle-loop skip (core/idle_skip.*) ----
  IdleSkipState idle;          // detector, statistics and switch
};
static_assert(offsetof(SchedulerState, counter) == 0);
static_assert(offsetof(SchedulerState, deadline) == 8);
static_assert(offsetof(SchedulerState, batch_count) == 16);
static_assert(offsetof(SchedulerState, batch_limit) == 20);
static_assert(offsetof(SchedulerState, codegen_depth) == 24);
static_assert(offsetof(SchedulerState, charge_slow) == 28);
static_assert(offsetof(SchedulerState, running) == 32);
static_assert(offsetof(SchedulerState, clock_ratio) == 36);
static_assert(offsetof(SchedulerState, ratio_fraction) == 40);
static_assert(offsetof(SchedulerState, conservative) == 44);
static_assert(offsetof(SchedulerState, replay_mode) == 48);

extern SchedulerState g_sched;

// Recomputes charge_slow from the ratio, replay, conservative and running
// fields; every writer of those fields calls it.
inline void sched_update_charge_slow() {
  g_sched.charge_slow = (g_sched.clock_ratio != kClockRatioOne ? kChargeSlowRatio : 0) |
                        (g_sched.replay_mode != 0 ? kChargeSlowReplay : 0) |
                        (g_sched.conservative != 0 ? kChargeSlowConservative : 0) |
                        (g_sched.running != 0 ? kChargeSlowRunning : 0);
}

// ---- Charging paths ----
uint64_t psx_sched_now();
// The plain commit: folds the batch in, adds n, runs the catch-up when due.
void psx_sched_commit(uint32_t n);
// The batched charge (one cycle per guest instruction goes through here).
void psx_sched_charge_cycles(uint32_t n);
// Scales n by the clock ratio (fraction carried), then commits.
void psx_sched_commit_scaled(uint32_t n);
// The mode-aware add (replay clock, step mode, conservative stepping).
void psx_sched_add_cycles(uint32_t n);
void psx_sched_flush_pending();
// Scales n by the clock ratio with the carried fraction; the scaled amount
// (0 while below one cycle).  Shared by the deadline setters and the I-cache.
uint32_t psx_sched_scale_cycles(uint32_t n);

// ---- Catch-up and deadline ----
// Flushes the batch and brings the devices up to the counter (the bus calls
// it before every device register access).
void psx_sched_sync();
void scheduler_run_due_events();
// Recomputes the deadline; returns the distance to it.
uint32_t psx_sched_next_deadline();
// Fewest cycles until the next device event (0xFFFFFFFF for none).
uint32_t psx_sched_next_event_query();
// Device advance by k cycles (counter moves first, then every device).
void psx_sched_advance_devices(uint32_t k);
void psx_sched_set_periodic(uint32_t period, SchedPeriodicCallback callback);
void psx_sched_set_catchup_counting(int on);
void psx_sched_reset_catchup_count();
uint64_t psx_sched_catchup_count();
void psx_sched_set_replay_mode(int on);

// ---- Timed operations on a context (each flushes the batch first) ----
uint64_t psx_sched_set_access_deadline(GuestCpuContext* ctx, uint32_t n);
void psx_sched_wait_access_deadline(GuestCpuContext* ctx);
uint64_t psx_sched_gte_start(GuestCpuContext* ctx, uint32_t n);
void psx_sched_finish_timed_load(GuestCpuContext* ctx, uint32_t reg);
void psx_sched_wait_load_deadline(GuestCpuContext* ctx);
uint32_t psx_sched_mult_cycles(int32_t x);
uint32_t psx_sched_multu_cycles(uint32_t x);
uint32_t psx_sched_gte_cycles(uint32_t command);

// ---- Configuration and reset ----
void psx_sched_set_conservative();
void psx_sched_init();
// After a state load or slot switch: resets the batch, depth and deadline,
// the idle detector and (unless a tag-20 load restored them) the context's
// timing fields.
void psx_sched_reset(GuestCpuContext* ctx);
// Program-start state for tests: everything zero, ratio 1.0, scale 1.
void psx_sched_reset_for_tests();

// Empty hooks standing where an optional hook is called.
void psx_sched_hook_noop();
void psx_sched_step_hook_noop(uint32_t, uint32_t, uint32_t, uint32_t flags);
void psx_sched_startup_hook();
// The starvation ring of the debug port: always empty.
uint32_t psx_starv_ring_count();
int psx_starv_ring_find(uint64_t cycle, uint32_t* out_index);

// ---- Save-state chunks ----
// Tag 6, 8 bytes:
//   offset 0  u64  cycle counter, taken after the batch was flushed and a
//                  catch-up ran
constexpr uint32_t kCounterChunkTag = 6;
constexpr uint32_t kCounterChunkBytes = 8;
void psx_sched_counter_save(uint8_t out[kCounterChunkBytes]);
// Exactly 8 bytes: the counter takes the value, the ratio fraction becomes 0.
[[nodiscard]] bool psx_sched_counter_load(const uint8_t* data, uint32_t length);

// Tag 20, 48 bytes (context timing):
//   offset 0   u32   gte_deadline - counter (0 when passed)
//   offset 4   u32   muldiv_deadline - counter (0 when passed)
//   offset 8   33 B  load_countdown[0..32]
//   offset 41  u8    stalled_reg
//   offset 42  u8    last_load_reg
//   offset 43  u8    pending_load_reg
//   offset 44  u32   pending_load_delay
constexpr uint32_t kContextTimingChunkTag = 20;
constexpr uint32_t kContextTimingChunkBytes = 48;
void psx_sched_context_timing_save(const GuestCpuContext* ctx, uint8_t out[kContextTimingChunkBytes]);
// Exactly 48 bytes and a context: deadlines become counter + stored values,
// the bytes are copied back and the next psx_sched_reset keeps them.
[[nodiscard]] bool psx_sched_context_timing_load(GuestCpuContext* ctx, const uint8_t* data,
                                                 uint32_t length);
