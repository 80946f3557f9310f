// The device trace: a large ring of interrupt raises (line, the raiser's
// value, guest cycle, frame), off unless armed at start or by the debugger.
#pragma once
#include <cstdint>

constexpr uint32_t kDevtraceRingSize = 1048576;

struct DevtraceRecord {
  uint64_t seq;     // the counter at the record
  uint64_t cycle;   // psx_trace_cycle_now
  uint32_t frame;   // psx_frame_counter
  uint32_t source;  // interrupt line 0..10
  uint32_t value;   // the raiser's value
};

void psx_devtrace_arm(int32_t on);
// Counter to zero and the ring zero-filled.
void psx_devtrace_clear();
[[nodiscard]] bool psx_devtrace_is_armed();
[[nodiscard]] uint64_t psx_devtrace_count();
[[nodiscard]] const char* psx_devtrace_source_name(uint32_t source);
// One raise of an interrupt line; nothing while unarmed.
void psx_devtrace_record(int32_t source, int32_t value);
// Copies the newest min(n, count, ring) records, oldest first.
[[nodiscard]] uint32_t psx_devtrace_snapshot(DevtraceRecord* out, uint32_t n);
