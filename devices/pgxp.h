// PGXP (precise geometry): the shadow of sub-pixel vertex coordinates that
// follows guest words through registers, memory and the GTE, its switches
// and their start-up resolution, the tracking hooks that translated code and
// the interpreter call, the vertex lookups the GPU asks, render-pass
// checkpoints and the diagnostics rings.  Everything runs on the thread that
// runs guest code; nothing here is saved in a save state.
//
// Sections: cells and state block; hooks; switches; cells by address;
// lookups; GTE register shadows; checkpoints; diagnostics.
#pragma once
#include <cstdint>

struct GuestCpuContext;

// ---- Cells and the state block -------------------------------------------

// PgxpCell flag bits.
constexpr uint16_t kPgxpXValid = 0x01;     // x is valid for the low halfword of value
constexpr uint16_t kPgxpYValid = 0x02;     // y is valid for the high halfword of value
constexpr uint16_t kPgxpZValid = 0x04;     // z is valid
constexpr uint16_t kPgxpPerspValid = 0x08; // perspective is valid
constexpr uint16_t kPgxpXDeviates = 0x10;  // floor(x) may differ from the integer, within (-1, +2)
constexpr uint16_t kPgxpYDeviates = 0x20;  // the same for y

// The shadow of one 32-bit guest word or register.  Current only while
// generation equals the global one, and trusted for a word only while value
// equals that word.
struct PgxpCell {
  int32_t x;             // low halfword, 16.16 (screen X of a packed YX word)
  int32_t y;             // high halfword, 16.16
  int16_t z;             // depth that came with the vertex (SZ); 0 = none
  uint16_t flags;        // kPgxp* bits above
  uint32_t value;        // the guest word this shadow describes
  uint32_t generation;   // stamp; 0 = invalidated
  float perspective[4];  // perspective record of a projected vertex (carried, not read here)
};
static_assert(sizeof(PgxpCell) == 36);

// CPU-mode double of a register (integer units, not 16.16).
struct PgxpDoubleSlot {
  double precise;       // precise value
  uint32_t value;       // the integer word it describes
  uint32_t generation;  // usable only while current
};
static_assert(sizeof(PgxpDoubleSlot) == 16);

constexpr uint32_t kPgxpTableCells = 0x440000;     // RAM 0x200000, extra RAM 0x200000, expansion 0x40000
constexpr uint32_t kPgxpScratchCells = 256;
constexpr uint32_t kPgxpRegCells = 34;             // r0..r31, HI (32), LO (33)
constexpr uint32_t kPgxpRegHi = 32;
constexpr uint32_t kPgxpRegLo = 33;
constexpr uint32_t kPgxpStoreRingRecords = 0x40000;
constexpr uint32_t kPgxpMissRingRecords = 8192;
constexpr uint32_t kPgxpTriRingRecords = 65536;
constexpr uint32_t kPgxpBitmapBytes = (kPgxpTableCells + kPgxpScratchCells) / 8;  // 557,088

// Counters shown by the debug command "pgxp" (keys in kPgxpStatNames, same order).
struct PgxpStats {
  uint64_t lookups, dataflow_hit, fallback_hit, native, value_mismatch, trunc_reject, tolerance_reject,
      depth_only, w_valid, produced, swc2_stores, ppp_produced, ppp_window_fallback, tri_precise, tri_mixed,
      tri_native, rect_bypass, rect_partial, nclip_precise, nclip_disagree, nclip_corrected;
  // The word lookup's counters (shown under "word").
  uint64_t word_lookups, word_hit, word_untracked, word_mismatch, word_partial, word_no_z;
};
static_assert(sizeof(PgxpStats) == 27 * 8);
extern const char* const kPgxpStatNames[27];

