// Running translated game units in tests: a unit's assembled guest bytes
// (written by the translator beside its C++) go into guest RAM, the
// code-text guard is armed from RAM as it then stands, and the generated
// entry tables are installed, so an entry runs translated exactly as the
// runtime would enter it, or interpreted from the same bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/guest_context.h"

struct GameImage {
  uint32_t base = 0;           // guest address of bytes[0]
  std::vector<uint8_t> bytes;  // gaps between listings are 0
};

// Little-endian access to guest RAM by guest address (any segment).
uint8_t* game_ram(uint32_t address);
inline uint8_t game_ram8(uint32_t a) { return *game_ram(a); }
inline uint16_t game_ram16(uint32_t a) { return uint16_t(game_ram8(a) | game_ram8(a + 1) << 8); }
inline uint32_t game_ram32(uint32_t a) { return game_ram16(a) | uint32_t(game_ram16(a + 2)) << 16; }
void game_ram_put32(uint32_t address, uint32_t value);

// Reads <unit>.image from the build's image folder; asserts it exists.
GameImage load_game_image(const std::string& unit);

// Resets the machine (instruction-cache model off), copies the units'
// images into RAM, arms the guard over the game range and installs the
// static tables.  Returns a context ready to run guest code: sp in RAM,
// ra = kGameTestReturn, SR 0 (no interrupt is ever delivered).
GuestCpuContext game_unit_setup(const std::vector<std::string>& units);

// A return address inside the game range that no entry row names; a run
// ends when pc reaches it.
constexpr uint32_t kGameTestReturn = 0x80110000u;

// Runs from pc until it reaches stop: through psx_game_dispatch while the
// pc has a row (each call leaves the next pc in ctx->pc), interpreting one
// instruction where it has none.  Returns the number of translated entries
// taken; -1 when the run did not reach stop within the step cap.
int game_run_translated(GuestCpuContext* ctx, uint32_t pc, uint32_t stop = kGameTestReturn);

// Interprets from pc until it reaches stop; returns the steps or -1.
int game_run_interpreted(GuestCpuContext* ctx, uint32_t pc, uint32_t stop = kGameTestReturn);

// Lockstep compare of one entry: the entry run translated through its row
// (with the context's pc set to the row's resume value, as the runtime
// enters it) against the interpreter on the same bytes, from the same
// snapshot, while the pc stays in [start, end).  "" when they agree.
std::string game_lockstep_entry(const GuestCpuContext& snapshot, uint32_t entry, uint32_t start,
                                uint32_t end);
