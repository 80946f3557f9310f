// The GPU's VBlank (field bit, per-frame statistics, split-screen ages, the
// mods' VBlank hook, the VBLANK interrupt, the frame hook) and the deferred
// runner that netplay uses for the frame hook.
#include <cstdint>

#include "core/irq_delivery.h"
#include "debug/debug_hooks.h"
#include "devices/irq_controller.h"
#include "devices/sio.h"
#include "frontend/savestate_services.h"
#include "gpu/gpu_frame_latch.h"
#include "gpu/gpu_ports.h"
#include "gpu/gpu_state.h"
#include "mods/mod_hooks.h"
#include "netplay/netplay.h"

namespace {

// Guest pcs of this title at which the frame must not be serviced under
// netplay (the deferred hook waits for another safe point).
constexpr uint32_t kNoServicePcA = 0x8006CD54u;
constexpr uint32_t kNoServicePcB = 0x800768C8u;
constexpr uint8_t kTimelineVblank = 1;

struct FrameHookState {
  FrameHook hook;  // the frame service; null = none
  uint8_t pending; // 1 while a deferred hook run is owed
  uint8_t guard;   // 1 while the deferred runner calls the hook
};
FrameHookState g_frame;

bool no_service_pc(uint32_t pc) { return pc == kNoServicePcA || pc == kNoServicePcB; }

void age_split_evidence() {
  GpuSplitEvidence& e = g_gpu_split;
  if ((e.frame_w != 0 || e.frame_h != 0) && (e.frame_w != e.last_w || e.frame_h != e.last_h)) {
    e.left_half_age = e.right_half_age = 255;
    e.last_w = e.frame_w;
    e.last_h = e.frame_h;
  }
  e.left_half_age = e.left_half_seen != 0 ? 0 : uint8_t(e.left_half_age < 255 ? e.left_half_age + 1 : 255);
  e.right_half_age = e.right_half_seen != 0 ? 0 : uint8_t(e.right_half_age < 255 ? e.right_half_age + 1 : 255);
  e.left_half_seen = e.right_half_seen = 0;
  e.frame_w = e.frame_h = 0;
}

}  // namespace

void frame_callback_set(FrameHook hook) { g_frame.hook = hook; }

void gpu_vblank() {
  GpuState& s = g_gpu;
  s.lcf ^= 1;
  psx_gputimeline_record(kTimelineVblank, s.lcf, 0);
  if (s.vertical_interlace != 0) s.interlace_field = (s.lcf ^ 1) & 1;
  if (s.doff_cnt != 0) {
    s.last_doff_min = s.doff_min;
    s.last_doff_max = s.doff_max;
    s.last_doff_cnt = s.doff_cnt;
  }
  s.doff_min = 0x7FFFFFFF;
  s.doff_max = -0x7FFFFFFF;
  s.doff_cnt = 0;
  age_split_evidence();
  s.status_poll_count = 0;
  psx_mod_vblank_hook();
  irq_raise(0, 0);
  // The interrupt is pending before the frame service runs.
  if (g_frame.hook == nullptr) return;
  if (netplay_library_present() != 0) {
    if (g_frame.pending == 0) g_frame.pending = 1;
    return;
  }
  g_frame.hook();
}

void psx_gpu_run_deferred_frame_hook() {
  if (g_frame.guard != 0 || (g_frame.pending & 1) == 0 || psx_irq_in_handler() != 0) return;
  if (netplay_library_present() != 0) {
    if (psx_sio_card_active() != 0) return;
    uint32_t pc = psx_irq_resume_hint();
    if (pc == 0) pc = psx_irq_last_resume_pc();
    if (pc == 0) pc = psx_state_netplay_pc();
    if (no_service_pc(pc)) return;
  }
  g_frame.guard = 1;
  while (g_frame.pending == 1) {
    g_frame.pending = 0;
    if (g_frame.hook != nullptr) g_frame.hook();
  }
  g_frame.guard = 0;
}

void psx_gpu_frame_pending_clear() {
  g_frame.pending = 0;
  g_frame.guard = 0;
}

void psx_gpu_frame_guard_clear() { g_frame.guard = 0; }

void psx_gpu_frame_pending_set() {
  if (g_frame.pending == 0) g_frame.pending = 1;
}

uint8_t psx_gpu_frame_pending() { return g_frame.pending; }

void psx_gpu_last_doff(int32_t* min, int32_t* max, uint32_t* count) {
  if (min != nullptr) *min = g_gpu.last_doff_min;
  if (max != nullptr) *max = g_gpu.last_doff_max;
  if (count != nullptr) *count = g_gpu.last_doff_cnt;
}

void psx_gpu_frame_reset_for_tests() { g_frame = FrameHookState{}; }