struct PgxpMissRecord {
  uint64_t sequence;
  uint32_t address;  // guest address looked up
  uint32_t packet;   // the vertex word looked up
  uint32_t shadow;   // the cell's value, 0 when there is no cell
  uint8_t flags;     // low byte of the cell's flags
  uint8_t live;      // the cell was current
  uint8_t reason;    // 1 untracked, 2 mismatch, 3 partial, 4 no_z
};

struct PgxpStoreRecord {
  uint64_t sequence;
  uint32_t frame;      // through the frame source pointer, 0 when unset
  uint32_t pc;         // through the pc source pointer, 0 when unset
  uint32_t address;
  uint32_t value;      // for SH the halfword
  uint8_t op;          // 0x29 SH, 0x2B whole-word stores, 0x3A SWC2
  uint8_t reg;         // rt, or the GTE data register for SWC2
  uint8_t src_live;    // the source cell was current
  uint8_t zero;
  uint16_t src_flags;  // source cell flags before the store
  uint16_t dst_flags;  // memory cell flags after it (0 when not current)
  int32_t x, y;        // memory cell x and y after it
};
static_assert(sizeof(PgxpStoreRecord) == 40);

// Filled by the GPU's triangle path; PGXP sets only the sequence number and
// the pass flag.  The GPU owns the meaning of the other bytes.
struct PgxpTriRecord {
  uint64_t sequence;
  uint8_t pass;     // 1 while a checkpoint was open
  uint8_t gpu[71];  // the GPU's fields
};
static_assert(sizeof(PgxpTriRecord) == 80);

struct PgxpLogEntry {
  PgxpCell* cell;
  uint64_t bit;   // index in the checkpoint bitmap
  PgxpCell copy;  // the cell before its first change inside the checkpoint
};

struct PgxpCheckpoint {
  uint32_t depth;              // nesting; only the outermost saves and restores
  uint8_t overflow;            // a change went unlogged: the end drops every shadow
  uint8_t* bitmap;             // kPgxpBitmapBytes, cells already logged (lazily allocated)
  PgxpCell* table_at_open;     // the memory table at the outermost open
  PgxpLogEntry* log;           // undo log (heap, grows 65,536 then doubling)
  uint32_t log_capacity, log_count;
  PgxpCell regs[kPgxpRegCells], gte_data[32], gte_ctrl[32];
  PgxpDoubleSlot reg_slots[kPgxpRegCells], gte_data_slots[32], gte_ctrl_slots[32];
  uint32_t generation;         // saved at the open
  int32_t suspension_depth;
  uint32_t deferred_bump;
};

struct PgxpShadowState {
  int32_t enabled;                // switched on by psx_pgxp_set_enabled
  int32_t active;                 // enabled and suspension depth 0; every hook tests it first
  int32_t cpu_mode;               // ALU arithmetic, shifts by 16, HI/LO, CFC2/CTC2 and doubles tracked
  int32_t projection_correction;  // RTPS attaches perspective records
  int32_t preserve_projection;    // double-precision projections and the wider agreement window
  int32_t culling;                // NCLIP uses the precise cross product
  int32_t position_fallback;      // lookups may fall back to the screen-vertex cache
  float tolerance;                // pixels; negative = no tolerance test
  uint32_t generation;            // current stamp, never 0
  int32_t suspension_depth;       // nesting of suspensions
  uint32_t deferred_bump;         // a bump was requested while suspended
  PgxpCell* table;                // kPgxpTableCells, allocated zeroed on first enable, never freed
  PgxpCell scratch[kPgxpScratchCells];
  PgxpCell regs[kPgxpRegCells];
  PgxpCell gte_data[32];
  PgxpCell gte_ctrl[32];
  PgxpDoubleSlot reg_slots[kPgxpRegCells];
  PgxpDoubleSlot gte_data_slots[32];
  PgxpDoubleSlot gte_ctrl_slots[32];
  int32_t mod_request[3];         // requested, requested cpu_mode, requested culling
  PgxpStoreRecord* store_ring;    // kPgxpStoreRingRecords, allocated with the table
  uint64_t store_total;
  uint64_t miss_total;
  uint64_t tri_total;
  const uint32_t* pc_source;      // guest pc of the running store (debug port), or null
  const uint32_t* frame_source;   // frame counter word (debug port), or null
  PgxpStats stats;
  PgxpCheckpoint checkpoint;
};
extern PgxpShadowState g_pgxp;

