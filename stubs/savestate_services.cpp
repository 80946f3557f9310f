// Stand-in for the save-state slots, the self-check and the rewind until the
// frame-service and save-state issue builds them: nothing is ever pending,
// the self-check is off, rollback never answers (tests may set the boot
// mismatch tick) and the disc suffix is only
// recorded; tests may hook the slot service (g_stub_slot_service) to act at
// a safe point.
#include "frontend/savestate_services.h"
#include "stubs/netplay_stand_ins.h"
#include "stubs/stub_calls.h"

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

void psx_rewind_set_title_blocked(int) {}
void psx_rb_session_stop() { stub_call_note("psx_rb_session_stop"); }
uint32_t g_stub_rb_boot_mismatch_tick = 0;
uint32_t psx_rb_boot_mismatch_tick() { return g_stub_rb_boot_mismatch_tick; }
int psx_rb_tip_hold() { return 0; }
int g_stub_savestate_disc_suffix;
void psx_savestate_set_disc_suffix(int disc_number) { g_stub_savestate_disc_suffix = disc_number; }
uint32_t psx_state_netplay_pc() { return 0; }
