// Widescreen sites in interpreted code: the adjustments the interpreter asks
// at each kind of instruction so interpreted code (overlays, rewritten RAM)
// is widened as translated code is, and the scanner that finds the backdrop
// clip sites of overlay code by itself (a screen x divided through the
// multiplier 0x66666667, then two different constants added).
//
// Every hook is asked only while psx_interp_ws_enabled is non-zero (one
// predictable branch when off); each gets the context with the
// instruction's sources still in place and the plain result, and returns
// the result to use.  The site lists and adjustments belong to the
// widescreen engine (gpu/ws_sites.h, gpu/widescreen.h).
#pragma once
#include <cstdint>

struct GuestCpuContext;

// Non-zero while a widescreen site table has entries or an auto-detection
// switch is on; the engine's loaders keep it.
extern uint32_t psx_interp_ws_enabled;

// ---- Hooks of mips_interpret ----
// ADDI, ADDIU, ADDU, OR: a detected backdrop clip site replaced the
// instruction (its destination written); the step ends.
bool psx_interp_ws_result_site(GuestCpuContext* ctx, uint32_t pc, uint32_t word);
// ADDI, ADDIU, ORI, LUI, SUB/SUBU with rs = 0, SLT, SLTU, SLTI, SLTIU.
uint32_t psx_interp_ws_alu(GuestCpuContext* ctx, uint32_t pc, uint32_t word, uint32_t result);
// BEQ, BNE, BLEZ, BGTZ and the REGIMM branches: the final decision.
bool psx_interp_ws_branch(GuestCpuContext* ctx, uint32_t pc, uint32_t word, bool taken);
// LH, LHU, LW: the loaded value (LH already sign-extended).
uint32_t psx_interp_ws_load(uint32_t pc, uint32_t word, uint32_t value);
// SH: the stored value (its low 16 bits are written).
uint32_t psx_interp_ws_store_half(uint32_t pc, uint32_t value);

// The halfword-load site: the clip-edge adjustment, else the value.
uint32_t psx_interp_ws_halfword(uint32_t pc, uint32_t value);
// Cached pattern tests over the words within 512 bytes of pc: the store
// test, and the store test with the clip-branch test at pc.
bool psx_interp_ws_pattern_store(uint32_t pc);
bool psx_interp_ws_pattern_full(uint32_t pc);

// ---- Scan window and backward traces ----
constexpr uint32_t kInterpWsWindowWords = 258;

struct InterpWsWindow {
  uint32_t words[kInterpWsWindowWords];  // guest instruction words copied from RAM
  uint32_t count;                        // words in use
  uint32_t base;                         // physical address of words[0]
};

// Copies the words from max(0, phys - before) while the next word lies below
// min(phys + after, RAM size), at most cap words.  phys below 8 MiB is
// folded into RAM; above it the window is empty.  Returns the index of phys.
uint32_t psx_interp_ws_window_load(uint32_t phys, uint32_t before, uint32_t after, uint32_t cap);

// The value the register holds just before window word `position`, found by
// walking backward to `lower` (LUI, ADDIU, ORI and moves; each immediate
// step costs one depth).
[[nodiscard]] bool psx_interp_reg_const_trace(int position, int lower, uint32_t reg, int depth, uint32_t* out);
// Whether the register's value comes from a halfword load of the scratchpad
// word at 0x1F800176 (through adds, subtracts and moves; depth bounds steps).
[[nodiscard]] bool psx_interp_scratch_source_trace(int position, int lower, uint32_t reg, int depth);

// A backdrop clip site found by the scanner.
struct InterpWsSite {
  uint32_t address;  // physical
  int32_t kind;      // 1 left edge (the smaller constant), 2 right edge
  int32_t delta;     // |IB - IA|
};
constexpr uint32_t kInterpWsMaxSites = 32;
// Scans the loaded window for backdrop clip sites; returns how many were
// written to out (at most kInterpWsMaxSites, each address once).
uint32_t psx_interp_ws_scan_window(InterpWsSite* out);

// ---- State ----
constexpr uint32_t kInterpWsCacheEntries = 8192;  // indexed by (pc >> 2) & 0x1FFF

struct InterpWsResultEntry {
  uint32_t address;     // guest pc as executed
  uint32_t generation;  // dirty-tracking generation when scanned
  uint32_t word;        // instruction word when scanned
  uint8_t valid;
  int8_t kind;          // 0 none, 1, 2
  int32_t delta;        // guest units
};

struct InterpWsPatternEntry {
  uint32_t address, generation, word;
  uint8_t valid;
  uint8_t result;
};

struct InterpWsState {
  InterpWsResultEntry result_sites[kInterpWsCacheEntries];
  InterpWsPatternEntry store_patterns[kInterpWsCacheEntries];
  InterpWsPatternEntry full_patterns[kInterpWsCacheEntries];
  InterpWsWindow window;
  uint64_t scans;  // result-site cache misses (diagnostics)
};
extern InterpWsState g_interp_ws;

// Empties the caches and the window (the gate is the engine's).
void psx_interp_ws_reset();
