// GuestCpuContext: the emulated R3000A's state as translated code sees it.
//
// Every translated function takes a pointer to this record as its only
// argument.  Its layout is fixed (static_asserts below): translated units,
// native overlays and save states address fields by offset.  The record
// holds no owning pointers, so a byte copy of it is a working context (render
// passes, lockstep compares and mod calls copy it by value).
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

// The six memory-access entry points, in this slot order; each takes only the
// guest address (and the value for a write), never the context.
struct GuestMemCallbacks {
  uint32_t (*read32)(uint32_t address);
  void (*write32)(uint32_t address, uint32_t value);
  uint16_t (*read16)(uint32_t address);
  void (*write16)(uint32_t address, uint32_t value);  // low 16 bits used
  uint8_t (*read8)(uint32_t address);
  void (*write8)(uint32_t address, uint32_t value);  // low 8 bits used
};

// COP0 registers the runtime gives a meaning to.
enum Cop0Reg : uint32_t {
  kCop0BadVaddr = 8,
  kCop0Sr = 12,     // IEc bit 0, IM bits 8-15, IsC bit 16, BEV bit 22
  kCop0Cause = 13,  // IP2 (bit 10) follows the interrupt controller
  kCop0Epc = 14,
};

constexpr uint32_t kNoPendingLoad = 32;  // pending_load_reg / load_countdown slot for "none"

struct GuestCpuContext {
  uint32_t gpr[32];        // r0-r31 by register number
  uint32_t pc;             // entry: 0 = function start, else resume address; exit: next pc, 0 = return
  uint32_t hi;             // HI; hi/lo are adjacent: some units move them as one u64 (hi low half)
  uint32_t lo;             // LO
  uint32_t cop0[32];       // COP0 registers by number (MFC0/MTC0 numbering)
  uint32_t gte_data[32];   // GTE data registers 0-31
  uint32_t gte_ctrl[32];   // GTE control registers 0-31
  alignas(8) GuestMemCallbacks mem;  // installed once by start-up
  uint64_t muldiv_deadline;          // guest cycle when the last MULT/DIV result is ready
  uint64_t gte_deadline;             // guest cycle when the last GTE result is ready
  uint8_t load_countdown[33];        // remaining load-delay cycles per register; [32] = no register
  uint8_t stalled_reg;               // load_countdown index the next step consumes a stall from
  uint8_t last_load_reg;             // destination of the load whose countdown started last
  uint8_t pending_load_reg;          // destination of this instruction's load; 32 = none
  uint32_t pending_load_delay;       // cycles the pending load puts into its countdown (low byte used)
};

static_assert(std::is_trivially_copyable_v<GuestCpuContext>);
static_assert(std::is_standard_layout_v<GuestCpuContext>);
static_assert(sizeof(GuestCpuContext) == 632);
static_assert(offsetof(GuestCpuContext, pc) == 128);
static_assert(offsetof(GuestCpuContext, hi) == 132);
static_assert(offsetof(GuestCpuContext, lo) == 136);
static_assert(offsetof(GuestCpuContext, cop0) == 140);
static_assert(offsetof(GuestCpuContext, gte_data) == 268);
static_assert(offsetof(GuestCpuContext, gte_ctrl) == 396);
static_assert(offsetof(GuestCpuContext, mem) == 528);
static_assert(offsetof(GuestCpuContext, muldiv_deadline) == 576);
static_assert(offsetof(GuestCpuContext, gte_deadline) == 584);
static_assert(offsetof(GuestCpuContext, load_countdown) == 592);
static_assert(offsetof(GuestCpuContext, stalled_reg) == 625);
static_assert(offsetof(GuestCpuContext, last_load_reg) == 626);
static_assert(offsetof(GuestCpuContext, pending_load_reg) == 627);
static_assert(offsetof(GuestCpuContext, pending_load_delay) == 628);

// Save-state chunk tag 1: the bytes from gpr to the end of gte_ctrl.
constexpr uint32_t kCpuStateChunkTag = 1;
constexpr size_t kCpuStateChunkBytes = offsetof(GuestCpuContext, gte_ctrl) + sizeof(uint32_t) * 32;
static_assert(kCpuStateChunkBytes == 524);

// Fills a context for boot: all zero, no pending load, the given memory
// callbacks, pc at the BIOS reset vector, SR with only BEV set.  Registering
// the SR and CAUSE words with the bus and the interrupt controller is the
// caller's (start-up's) step.
void psx_cpu_context_boot_fill(GuestCpuContext* ctx, const GuestMemCallbacks& callbacks);

// Chunk tag 1: copies the 524 register bytes out.
void psx_cpu_state_save(const GuestCpuContext* ctx, uint8_t out[kCpuStateChunkBytes]);
// Writes a tag-1 payload back into the live record (callbacks, deadlines and
// countdowns untouched), then lets the GTE reset its derived state.  A
// payload of any other length is refused: false, nothing changed.
[[nodiscard]] bool psx_cpu_state_load(GuestCpuContext* ctx, const uint8_t* data, size_t length);
