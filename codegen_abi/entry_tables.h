// The generated entry tables through which translated code is entered by
// guest address: the BIOS dispatch rows (sorted by key) and the game's entry
// rows, function descriptors and word index.  tools/recomp emits them from
// the units' row lists; the dispatch routines search them.
#pragma once
#include <cstdint>

#include "codegen_abi/game_func_descriptor.h"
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

// offset size field
//   0    4    pc: the entry's guest address (KSEG0)
//   4    4    resume value stored into the context's pc: 0 at a start, else the pc
//   8    4    index of the row's first GameFuncDescriptor
//  12    4    number of descriptors (1)
//  16    8    host function: a body or an entry thunk, called with (ctx, entry pc)
struct GameEntryRecord {
  uint32_t pc;
  uint32_t resume;
  uint32_t first_descriptor;
  uint32_t descriptor_count;
  void (*fn)(GuestCpuContext* ctx, uint32_t entry_pc);
};
static_assert(sizeof(GameEntryRecord) == 24);

// Set to 1 by a static initialiser of every generated table unit.
extern uint32_t psx_static_tables_present;