// Back to program start: everything off, generation 1, tables freed (tests).
void psx_pgxp_reset();

// ---- Hooks ----------------------------------------------------------------
// Each takes the MIPS word of the instruction it follows.  ctx is not read.
// With tracking inactive each returns after one test; translated code calls
// them through the inline gates of devices/pgxp_gate.h.

// After LB, LH, LWL, LW, LBU, LHU, LWR.
void psx_pgxp_track_load(GuestCpuContext* ctx, uint32_t instruction, uint32_t address, uint32_t value);
// After SB, SH, SWL, SW, SWR; value = the register's value.
void psx_pgxp_track_store(GuestCpuContext* ctx, uint32_t instruction, uint32_t address, uint32_t value);
// After MFC2, CFC2, MTC2, CTC2 (address 0) and LWC2, SWC2.
void psx_pgxp_track_cop2(GuestCpuContext* ctx, uint32_t instruction, uint32_t value, uint32_t address);
// After ALU instructions that write a register (and MFHI, MFLO, MTHI, MTLO,
// MFC0).  s = rs (rt for shifts), t = rt / the extended immediate / the
// shift amount (rs for variable shifts).
void psx_pgxp_track_alu(GuestCpuContext* ctx, uint32_t instruction, uint32_t result, uint32_t s, uint32_t t);
// After MULT, MULTU, DIV, DIVU.
void psx_pgxp_track_muldiv(GuestCpuContext* ctx, uint32_t instruction, uint32_t hi, uint32_t lo, uint32_t s,
                           uint32_t t);
// psx_pgxp_invalidate_word is in devices/pgxp_memory.h (the bus's entry).

// ---- Switches ---------------------------------------------------------------

int psx_pgxp_set_enabled(int on);  // -> active
void psx_pgxp_bump_generation();
int psx_pgxp_suspend();  // -> active
int psx_pgxp_resume();   // -> depth while above 0, else active
int psx_pgxp_suspend_depth();
int psx_pgxp_active();
int psx_pgxp_is_active();
int psx_pgxp_setting_enabled();
int psx_pgxp_set_cpu_mode(int on);
int psx_pgxp_cpu_mode();
int psx_pgxp_set_projection_correction(int on);
int psx_pgxp_projection_correction();
int psx_pgxp_set_position_fallback(int on);
int psx_pgxp_position_fallback();
int psx_pgxp_set_preserve_projection(int on);
int psx_pgxp_preserve_projection();
int psx_pgxp_set_culling(int on);
int psx_pgxp_culling();
float psx_pgxp_set_tolerance(float tolerance);
float psx_pgxp_tolerance();
uint32_t psx_pgxp_generation();
void psx_pgxp_set_generation(uint32_t generation);

// The built-in mod feature's request.
void psx_pgxp_mod_request(int on, int cpu_mode, int culling);
int psx_pgxp_mod_request_peek(int* cpu_mode, int* culling);
int psx_pgxp_mod_request_take(int* cpu_mode, int* culling);
void psx_pgxp_mod_request_clear();

