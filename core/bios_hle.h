// BIOS event HLE and boot skip: one hook the run-from-address routine asks
// before it runs a BIOS target.  For the B-table vector it serves the event
// functions 07h-0Dh (except 0Ah) directly on the BIOS's event control block
// table in guest RAM, charging a fixed cost; every other call falls through
// to the translated BIOS.  It can also make the first call of the shell
// entry return at once (boot skip).  A ring of the calls it saw is kept for
// the debug port.
//
// EvCB, 28 bytes per entry (table at 0xA0000120, size in bytes at 0xA0000124):
//   offset 0   u32  class
//   offset 4   u32  status: 0 unused, 0x1000 disabled, 0x2000 enabled, 0x4000 ready
//   offset 8   u32  spec
//   offset 12  u32  mode: 0x1000 call the handler, 0x2000 set ready
//   offset 16  u32  handler address
#pragma once
#include <cstdint>

struct GuestCpuContext;

constexpr uint32_t kHleCallRingSize = 16384;

struct HleCallRecord {
  uint64_t sequence;
  uint64_t first_cycle;
  uint64_t last_cycle;
  uint32_t kind;        // 0xA0, 0xB0, 0xC0 or the shell entry address
  uint32_t function;    // t1; 0 for the shell
  uint32_t a[4];        // a0-a3
  uint32_t ra;
  uint32_t result;      // v0 after the call; 0 when not served
  uint32_t occurrences;
  uint32_t tcb;         // current TCB (0 when the pointer is 0 or outside RAM)
  uint8_t outcome;      // 0 left to the translated BIOS, 1 served, 2 shell skipped
  uint8_t in_handler;   // 1 inside a delivered interrupt
};

using BiosCallHook = int (*)(GuestCpuContext* ctx, uint32_t physical);

// The installed hook (psx_hle_bios_call_hook or null); the run-from-address
// routine reads it.
extern BiosCallHook psx_bios_call_hle_hook;

void psx_hle_configure(int kernel_calls, int boot_skip);
int psx_hle_kernel_calls_enabled();
int psx_hle_boot_skip_enabled();
int psx_hle_boot_skip_active();
const char* psx_hle_mode_name();
// 1: the call was served (continue at guest ra); 0: run the target.
int psx_hle_bios_call_hook(GuestCpuContext* ctx, uint32_t physical);
uint64_t psx_hle_call_log_count();
const HleCallRecord* psx_hle_call_log_get(uint64_t sequence);

// Program-start state (tests).
void psx_bios_hle_reset_for_tests();
