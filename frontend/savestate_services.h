// What the poll point and the run loop use of the save-state slots, the
// rollback self-check and the rewind: their safe-point services and queries.
#pragma once
#include <cstdint>

struct GuestCpuContext;

// The deferred save-state slot service (may resume the guest elsewhere).
void psx_savestate_slot_service(GuestCpuContext* ctx, uint32_t pc);
// 1 while the rollback self-check is in any state but off.
int psx_selfcheck_active();
// Non-zero while the rollback self-check replays a window.
int psx_selfcheck_replaying();
void psx_selfcheck_step(GuestCpuContext* ctx, uint32_t pc);
void psx_rewind_safe_point_hook(GuestCpuContext* ctx, uint32_t pc);
// Rollback: a pc to resume at when guest code returned with no thread to
// return to; 0 = none (pc untouched).
int psx_rb_resume_pc(GuestCpuContext* ctx, uint32_t* out_pc);

// Start-up and shutdown: the title's rewind block (start-up passes 0) and
// the rollback session's stop.
void psx_rewind_set_title_blocked(int flag);
void psx_rb_session_stop();
// The rollback session's tick since which the players' boot digests differ
// (0 while they agree) and its tip-hold query.
uint32_t psx_rb_boot_mismatch_tick();
int psx_rb_tip_hold();
// Save-state file names end in "_disc<n>" for n above 0, nothing for 0.
void psx_savestate_set_disc_suffix(int disc_number);
// The guest pc that the save-state and rollback code reports for netplay.
uint32_t psx_state_netplay_pc();
