// The GPU timeline ring.  Written from the guest and the presenting thread
// without a lock; the counter is bumped after the record is filled and
// readers accept a record being rewritten.
#include "debug/rings/gpu_timeline.h"

#include "core/function_trace.h"
#include "core/scheduler.h"

namespace {

int32_t g_timeline_disabled;
uint64_t g_timeline_count;
int32_t g_datashard_enabled = 1;  // the data-shard reader's switch
GpuTimelineRecord g_timeline[kGpuTimelineSize];

}  // namespace

void psx_gputimeline_record(uint8_t kind, uint32_t a, uint32_t b) {
  if (g_timeline_disabled != 0) return;
  g_timeline[g_timeline_count & (kGpuTimelineSize - 1)] = {g_sched.counter, psx_frame_counter(), a, b, kind};
  g_timeline_count++;
}

void psx_gputimeline_set_disabled(int32_t disabled) { g_timeline_disabled = disabled != 0 ? 1 : 0; }
uint64_t psx_gputimeline_count() { return g_timeline_count; }

int psx_gputimeline_get(uint64_t number, GpuTimelineRecord* out) {
  if (out == nullptr || number >= g_timeline_count || g_timeline_count - number > kGpuTimelineSize) return 0;
  *out = g_timeline[number & (kGpuTimelineSize - 1)];
  return 1;
}

const char* psx_gputimeline_kind_name(uint32_t kind) {
  static const char* const kNames[] = {"vblank",  "disp_start",   "draw_area",    "ll_start", "ll_end",
                                       "present", "present_skip", "disp_capture", "fill"};
  return kind >= 1 && kind <= 9 ? kNames[kind - 1] : "?";
}

void psx_datashard_set_enabled(int32_t on) { g_datashard_enabled = on != 0 ? 1 : 0; }
int32_t psx_datashard_reader_enabled() { return g_datashard_enabled; }