// Start-up's settings (the [video] user settings and the netplay flag).
struct PgxpSettingsInput {
  int32_t geometry_correction;      // "geometry_correction"
  int32_t perspective_texturing;    // "perspective_texturing"
  int32_t cpu_mode;                 // "pgxp_cpu_mode"
  float tolerance;                  // "pgxp_tolerance"
  int32_t position_fallback;        // "pgxp_position_fallback"
  int32_t tolerance_given;          // the tolerance key was present
  int32_t position_fallback_given;  // the position fallback key was present
  int32_t preserve_projection;      // "pgxp_preserve_projection"
  int32_t mod_only;                 // "pgxp_mod_only"
  int32_t netplay;                  // the command line asks for netplay
};
struct PgxpSwitches {
  int32_t geometry, perspective, cpu_mode, culling;  // each 0 or 1
};
struct PgxpSwitchReport {
  int32_t geometry_correction, perspective_texturing, cpu_mode;  // settings != 0
  int32_t env_geometry, env_perspective, env_cpu_mode, env_culling;  // -1 unset, 0, 1
  int32_t requested, requested_cpu_mode, requested_culling;
  int32_t mod_only, netplay;
};
// Resolves environment, settings and mod request once at start-up and
// applies them.
PgxpSwitches* psx_pgxp_resolve_switches(PgxpSwitches* out, const PgxpSettingsInput* in, PgxpSwitchReport* report);

// ---- Cells by address -------------------------------------------------------

// The address's cell, logged for an open checkpoint; null when none.
PgxpCell* psx_pgxp_cell_for_write(uint32_t address);
// The same without logging.
PgxpCell* psx_pgxp_cell_peek(uint32_t address);
// Makes a current cell describe v (drops the precision of changed halves).
void psx_pgxp_cell_retarget(PgxpCell* cell, uint32_t v);

// ---- Lookups ------------------------------------------------------------------

// 1 when a precise x, y and a non-zero depth exist for word at address.
int psx_pgxp_word_lookup(uint32_t address, uint32_t word, int32_t* x, int32_t* y, uint16_t* z);
// Vertex lookup: 2 precise from the shadow, 1 from the screen-vertex cache,
// 0 none (x = ix << 16, y = iy << 16).  address 0xFFFFFFFF tries only the
// screen-vertex cache.
int psx_pgxp_vertex_lookup(uint32_t address, uint32_t word, int32_t ix, int32_t iy, int32_t* x, int32_t* y,
                           int16_t* z);
// The same answer without counting and without outputs.
int psx_pgxp_vertex_probe(uint32_t address, uint32_t word, int32_t ix, int32_t iy);
int psx_pgxp_word_perspective(uint32_t address, uint32_t word, float out[4]);
// 0 accepted, 1 disagrees with the integers, 2 beyond the tolerance.
int psx_pgxp_check_precise(int32_t x, int32_t y, int32_t ix, int32_t iy, uint32_t word, uint16_t flags);

void psx_pgxp_count_triangle(int precise_vertices);
void psx_pgxp_count_rect(int bypass);
void psx_pgxp_count_nclip(int disagree, int corrected);
void psx_pgxp_tri_ring_push(const PgxpTriRecord* record);

// ---- GTE register shadows ----------------------------------------------------

// What MVMVA hands PGXP after computing its integer results.
struct PgxpMvmvaRecord {
  uint32_t mx, v, cv;  // matrix, vector and translation selectors (0-3)
  int32_t shift;       // 0 or 12
  int16_t m[9];        // M11..M33, row by row
  int16_t vec[3];      // V1..V3
  int64_t t[3];        // translation, already multiplied by 4096 (0 for cv 3)
  int32_t mac[3];      // MAC1-MAC3 as computed
  int32_t ir[3];       // IR1-IR3 as computed
  uint32_t flag;       // FLAG after the command
};

// Every CPU write of a GTE data register, before the transfer hook.
void psx_pgxp_gte_data_written(uint32_t reg, uint32_t value);
// After translated code stored SXY0..SXYP to memory (through
// psx_pgxp_note_sxy_write).
void psx_pgxp_sxy_stored(uint32_t address, uint32_t reg);
// After every GTE command (command word AND 0x3F).
void psx_pgxp_gte_command_reset(uint32_t op);
void psx_pgxp_track_mvmva(const PgxpMvmvaRecord* record);
// RTPS/RTPT, per projected vertex: 16.16 screen position, new SZ3, new SXY2.
void psx_pgxp_sxy_push(int32_t x, int32_t y, uint16_t z, uint32_t sxy);
// record: four floats, or null.
void psx_pgxp_sxy_attach_perspective(const float* record);
int psx_pgxp_project_precise(int64_t m1, int64_t m2, int64_t m3, int32_t shift, int32_t ir1, int32_t ir2,
                             int32_t sz3, uint32_t h, int32_t ofx, int32_t ofy, int64_t num, int64_t den,
                             int32_t* x, int32_t* y);
