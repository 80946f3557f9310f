// The CD-ROM controller's save-state chunk (chunk 11 of the snapshot) and
// the boost window a state load opens: for 180 VBlanks every pending CD
// delay is capped at 4,096 cycles.
#pragma once
#include <cstdint>

constexpr uint32_t kCdromChunkTag = 11;

// The chunk's size (4,935 bytes), counted by the writer itself.
uint32_t psx_cdrom_state_size();
// Writes psx_cdrom_state_size() bytes.
void psx_cdrom_save_state(uint8_t* destination);
// 1 when loaded; 0 when refused (absent, wrong size, or a count or index
// outside what the controller produces), the controller unchanged.
[[nodiscard]] int psx_cdrom_load_state(const uint8_t* data, uint32_t size);

// Called by the save-state loader after a state was loaded: opens the
// boost window (logged when PSX_POST_LOAD_PROBE starts with "1").
void psx_cdrom_after_state_load();
// Once per VBlank: caps the delays while the window is open.
void psx_cdrom_boost_tick();
// 1 while the window is open and a second response or a data read waits.
int32_t psx_cdrom_boost_pending();
int32_t psx_cdrom_boost_remaining();
