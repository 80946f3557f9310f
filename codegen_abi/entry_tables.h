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


