// The phase profiler's sampling.  It reads the emulation thread's phase,
// current-function, overlay-entry and in-handler cells as relaxed atomics,
// so a sample may attribute a millisecond to a phase that just changed.
#include "debug/phase_profiler.h"

#include "codegen_abi/current_function.h"
#include "core/dispatch.h"
#include "core/irq_delivery.h"
#include "overlay/overlay_native.h"
#include "platform/host_time.h"

PhaseProfile g_phase_profile;

void psx_phase_hot_note(PhaseHotEntry* table, uint64_t* drops, uint32_t key) {
  if (key == 0) return;
  const uint32_t h = (key >> 2) * 2481u;
  for (uint32_t i = 0; i < kPhaseHotProbes; i++) {
    PhaseHotEntry& e = table[(h + i) & (kPhaseHotSlots - 1)];
    if (e.address == key) {
      e.count++;
      return;
    }
    if (e.address == 0) {
      e = {key, 1};
      return;
    }
  }
  ++*drops;
}

void psx_phase_profiler_sample(uint64_t tick_ms) {
  PhaseProfile& p = g_phase_profile;
  const uint64_t s = tick_ms / 1000;
  PhaseBucket& b = p.buckets[s % kPhaseBuckets];
  if (b.second != s) b = {s, 0, 0, 0, 0, 0, 0};
  b.samples++;
  p.samples++;
  switch (psx_exec_phase.load()) {
    case 1:
      b.interp++;
      p.interp_samples++;
      break;
    case 2:
      b.native++;
      p.native_samples++;
      psx_phase_hot_note(p.native_hot, &p.native_drops, psx_overlay_current_entry());
      break;
    case 3:
      b.statik++;
      p.static_samples++;
      psx_phase_hot_note(p.static_hot, &p.static_drops, psx_current_function.load());
      break;
    case 4:
      b.gpu++;
      break;
    default:
      break;
  }
  if (psx_irq_in_handler() != 0) b.exc++;
}

void phase_profiler_thread(void*) {
  for (;;) {
    host_sleep_ms(1);
    psx_phase_profiler_sample(host_time_ms());
  }
}

void psx_set_translated_func(uint32_t address) { psx_current_function.store(address); }
