// The generated entry tables through which translated code is entered by
// guest address: the BIOS dispatch rows (sorted by key) and the game's entry
// rows, function descriptors and word index.  tools/recomp emits them from
// the units' row lists; the dispatch routines search them.
#pragma once
#include <cstdint>

#include "codegen_abi/game_func_descriptor.h"
#include "codegen_abi/game_tables.h"        // GameEntryRecord, psx_static_tables_present
#include "codegen_abi/run_from_address.h"  // BiosDispatchEntry
#include "core/guest_context.h"



struct BiosKernelFunc;
struct BiosKernelRange;

// The generated BIOS rows and, for the kernel check, the kernel map (per
// kernel key: the code its host function was translated from) and the
// guarded ranges (checked by the translated code itself).
extern const BiosDispatchEntry psx_bios_dispatch_table[];
extern const uint32_t psx_bios_dispatch_count;
extern const BiosKernelFunc psx_bios_kernel_map[];
extern const uint32_t psx_bios_kernel_map_count;
extern const BiosKernelRange psx_bios_kernel_ranges[];
extern const uint32_t psx_bios_kernel_ranges_count;
