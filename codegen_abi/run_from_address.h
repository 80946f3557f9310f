// Run guest code from an address: the BIOS unit's side of the run-time
// contract and the built-in BIOS backend's dispatch and call entries.  Given
// a guest address it decodes the BIOS call vectors at 0xA0/0xB0/0xC0 as the
// CPU would run them, maps every address BIOS code runs at (ROM, the kernel
// copied to low RAM, the shell copied to 0x30000) to one key, runs the
// translated entry of that key, and repeats from the next pc until control
// comes back to the return address (or, with 0, until the function returns).
// Misses go to the guest call dispatch, then to the unknown-target handler.
//
// Entry thunk rule: a BIOS thunk stores the entry's KSEG1 ROM-image address
// into the context pc and jumps to its body (kernel key k: 0xA0000000 |
// (k + 0x1FC1DFD4); ROM or shell key: 0xA0000000 | k).  A body entered with
// pc 0 starts at its function start.
//
// The run-state cells (depth, counters, last entry) are in
// core/run_from_address.h.
#pragma once
#include <cstdint>
#include <type_traits>

struct GuestCpuContext;

// One row of the BIOS entry table, 16 bytes, sorted by key, no duplicates:
//   offset 0  u32  key: physical address of a translated BIOS entry
//   offset 4  u32  reserved, 0
//   offset 8  ptr  host function
struct BiosDispatchEntry {
  uint32_t key;
  uint32_t reserved;
  void (*function)(GuestCpuContext* ctx);
};
static_assert(sizeof(BiosDispatchEntry) == 16);
static_assert(std::is_trivially_destructible_v<BiosDispatchEntry>);

constexpr uint32_t kBiosKernelRamStart = 0x500;
constexpr uint32_t kBiosKernelRomImage = 0x1FC1E4D4u;  // physical start of the kernel image in ROM
constexpr uint32_t kBiosKernelImageBytes = 0x46A0;
constexpr uint32_t kBiosKernelRomToRam = 0x1FC1DFD4u;  // ROM image address - kernel RAM address
constexpr uint32_t kBiosShellRamBase = 0x30000;
constexpr uint32_t kBiosShellRomImage = 0x1FC0A500u;
constexpr uint32_t kBiosShellBytes = 0x13D44;

// Installs the entry table (the generated BIOS unit, or a synthetic table in
// tests); null uninstalls.
void psx_bios_dispatch_table_install(const BiosDispatchEntry* table, uint32_t count);
// The key an address runs under (kernel ROM image -> RAM, shell RAM -> ROM).
uint32_t psx_bios_key_of(uint32_t physical);

void psx_run_call(GuestCpuContext* ctx, uint32_t address);
void psx_run_call_until(GuestCpuContext* ctx, uint32_t address, uint32_t return_address);
// Leaves the context pc 0 when it ends normally.
void psx_run_until_return(GuestCpuContext* ctx, uint32_t address, uint32_t return_address);

struct RunFromAddressCounters {
  uint64_t unwinds_matched;  // unwinds that ended at a level whose return conditions matched
  uint64_t unwinds_dropped;  // unwinds dropped at the outermost level
};
extern RunFromAddressCounters g_run_counters;

// Program-start state (tests).
void psx_run_from_address_reset_for_tests();
