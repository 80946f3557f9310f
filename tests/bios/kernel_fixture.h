// Running the translated BIOS kernel in tests: the assembled kernel goes to
// RAM 0x500 and to its place in the ROM image (so the kernel check passes),
// the ROM data listing to the ROM, the generated BIOS rows are installed and
// a test backend carrying the kernel map is made active.  Entries then run
// through psx_run_until_return exactly as the runtime enters them, or
// interpreted from the same bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/guest_context.h"

// The tables and system words a BIOS start-up would fill, at test places
// (the kernel reads them through the words at 0x100, 0x108, 0x120, 0x4B84
// and 0x4BF8, which bios_kernel_setup points here).
constexpr uint32_t kChainTable = 0xE000;     // four slots of 8 bytes
constexpr uint32_t kThreadCell = 0xE020;     // its word names the current GuestTcb
constexpr uint32_t kTcb0 = 0xE100;           // GuestTcb array, 192 bytes each
constexpr uint32_t kTcbSize = 0xC0;
constexpr uint32_t kEventTable = 0xE400;     // GuestEvcb table, 28 bytes each
constexpr uint32_t kExceptionStack = 0xF800;
constexpr uint32_t kJumpBuffer = 0x4B4C;     // the kernel image's default exit buffer
constexpr uint32_t kStandIns = 0x100000;     // guest stand-ins, run interpreted (above the region floor)
// A return address that no row names; a run ends when pc reaches it.
constexpr uint32_t kBiosTestReturn = 0x30000;
constexpr uint32_t kTestSp = 0x1FFF00;

// Little-endian guest RAM access by guest address (any segment).
uint32_t kram32(uint32_t address);
uint16_t kram16(uint32_t address);
uint8_t kram8(uint32_t address);
void kput32(uint32_t address, uint32_t value);
void kput_words(uint32_t address, const std::vector<uint32_t>& words);
// Changes a word of the kernel image in RAM and in its ROM copy alike (as a
// different BIOS image would hold it), so the kernel check still passes.
void kernel_image_put32(uint32_t ram_address, uint32_t value);

// Resets the machine (instruction cache off), loads the kernel and ROM data
// images, installs the rows and the test backend, writes the low vectors and
// system words (chain table empty, thread cell naming kTcb0, event table
// with size 0) and returns a context with sp = kTestSp, ra = kBiosTestReturn
// and SR 0 (no interrupt is delivered).
GuestCpuContext bios_kernel_setup();

// Runs from pc through psx_run_until_return until control reaches stop
// with sp as it was (a return to ra = kBiosTestReturn, or an exception
// return there); false when the run ended otherwise.
bool bios_run(GuestCpuContext* ctx, uint32_t pc, uint32_t stop = kBiosTestReturn);
// Interprets from pc until it reaches stop; returns the steps or -1.
int bios_run_interpreted(GuestCpuContext* ctx, uint32_t pc, uint32_t stop = kBiosTestReturn);

// Guest stand-ins for callees (chain functions, event handlers, service
// table entries), run interpreted.  Each logs {id, a0, a1} to the call log
// and returns v0 = result.  Returns the stand-in's address.
constexpr uint32_t kCallLog = 0x101000;  // u32 bytes used, then 12-byte entries
uint32_t stand_in(int id, uint32_t result);
struct LoggedCall {
  uint32_t id, a0, a1;
  bool operator==(const LoggedCall&) const = default;
};
std::vector<LoggedCall> call_log();

// Lockstep compare of one kernel row: the row's host routine (a body, or a
// thunk that sets the resume selector) run once, against the interpreter on
// the same bytes from the same snapshot while pc stays in [start, end).
// "" when they agree.
std::string bios_lockstep_key(const GuestCpuContext& snapshot, uint32_t key, uint32_t start, uint32_t end);
// Every kernel row whose key lies in [start, end), each from the snapshot;
// the first disagreement, or "".
std::string bios_lockstep_range(const GuestCpuContext& snapshot, uint32_t start, uint32_t end);

// Every ROM row of the function whose KSEG1 range is [start, end), each from
// the snapshot (interpretation runs while pc stays in the range); the first
// disagreement, or "".
std::string bios_rom_lockstep_range(const GuestCpuContext& snapshot, uint32_t start, uint32_t end);

// The kernel rows (keys) in [start, end), in order.
std::vector<uint32_t> bios_kernel_keys(uint32_t start, uint32_t end);
