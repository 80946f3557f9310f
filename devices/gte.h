// GTE (geometry coprocessor, COP2): register accessors and the command
// executor.  The registers live in GuestCpuContext::gte_data / gte_ctrl in
// canonical form (each word holds what a read of it returns), so translated
// code may touch the raw ones directly; registers with an extension or a
// side effect go through the accessors below.  The projection settings are
// in devices/gte_view.h, NCLIP's sign records in devices/gte_nclip.h.
#pragma once
#include <cstdint>

struct GuestCpuContext;

// The render passes' projection capture: called before RTPS/RTPT with
// (ctx, command word, flags).  A non-zero answer makes the executor put
// control registers 0-7 back to their values from before the call once the
// command has run.
using GteCommandHook = int (*)(GuestCpuContext* ctx, uint32_t command, uint32_t flags);
// The single hook slot; render passes store and clear it.
extern GteCommandHook g_gte_command_hook;

// COP2 command from translated code or the interpreter; charges the
// command's cycles.
void psx_gte_execute(GuestCpuContext* ctx, uint32_t command);
// The same without charging cycles.
void psx_gte_execute_uncharged(GuestCpuContext* ctx, uint32_t command);
// The executor.  A non-zero low byte of flags charges the cycle cost; flags
// are also handed to the hook.  A command code outside the 22 defined ones
// is fatal.
void psx_gte_execute_command(GuestCpuContext* ctx, uint32_t command, uint32_t flags);

// MFC2 / MTC2 / CFC2 / CTC2.  Register numbers are taken as a byte; 32 and
// above read 0 and ignore writes.
uint32_t psx_gte_read_data(const GuestCpuContext* ctx, uint32_t n);
void psx_gte_write_data(GuestCpuContext* ctx, uint32_t n, uint32_t value);
uint32_t psx_gte_read_control(const GuestCpuContext* ctx, uint32_t n);
void psx_gte_write_control(GuestCpuContext* ctx, uint32_t n, uint32_t value);

// Brings every register into canonical form (FLAG is left alone).
void psx_gte_normalize_registers(GuestCpuContext* ctx);

// After a save state restored the CPU registers: normalises the GTE
// registers and drops state derived from the old ones (PGXP shadows, the
// screen-vertex cache generation).
void psx_gte_reload_after_state_load(GuestCpuContext* ctx);
