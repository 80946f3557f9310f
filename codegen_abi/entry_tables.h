// The generated entry tables through which translated code is entered by
// guest address: the BIOS dispatch rows (sorted by key) and the game's entry
// rows, function descriptors and word index.  tools/recomp emits them from
// the units' row lists; the dispatch routines search them.
#pragma once
#include <cstdint>

#include "codegen_abi/game_func_descriptor.h"
#include "codegen_abi/game_tables.h"  // GameEntryRecord, psx_static_tables_present
#include "core/guest_context.h"

// offset size field
//   0    4    key: physical address of a translated BIOS entry (kernel by RAM address)
//   4    4    reserved, 0
//   8    8    host function (body at a function start, entry thunk otherwise)
struct BiosDispatchEntry {
  uint32_t key;
  uint32_t reserved;
  void (*fn)(GuestCpuContext* ctx);
};
static_assert(sizeof(BiosDispatchEntry) == 16);

