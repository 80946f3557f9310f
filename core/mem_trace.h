// Memory-access trace: the part of its state the memory bus, the load paths
// and the per-unit helpers read, and the calls they make.  The trace issue
// fills in the recorder, the replay and the lockstep compare.
#pragma once
#include <cstdint>

struct MemTrace {
  uint32_t state;         // bus mode: 0 off, 1 record, 2 replay
  uint32_t replay;        // replay flag (a replay is running)
  int32_t suspend_depth;  // > 0: nothing is recorded
};
extern MemTrace g_memtrace;

// Record mode: records the access and returns value; replay mode: returns
// the recorded value (value is ignored).
uint32_t psx_memtrace_read(uint32_t address, uint32_t width, uint32_t value);
// Record mode: records the store; replay mode: compares it with the record.
void psx_memtrace_write(uint32_t address, uint32_t width, uint32_t value);
// A store reached the isolated cache while recording.
void psx_memtrace_note_side_effect();
