// Stand-in for the diagnostics hooks until the debug-port issue builds them:
// no watch is armed, no ring is kept, and the I/O trace hooks stay empty.
#include "debug/debug_hooks.h"

GuestCpuContext* psx_debug_port_context;
int32_t psx_framerec_armed;

void psx_parity_note_store(uint32_t, uint32_t, uint32_t) {}
void psx_ramwatch_note_write(uint32_t, uint32_t, uint32_t) {}
void psx_framerec_note_read(uint32_t, uint32_t) {}
void psx_dbg_trace_mmio_read(uint32_t, uint32_t, uint32_t) {}
void psx_dbg_trace_mmio_write(uint32_t, uint32_t, uint32_t) {}
void psx_devtrace_record(int32_t, int32_t) {}
