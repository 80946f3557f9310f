// What the guest execution core's fatal paths use of the diagnostics: the
// run report, the dispatch-miss log and the dispatch-tail source.
#pragma once
#include <cstdint>

// Writes "psx_last_run_report.json" with the reason (record may be null).
void psx_run_report(const char* reason, const void* exception_record);
// Appends a dispatch-miss record and counts misses per target.
void psx_dispatch_miss_note(uint32_t target, uint32_t physical, uint32_t ra, uint32_t a0, uint32_t a1);
// The newest dispatch targets (this system keeps none: both answer 0).
uint64_t psx_dispatch_tail_count();
uint32_t psx_dispatch_tail_entry(uint32_t index);
// Called before each BIOS entry-table call with the entry key; empty.
void psx_bios_entry_trace_hook(uint32_t key);
// The dispatch-miss log's total and its number of distinct targets.
uint64_t psx_dbg_unknown_dispatch_total();
uint32_t psx_dbg_unknown_dispatch_unique();
