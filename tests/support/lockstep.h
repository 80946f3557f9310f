// Lockstep compare for tests: runs an entry translated with the memory-access
// trace recording, replays it interpreted from the same snapshot, and names
// the first difference.  Guest time stands still during a replay, so cycles
// and interlock bytes come from a second, ordinary interpreted run.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "core/guest_context.h"

struct LockstepRun {
  GuestCpuContext snapshot;  // registers at the entry
  uint32_t start, end;       // the code's range: interpretation runs while pc is inside it
  uint32_t entry = 0;        // where the interpretation starts (0: at start)
  // Puts memory and the scheduler back to the snapshot's state.
  std::function<void()> restore;
  // Runs the entry translated on ctx; returns the next pc.
  std::function<uint32_t(GuestCpuContext* ctx)> translated;
  // Optional: runs between the recording and the replay (tests alter the
  // record here; g_memtrace.count gives its new length).
  std::function<void()> before_replay;
};

// "" when both runs agree; else the first difference, starting with its kind:
// "read-addr", "write-addr", "write-val", "trace-exhausted", "path-cap",
// "trace-leftover", "unsupported", "pc", "gpr", "hi", "lo", "cycles",
// "interlock", or "record" when the recording itself failed.
std::string lockstep_compare(const LockstepRun& run);
