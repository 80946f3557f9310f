// Stand-in for the guest call dispatch and the function trace until the
// interpreter issue lands: the dispatcher's phase words, a guest_dispatch_call
// that runs nothing (tests may script it through g_stub_guest_dispatch), and
// the pre-dispatch and call-segment hooks, which record nothing.
#include <cstdint>

#include "core/dispatch.h"
#include "core/function_trace.h"
#include "frontend/frame_count.h"

int32_t psx_exec_phase;
int32_t psx_in_dispatch;
bool (*g_stub_guest_dispatch)(GuestCpuContext* ctx, uint32_t pc, uint32_t stop);
uint64_t g_stub_segment_records;

bool guest_dispatch_call(GuestCpuContext* ctx, uint32_t pc, uint32_t stop) {
  return g_stub_guest_dispatch != nullptr && g_stub_guest_dispatch(ctx, pc, stop);
}
void psx_pre_dispatch_hook(GuestCpuContext*, uint32_t) {}
void psx_segmiss_record_bios(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
  g_stub_segment_records++;
}
uint32_t psx_frame_counter() { return uint32_t(psx_frame_count); }
