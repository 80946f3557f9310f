// Load operations and access timing: the interlock step of a load, the
// region's access cost and the pending-load bookkeeping, then the read
// (directly from RAM when nothing special runs, else through the bus
// callbacks).  Used by the interpreter, the per-unit helpers' slow paths,
// the vsync skip and native overlays.
#pragma once
#include <cstdint>

struct GuestCpuContext;

// Cached PSX_LOAD_DELAY (-1 not read yet, 0 off, 1 on); the per-unit copies
// read it inline.
extern int32_t g_load_delay_cached;
int load_delay_enabled();
inline int load_delay_on() { return g_load_delay_cached >= 0 ? g_load_delay_cached : load_delay_enabled(); }

// dest: destination register (0-31, 32 = none); mask: registers the
// instruction writes (bit n = register n).
uint32_t psx_mem_load32(GuestCpuContext* ctx, uint32_t address, uint32_t dest, uint32_t mask);
uint16_t psx_mem_load16(GuestCpuContext* ctx, uint32_t address, uint32_t dest, uint32_t mask);
uint8_t psx_mem_load8(GuestCpuContext* ctx, uint32_t address, uint32_t dest, uint32_t mask);
void psx_mem_load_timing_only(GuestCpuContext* ctx, uint32_t address, uint32_t dest, uint32_t mask);
// The GTE's word load: access timing with base 1 and no destination, also
// when load-delay emulation is off.
uint32_t psx_mem_load32_polled(GuestCpuContext* ctx, uint32_t address);

// Interlock step and access timing of a load (nothing with load delay off).
void psx_mem_load_timing(GuestCpuContext* ctx, uint32_t address, uint32_t width, uint32_t dest, uint32_t mask);
void psx_mem_access_timing(GuestCpuContext* ctx, uint32_t physical, uint32_t width, uint32_t base,
                           uint32_t dest);

// Forgets the cached switches (tests).
void psx_load_timing_reset_for_tests();
