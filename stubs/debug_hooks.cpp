// Stand-in for the frame recorder and the debug port's context until the
// debug-port issues build them: no frame is recorded and the I/O trace hooks
// stay empty.
#include "debug/debug_hooks.h"

GuestCpuContext* psx_debug_port_context;
int32_t psx_framerec_armed;

void psx_framerec_note_read(uint32_t, uint32_t) {}
void psx_dbg_trace_mmio_read(uint32_t, uint32_t, uint32_t) {}
void psx_dbg_trace_mmio_write(uint32_t, uint32_t, uint32_t) {}
