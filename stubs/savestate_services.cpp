// Stand-in for the save-state slots, the self-check and the rewind until the
// frame-service and save-state issue builds them: nothing is ever pending,
// the self-check is off and rollback never answers; tests may hook the slot
// service (g_stub_slot_service) to act at a safe point.
#include "frontend/savestate_services.h"

void (*g_stub_slot_service)(GuestCpuContext* ctx, uint32_t pc);
uint64_t g_stub_slot_service_calls;

void psx_savestate_slot_service(GuestCpuContext* ctx, uint32_t pc) {
  g_stub_slot_service_calls++;
  if (g_stub_slot_service != nullptr) g_stub_slot_service(ctx, pc);
}
int psx_selfcheck_active() { return 0; }
int psx_selfcheck_replaying() { return 0; }
void psx_selfcheck_step(GuestCpuContext*, uint32_t) {}
void psx_rewind_safe_point_hook(GuestCpuContext*, uint32_t) {}
int psx_rb_resume_pc(GuestCpuContext*, uint32_t*) { return 0; }
