// Step mode, budget runs and the replay clock: the three ways guest code runs
// outside the normal flow of guest time.  Render passes run with device
// events suspended and a one-shot callback at a cycle target; native mods
// call guest code with a cycle budget and roll time back when it was kept;
// the overlay shadow comparison replays code with the counter set to a
// recorded value.  How the counter moves meanwhile is the scheduler's.
#pragma once
#include <cstdint>

#include "core/scheduler.h"

// What a step or budget run saves and gives back (held by the caller).
struct SchedStepSnapshot {
  uint64_t counter;
  uint64_t deadline;
  uint32_t batch_count;
  uint32_t batch_limit;
  uint32_t running;
  int32_t codegen_depth;
  uint32_t ratio_fraction;
  uint32_t mod_gate_open;
  uint32_t ram_gate_satisfied;
};

// 0 when the snapshot is null or step mode is already on.
[[nodiscard]] int psx_sched_step_begin(SchedStepSnapshot* snapshot, uint64_t target, SchedStepCallback callback);
void psx_sched_step_end(const SchedStepSnapshot* snapshot);

[[nodiscard]] int psx_sched_budget_begin(SchedStepSnapshot* snapshot, uint64_t budget);
// Cycles used so far while a budget step is on, else 0.
uint64_t psx_sched_budget_used();
// 1 when the budget was not exhausted (time is then rolled back).
int psx_sched_budget_end(const SchedStepSnapshot* snapshot);

// Only in replay mode with the clock not engaged: saves the counter, sets
// it to cycle, engages; 1 on success.
[[nodiscard]] int psx_sched_replay_clock_engage(uint64_t cycle);
// The counter; when engaged, restores the saved one and disengages.
uint64_t psx_sched_replay_clock_release();

// The render-pass step flag device code reads to hold back side effects.
inline bool psx_sched_render_pass_step() { return g_sched.render_pass_step != 0; }
