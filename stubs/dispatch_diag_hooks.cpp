// Stand-in for the debug port's dispatch diagnostics until the debug-port
// issue builds them: notes are counted only, the parity trace is never
// armed and the mailbox is empty.
#include "debug/dispatch_diag_hooks.h"

InsnFreezeTarget psx_insn_freeze;
uint64_t g_stub_segmiss_notes;

void psx_segmiss_note(uint32_t, uint32_t, uint32_t, uint32_t) { g_stub_segmiss_notes++; }
bool psx_parity_is_armed() { return false; }
void psx_parity_record(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, ParityReader, const GuestCpuContext*) {}
void debug_dispatch_command() {}
