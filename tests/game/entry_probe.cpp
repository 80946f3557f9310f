// The recording doubles of entry_probe.h.
#include "tests/game/entry_probe.h"

#include "codegen_abi/translated_unit.h"

EntryProbe g_entry_probe;

namespace {
int32_t saved_slice_switch;
}

void entry_probe_start() {
  g_entry_probe.events.clear();
  g_entry_probe.recording = true;
  saved_slice_switch = psx_precise_slice_enabled;
  psx_precise_slice_enabled = 1;
}

void entry_probe_stop() {
  g_entry_probe.recording = false;
  psx_precise_slice_enabled = saved_slice_switch;
}

extern "C" {
int __real__Z19precise_slice_checkP15GuestCpuContextjjj(GuestCpuContext*, uint32_t, uint32_t, uint32_t);
void __real__Z16psx_icache_fetchP15GuestCpuContextj(GuestCpuContext*, uint32_t);
void __real__Z19psx_irq_branch_pollP15GuestCpuContextj(GuestCpuContext*, uint32_t);

int __wrap__Z19precise_slice_checkP15GuestCpuContextjjj(GuestCpuContext* ctx, uint32_t pc, uint32_t count,
                                                        uint32_t force) {
  if (!g_entry_probe.recording) return __real__Z19precise_slice_checkP15GuestCpuContextjjj(ctx, pc, count, force);
  g_entry_probe.events.push_back({'S', pc, count});
  return 0;
}

void __wrap__Z16psx_icache_fetchP15GuestCpuContextj(GuestCpuContext* ctx, uint32_t pc) {
  if (g_entry_probe.recording) g_entry_probe.events.push_back({'F', pc, 0});
  __real__Z16psx_icache_fetchP15GuestCpuContextj(ctx, pc);
}

void __wrap__Z19psx_irq_branch_pollP15GuestCpuContextj(GuestCpuContext* ctx, uint32_t pc) {
  if (g_entry_probe.recording) g_entry_probe.events.push_back({'P', pc, 0});
  __real__Z19psx_irq_branch_pollP15GuestCpuContextj(ctx, pc);
}
}
