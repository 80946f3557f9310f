// Game entry tables: the game's translated code is entered by guest address
// through three generated read-only tables (a word index over the compiled
// game range, sorted entry rows, function code ranges).  Before translated
// game code runs for an address, the guest bytes of the function holding it
// must still equal the executable's text as translated (the code-text
// guard); otherwise every lookup answers 0 and callers fall back to the
// interpreter.
//
// The generated game-lookup unit defines the tables and installs them from
// a static initialiser (psx_game_tables_install), which also sets
// psx_static_tables_present; tests install synthetic tables the same way.
#pragma once
#include <cstdint>

#include "codegen_abi/game_func_descriptor.h"

struct GuestCpuContext;

// The compiled game range: physical [0xF78B8, 0x18F8B8).
constexpr uint32_t kGameRangeStart = 0xF78B8u;
constexpr uint32_t kGameRangeEnd = 0x18F8B8u;
constexpr uint32_t kGameWordIndexEntries = 155469;  // one per word from kGameRangeStart
constexpr uint32_t kGameIndexLastOffset = 0x97D30u; // byte offset of the last indexed word

using GameHostFunction = void (*)(GuestCpuContext* ctx, uint32_t entry_pc);

// GameWordIndex: u16 per guest word, 0 = no entry, else row index + 1.
using GameWordIndex = uint16_t;

// One entry row, 24 bytes:
//   offset 0   u32   pc: the entry's guest address in KSEG0
//   offset 4   u32   resume value stored into the context pc before the call:
//                    0 at a function start, the pc itself at an inner entry
//   offset 8   u32   index of the row's first GameFuncDescriptor
//   offset 12  u32   number of descriptors (1 in every row)
//   offset 16  ptr   host function (translated body or entry thunk)
struct GameEntryRecord {
  uint32_t pc;
  uint32_t resume;
  uint32_t desc_index;
  uint32_t desc_count;
  GameHostFunction function;
};
static_assert(sizeof(GameEntryRecord) == 24);

struct GameTables {
  const GameWordIndex* word_index;  // kGameWordIndexEntries entries
  const GameEntryRecord* rows;      // sorted by pc
  uint32_t row_count;
  const GameFuncDescriptor* descriptors;
  uint32_t descriptor_count;
};

// 1 once a generated unit (BIOS or game lookup) is linked in.
extern uint32_t psx_static_tables_present;

// The generated game-lookup unit's tables, installed by its static
// initialiser (tests that uninstall reinstall them from here).
extern const GameTables psx_game_static_tables;

// Installs the tables (null uninstalls: no address has a row).  Rows must
// reference only existing descriptors.
void psx_game_tables_install(const GameTables* tables);
const GameTables* psx_game_tables();

// ((a & 0x1FFFFFF8) - 0xF78B8) < 0x98000, any segment.
inline int psx_game_in_range(uint32_t a) {
  return ((a & 0x1FFFFFF8u) - kGameRangeStart) < 0x98000u ? 1 : 0;
}
// The row of a (KSEG0 form only), or null.
const GameEntryRecord* psx_game_row(uint32_t a);
int psx_game_func_valid(uint32_t a);
int psx_game_func_valid2(uint32_t a);
int psx_game_is_entry(uint32_t a);
// Runs the translated game code for a; 0 when it has none or it is stale.
int psx_game_dispatch(GuestCpuContext* ctx, uint32_t a);