int psx_pgxp_projection_agrees(int32_t x, int32_t y, uint32_t sxy);
// 1 with the cross product of the three SXY words' precise positions
// (32.32), else 0.
int psx_pgxp_nclip_precise(const uint32_t words[3], int64_t* out);
// SXY FIFO slots 0-3 (data registers 12-15); slots above 3 are refused.
int psx_pgxp_sxy_slot_xy_match(uint32_t slot, uint32_t value, int check, int32_t* x, int32_t* y);
int psx_pgxp_sxy_slot_xy(uint32_t slot, int32_t* x, int32_t* y);
void psx_pgxp_sxy_slot_set(uint32_t slot, uint32_t value, int32_t x, int32_t y, int16_t z, int live);
void psx_pgxp_sxy_slot_get(uint32_t slot, uint32_t* value, int32_t* x, int32_t* y, int16_t* z, int* live);
int psx_pgxp_sxy_slot_perspective(uint32_t slot, uint32_t value, float out[4]);
int psx_pgxp_sxy_store_rebased(uint32_t address, uint32_t reg, uint32_t old_word, uint32_t new_word);

// ---- Checkpoints ------------------------------------------------------------------

int psx_pgxp_checkpoint_begin();
int psx_pgxp_checkpoint_end();
// Saves a memory or scratchpad cell for the open checkpoint (once each).
void psx_pgxp_checkpoint_log_cell(PgxpCell* cell);

struct PgxpCellSnapshot {
  uint32_t key;         // address AND 0x1FFFFFFC (RAM also AND the RAM mask)
  uint32_t value;
  uint32_t generation;  // at the time of the snapshot
  uint32_t matched;     // the cell was current and described value
  int32_t x, y;
  int16_t z;
  uint16_t flags;
  float perspective[4];
};
int psx_pgxp_cell_snapshot(uint32_t address, uint32_t value, PgxpCellSnapshot* out);
int psx_pgxp_cell_restore(uint32_t address, uint32_t value, const PgxpCellSnapshot* snapshot);
int psx_pgxp_cell_restore_forced(uint32_t address, uint32_t value, const PgxpCellSnapshot* snapshot);

// ---- Diagnostics ------------------------------------------------------------------

void psx_pgxp_stats_copy(PgxpStats* out);
// Each sets *records and *capacity and answers the total ever written.
uint64_t psx_pgxp_tri_ring(const PgxpTriRecord** records, uint32_t* capacity);
uint64_t psx_pgxp_miss_ring(const PgxpMissRecord** records, uint32_t* capacity);
// Capacity 0 and total 0 while the ring was never allocated.
uint64_t psx_pgxp_store_ring(const PgxpStoreRecord** records, uint32_t* capacity);
// space 0 guest address, 1 register 0..33, 2 GTE data register 0..31.
int psx_pgxp_shadow_query(int space, uint32_t index, int* live, uint32_t* value, uint16_t* flags, int32_t* x,
                          int32_t* y, int16_t* z);
void psx_pgxp_set_ring_sources(const uint32_t* pc, const uint32_t* frame);

// Address tags of this title's data window 0x800F0000-0x800F7FFC.
void psx_tag_note_address(uint32_t address);
void psx_tag_note_address_kind(uint32_t address, uint32_t kind);
uint32_t psx_tag_best_address();
void psx_tag_note_second(uint32_t address);
uint32_t psx_tag_second();
