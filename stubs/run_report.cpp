// Stand-in for the run report and the dispatch-miss log until the
// diagnostics issue builds them: reports and notes are only counted (tests
// read the counts); the dispatch tail keeps nothing, as in the real system.
#include "debug/run_report.h"

uint64_t g_stub_run_reports;
uint64_t g_stub_dispatch_misses;

void psx_run_report(const char*, const void*) { g_stub_run_reports++; }
void psx_dispatch_miss_note(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { g_stub_dispatch_misses++; }
uint64_t psx_dispatch_tail_count() { return 0; }
uint32_t psx_dispatch_tail_entry(uint32_t) { return 0; }
void psx_bios_entry_trace_hook(uint32_t) {}
// The stand-in keeps no targets, so it cannot tell how many are distinct.
uint64_t psx_dbg_unknown_dispatch_total() { return g_stub_dispatch_misses; }
uint32_t psx_dbg_unknown_dispatch_unique() { return 0; }
