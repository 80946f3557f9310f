// CD-ROM controller: what the memory bus, the scheduler and DMA channel 3
// use of it.  The CD-ROM issue fills in the rest.
#pragma once
#include <cstdint>

// Registers 0x1F801800-0x1F801803 (selected with the index register).
uint32_t psx_cdrom_read_register(uint32_t address);
void psx_cdrom_write_register(uint32_t address, uint32_t value);
// Cycles to the next response, interrupt or read deadline when bit 2 of the
// mask is set; 0xFFFFFFFF otherwise or with nothing pending.
uint32_t psx_cdrom_cycles_to_next_event(uint32_t irq_mask);
void psx_cdrom_event(uint32_t elapsed_cycles);
// 0 while an XA audio stream plays; 1 while a data-sector read is pending or
// the newest data read ended at most 30 frames ago; else 0.
int psx_cdrom_is_loading();

// ---- The data FIFO as DMA channel 3 reads it ----
// 1 when the want-data bit is set and the current sector slot holds at
// least 4 unread bytes.
int psx_cdrom_fifo_sector_ready();
// The next little-endian word of the slot (0 without advancing when the
// want-data bit is clear or fewer than 4 bytes remain).
uint32_t psx_cdrom_dma_read_word();
// Words in the current sector slot (its byte length rounded up to words).
uint32_t psx_cdrom_sector_words();
// Sector of the last seek target, -1 when none.
int32_t psx_cdrom_setloc_lba();

// ---- Start-up ----
// Initialises the controller and mounts the image (null: the drive is
// empty); called once.
void psx_cdrom_init(const char* path);
// The title's disc images (for disc changes) and the 1-based position of the
// one booted (0 = none of them).
void psx_cdrom_set_disc_list(const char* const* paths, int count, int current);
// A warm route: reads that reach arm_lba pre-load the listed sectors at
// rate sectors per frame.
void psx_cdrom_add_warm_route(uint32_t arm_lba, const uint32_t* entries, int count, int rate);
// "SCEA", "SCEE" or "SCEI": the region the drive's licence check answers.
void psx_cdrom_set_region(const char* region);
// 1 normal, 2 and 4 faster, 0 instant (at most rate sectors per frame).
void psx_cdrom_set_speed_divisor(int divisor);
void psx_cdrom_set_instant_rate(int sectors_per_frame);
