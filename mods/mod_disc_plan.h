// What the CD-ROM's disc access layer uses of the active mods' disc plan:
// an extra data track, a replacement track list, overlay sectors and byte
// patches.  Every query answers 0 when the plan has no such part.
#pragma once
#include <cstdint>

// Start LBA of the plan's extra data track, 0 when none.
uint32_t psx_mods_disc_extra_track_lba();
// The larger of disc_end and the end of the plan's last overlay range.
uint32_t psx_mods_disc_end_lba(uint32_t disc_end);
// Tracks of the replacement list (entries plus data track 1); 0 = none.
uint32_t psx_mods_disc_track_count();
// 0: the lead-out (end of the last entry); 1: 0; n >= 2: entry n-2's start.
uint32_t psx_mods_disc_track_start(int track);
// 1: the sector (2352 bytes) was copied from memory; 2: read image sector
// *out_lba instead; 0: no entry holds the LBA or there is no list.
int psx_mods_disc_read_track_sector(uint32_t lba, uint8_t* buffer, uint32_t* out_lba);
// 1 when an overlay range serves the sector (raw: a 2352-byte Mode 2
// sector; cooked: the 2048 bytes after the subheader); 0 otherwise.
int psx_mods_disc_read_sector(uint32_t lba, int raw, uint8_t* buffer, uint32_t length);
// Applies the plan's byte patches that fall in this sector.
void psx_mods_disc_patch_sector(uint32_t lba, int raw, uint8_t* buffer, uint32_t length);
