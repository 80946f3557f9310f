// Native overlay code: what guest call dispatch asks of the overlay capture
// and its native (compiled) overlay functions.
#pragma once
#include <cstdint>

struct GuestCpuContext;

// Guest r0-r31, HI and LO at a dispatch, for the fingerprint log.
struct OverlayFpSnapshot {
  uint32_t gpr[32];
  uint32_t hi;
  uint32_t lo;
};

// Non-zero when native overlay code ran at the address (the context pc then
// holds the continuation as for translated code).
int overlay_native_dispatch(GuestCpuContext* ctx, uint32_t address);
// Non-zero when a native overlay function ran as a call from the interpreter.
int psx_overlay_call_native(GuestCpuContext* ctx, uint32_t target);
bool psx_overlay_native_entry_marked(uint32_t physical);
// Guest address of the native overlay function now executing, 0 when none;
// both names give the same value (the phase profiler reads it from its own
// thread).
uint32_t psx_overlay_current_entry();
uint32_t psx_overlay_current_func();
// Checksum of the overlay occupying RAM at the address; valid set to 0/1.
uint32_t psx_overlay_occupant_crc(uint32_t address, uint8_t* valid);
bool psx_overlay_fp_log_enabled();
void psx_overlay_fp_snapshot(OverlayFpSnapshot* record, const GuestCpuContext* ctx);
void psx_overlay_fp_log(uint32_t address, const OverlayFpSnapshot* snapshot, const GuestCpuContext* ctx,
                        int native);
