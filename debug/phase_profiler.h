// The phase profiler: a thread that wakes every millisecond and counts which
// kind of code the emulation thread is running, per wall-clock second, and
// for native and translated code which guest function, so that the debug
// port can list where the time goes without instrumenting the emulation.
#pragma once
#include <cstdint>

constexpr uint32_t kPhaseBuckets = 64;
constexpr uint32_t kPhaseHotSlots = 4096;
constexpr uint32_t kPhaseHotProbes = 16;

struct PhaseBucket {
  uint64_t second;  // the wall-clock second this bucket counts
  uint32_t samples, interp, native, statik, gpu, exc;
};

struct PhaseHotEntry {
  uint32_t address;  // 0 = free
  uint64_t count;
};

struct PhaseProfile {
  PhaseBucket buckets[kPhaseBuckets];  // second s in bucket s % 64
  uint64_t samples, interp_samples, native_samples, static_samples;
  PhaseHotEntry native_hot[kPhaseHotSlots];
  uint64_t native_drops;
  PhaseHotEntry static_hot[kPhaseHotSlots];
  uint64_t static_drops;
};
// Written only by the profiler thread; the commands read it without a lock
// and accept tearing.
extern PhaseProfile g_phase_profile;

// The thread's body (argument ignored): samples every millisecond, forever.
void phase_profiler_thread(void* unused);
// One sample taken at the given millisecond tick.
void psx_phase_profiler_sample(uint64_t tick_ms);
// Counts one sample of key (0: nothing) in a hot-address table.
void psx_phase_hot_note(PhaseHotEntry* table, uint64_t* drops, uint32_t key);
// Stores the translated current-function cell.  Translated code writes the
// cell directly, so nothing calls this.
void psx_set_translated_func(uint32_t address);
