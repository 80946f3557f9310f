// Stand-in for the memory-access trace until the trace issue builds it: the
// trace never runs, so there is nothing recorded to return or compare.
#include "core/mem_trace.h"

MemTrace g_memtrace;

uint32_t psx_memtrace_read(uint32_t, uint32_t, uint32_t value) { return value; }
void psx_memtrace_write(uint32_t, uint32_t, uint32_t) {}
void psx_memtrace_note_side_effect() {}
