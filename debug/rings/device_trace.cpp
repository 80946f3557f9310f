// The device trace ring; written by the interrupt controller and the VBlank
// tick on the guest thread, read by the debug commands on the same thread.
#include "debug/rings/device_trace.h"

#include <algorithm>
#include <cstring>

#include "core/function_trace.h"

namespace {

bool g_devtrace_armed;
uint64_t g_devtrace_count;  // records written since the last clear
DevtraceRecord g_devtrace_ring[kDevtraceRingSize];

}  // namespace

void psx_devtrace_arm(int32_t on) { g_devtrace_armed = on != 0; }

void psx_devtrace_clear() {
  // Slots never written are still zero: touching all 32 MiB would commit it.
  std::memset(g_devtrace_ring, 0,
              sizeof(DevtraceRecord) * size_t(std::min<uint64_t>(g_devtrace_count, kDevtraceRingSize)));
  g_devtrace_count = 0;
}

bool psx_devtrace_is_armed() { return g_devtrace_armed; }
uint64_t psx_devtrace_count() { return g_devtrace_count; }

const char* psx_devtrace_source_name(uint32_t source) {
  static const char* const kNames[] = {"vblank", "gpu",    "cdrom", "dma", "timer0", "timer1",
                                       "timer2", "sio0",   "sio1",  "spu", "pio"};
  return source <= 10 ? kNames[source] : "?";
}

void psx_devtrace_record(int32_t source, int32_t value) {
  if (!g_devtrace_armed) return;
  DevtraceRecord& r = g_devtrace_ring[g_devtrace_count & (kDevtraceRingSize - 1)];
  r = {g_devtrace_count, psx_trace_cycle_now(), psx_frame_counter(), uint32_t(source), uint32_t(value)};
  g_devtrace_count++;
}

uint32_t psx_devtrace_snapshot(DevtraceRecord* out, uint32_t n) {
  if (out == nullptr || n == 0 || g_devtrace_count == 0) return 0;
  const uint64_t k = std::min<uint64_t>({n, g_devtrace_count, kDevtraceRingSize});
  for (uint64_t i = 0; i < k; i++) out[i] = g_devtrace_ring[(g_devtrace_count - k + i) & (kDevtraceRingSize - 1)];
  return uint32_t(k);
}
