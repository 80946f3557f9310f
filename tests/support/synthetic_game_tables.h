// Synthetic game entry tables for tests: the shape of the generated ones
// (full-size word index over the compiled game range) with a few rows whose
// host functions record how they were entered.  The code-text guard is armed
// over the whole range with the current RAM bytes.
#pragma once
#include <cstdint>
#include <vector>

#include "codegen_abi/game_tables.h"

struct SyntheticGameTables {
  std::vector<GameWordIndex> index;
  std::vector<GameEntryRecord> rows;
  std::vector<GameFuncDescriptor> descriptors;
  GameTables tables{};
};

// What the recording host functions saw.
struct SyntheticCall {
  uint32_t entry_pc;     // second argument
  uint32_t ctx_pc;       // context pc at entry (the row's resume value)
  int32_t exec_phase;    // psx_exec_phase during the call
};
extern std::vector<SyntheticCall> g_synthetic_calls;
// Return value the recording functions put in v0 (r2).
extern uint32_t g_synthetic_v0;

// Adds a row (rows must be added in ascending pc); desc is its descriptor index.
void synthetic_add_row(SyntheticGameTables& t, uint32_t pc, uint32_t resume, uint32_t desc);
// The example tables: starts 0x800F78B8 (descriptor 0, 2300 bytes) with
// inner entry 0x800F790C; body 0x800FDBB8 (2020 bytes) holding the start
// 0x800FDC90; the last indexed word 0x8018F5E8.  Installs them and arms the
// guard with the range's current RAM bytes.
void synthetic_install_example(SyntheticGameTables& t);
