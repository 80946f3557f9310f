// Step mode, budget runs and the replay clock.
#include "core/step_mode.h"

#include "core/cycle_scale.h"
#include "core/memory_map.h"

namespace {

void save_snapshot(SchedStepSnapshot* snap) {
  const SchedulerState& s = g_sched;
  snap->counter = s.counter;
  snap->deadline = s.deadline;
  snap->batch_count = s.batch_count;
  snap->batch_limit = s.batch_limit;
  snap->running = s.running;
  snap->codegen_depth = s.codegen_depth;
  snap->ratio_fraction = s.ratio_fraction;
  snap->mod_gate_open = s.mod_gate_open;
  snap->ram_gate_satisfied = s.ram_gate_satisfied;
}

void enter_step(uint8_t kind, uint64_t target, SchedStepCallback callback) {
  SchedulerState& s = g_sched;
  s.batch_count = 0;
  s.batch_limit = 0;
  s.running = 0;
  sched_update_charge_slow();
  s.step_start = s.counter;
  s.step_target = target;
  s.step_callback = callback;
  s.step_kind = kind;
  s.step_reached = 0;
  s.step_mode = 1;
  s.deadline = s.counter + kDeadlineCap;
}

}  // namespace

int psx_sched_step_begin(SchedStepSnapshot* snapshot, uint64_t target, SchedStepCallback callback) {
  if (snapshot == nullptr || g_sched.step_mode != 0) return 0;
  save_snapshot(snapshot);
  enter_step(0, target, callback);
  g_sched.render_pass_step = 1;
  return 1;
}

void psx_sched_step_end(const SchedStepSnapshot* snapshot) {
  SchedulerState& s = g_sched;
  s.step_mode = 0;
  s.step_target = 0;
  s.step_callback = nullptr;
  s.render_pass_step = 0;
  if (snapshot == nullptr) return;
  s.counter = snapshot->counter;
  s.deadline = snapshot->deadline;
  s.batch_count = snapshot->batch_count;
  s.batch_limit = snapshot->batch_limit;
  s.running = snapshot->running;
  s.codegen_depth = snapshot->codegen_depth;
  s.mod_gate_open = snapshot->mod_gate_open;
  s.ram_gate_satisfied = snapshot->ram_gate_satisfied;
  sched_recompute_effective_scale();
  s.ratio_fraction = s.clock_ratio != kClockRatioOne ? snapshot->ratio_fraction : 0;
  sched_update_charge_slow();
}

int psx_sched_budget_begin(SchedStepSnapshot* snapshot, uint64_t budget) {
  if (snapshot == nullptr || g_sched.step_mode != 0) return 0;
  save_snapshot(snapshot);
  enter_step(1, budget, nullptr);
  return 1;
}

uint64_t psx_sched_budget_used() {
  const SchedulerState& s = g_sched;
  if (s.step_mode == 0 || s.step_kind != 1) return 0;
  return s.counter + s.batch_count - s.step_start;
}

int psx_sched_budget_end(const SchedStepSnapshot* snapshot) {
  SchedulerState& s = g_sched;
  bool exhausted = s.step_reached != 0;
  s.step_mode = 0;
  s.step_target = 0;
  s.step_callback = nullptr;
  s.step_reached = 0;
  if (snapshot == nullptr) return exhausted ? 0 : 1;
  if (!exhausted) {
    s.counter = snapshot->counter;
    s.deadline = snapshot->deadline;
  }
  s.batch_count = snapshot->batch_count;
  s.batch_limit = snapshot->batch_limit;
  s.running = snapshot->running;
  s.codegen_depth = snapshot->codegen_depth;
  sched_update_charge_slow();
  return exhausted ? 0 : 1;
}

int psx_sched_replay_clock_engage(uint64_t cycle) {
  SchedulerState& s = g_sched;
  if (s.replay_mode == 0 || s.replay_clock_engaged) return 0;
  s.saved_live_counter = s.counter;
  s.counter = cycle;
  s.replay_clock_engaged = 1;
  return 1;
}

uint64_t psx_sched_replay_clock_release() {
  SchedulerState& s = g_sched;
  uint64_t now = s.counter;
  if (s.replay_clock_engaged) {
    s.counter = s.saved_live_counter;
    s.replay_clock_engaged = 0;
  }
  return now;
}

// The memory map asks whether window writes must go through the pass's
// page list.
bool psx_mem_render_pass_active() { return g_sched.render_pass_step != 0; }
