// The guest thread scheduler: BIOS threads live in thread control blocks in
// guest RAM; the change-thread system call saves the running context into
// the current TCB, makes the target current and escapes to the run loop,
// which restores the target.  Nothing of a thread stays on the host stack.
// Also the system calls served natively (critical sections) and the host
// clock and sleep helpers.
//
// Only the default mode ("HLE (deterministic TCB)") is built: the legacy
// host-fiber mode is left out, and PSX_HLE_SCHEDULER=0 logs one line and
// keeps the default mode.
//
// GuestTcb, 192 bytes in guest RAM, as read and written here:
//   offset 0        u32  status: 0x4000 in use, 0x1000 free
//   offset 8        u32  r0 slot, never written
//   offset 12+4(n-1) u32 rn for n = 1..31 (r26 never stored)
//   offset 136      u32  resume pc
//   offset 140/144  u32  HI / LO
//   offset 148      u32  SR with the KU/IE stack pushed
//   offset 152      u32  CAUSE
#pragma once
#include <cstdint>

#include "core/cpu_traps.h"

struct GuestCpuContext;

constexpr uint32_t kTcbBytes = 192;
constexpr uint32_t kTcbStatusInUse = 0x4000;
constexpr uint32_t kTcbStatusFree = 0x1000;
constexpr uint32_t kTcbResumePc = 136;
constexpr uint32_t kTcbHi = 140;
constexpr uint32_t kTcbLo = 144;
constexpr uint32_t kTcbSr = 148;
constexpr uint32_t kTcbCause = 152;
constexpr uint32_t kKernelPcbPointer = 0x108;
constexpr uint32_t kKernelTcbTable = 0x110;
constexpr uint32_t kKernelTcbTableSize = 0x114;

// One TCB save or restore, for the debug port.
struct TcbAccessRecord {
  uint32_t sequence;  // low 32 bits
  uint32_t frame;
  uint8_t kind;       // 0 save, 1 restore
  uint8_t pad[3];
  uint32_t tcb, resume_pc, sp, ra, sr, epc;
};
constexpr uint32_t kTcbLogSize = 256;

void save_context_to_tcb(GuestCpuContext* ctx, uint32_t tcb, uint32_t resume_pc);
void psx_tcb_save_entry(GuestCpuContext* ctx, uint32_t tcb, uint32_t resume_pc);
// Loads the context from the TCB; returns its resume pc (also put into k0).
uint32_t restore_context_from_tcb(GuestCpuContext* ctx, uint32_t tcb);
uint32_t psx_tcb_current(GuestCpuContext* ctx);
void psx_tcb_set_current(GuestCpuContext* ctx, uint32_t tcb);
// Status word of a valid TCB, else 0.
uint32_t psx_tcb_status(GuestCpuContext* ctx, uint32_t tcb);
uint32_t psx_parity_read_word(const GuestCpuContext* ctx, uint32_t address);

int psx_hle_scheduler_enabled();
// The start-up default (title configuration); PSX_HLE_SCHEDULER overrides it.
void psx_hle_scheduler_default(int flag);
const char* psx_hle_scheduler_mode_name();

const TcbAccessRecord* psx_tcb_log(uint64_t* out_count);

// Host clock and sleep.
uint64_t psx_host_ms_now();
void psx_host_sleep_us(uint64_t us);
void psx_host_sleep_ms(uint64_t ms);
uint64_t psx_ticks_to_sleep_ms(uint64_t now, uint64_t deadline, uint64_t ticks_per_second, uint64_t cap);

// Program-start state (tests).
void psx_guest_threads_reset_for_tests();
