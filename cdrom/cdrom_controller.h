// The CD-ROM controller: the drive's state block, its four guest registers
// (0x1F801800-0x1F801803), the data FIFO that DMA channel 3 drains, the
// scheduler's event calls, the disc and lid, and the host queries.  The
// command set, sector reading and speed, the disc access layer and the
// diagnostic rings each have a file of their own (cdrom_commands.cpp,
// cdrom_read.cpp, disc_access.*, cdrom_diag.*); speed and warm routes are
// declared in cdrom_speed.h, the rings in cdrom_diag.h.
#pragma once
#include <cstdint>

struct DiscImage;

constexpr uint32_t kCdSlotBytes = 2340;        // slot payload: a raw sector from its header on
constexpr uint32_t kCdSlotCount = 8;
constexpr uint32_t kCdFifoBytes = 16;
constexpr uint32_t kCdIrqRaiseDelay = 5000;     // cycles from posting to I_STAT
constexpr uint32_t kCdInt1ReleaseDelay = 500;   // cycles from acknowledge to a held INT1
constexpr uint64_t kCdLidOpenCycles = 67737600; // two seconds of guest time
constexpr uint32_t kCdWarmRouteMax = 16;
constexpr uint32_t kCdWarmRouteEntries = 64;
constexpr uint32_t kCdBurstRingSize = 128;
constexpr uint32_t kCdDiscListMax = 8;
constexpr uint32_t kCdDiscPathBytes = 1024;

// stat bits.
constexpr uint8_t kCdStatError = 0x01;
constexpr uint8_t kCdStatMotor = 0x02;
constexpr uint8_t kCdStatSeekError = 0x04;
constexpr uint8_t kCdStatIdError = 0x08;
constexpr uint8_t kCdStatShellOpen = 0x10;
constexpr uint8_t kCdStatReading = 0x20;
constexpr uint8_t kCdStatSeeking = 0x40;
constexpr uint8_t kCdStatPlaying = 0x80;
// mode bits the controller acts on.
constexpr uint8_t kCdModeDoubleSpeed = 0x80;
constexpr uint8_t kCdModeXa = 0x40;
constexpr uint8_t kCdModeWholeSector = 0x20;
constexpr uint8_t kCdModeXaFilter = 0x08;
constexpr uint8_t kCdModeReport = 0x04;
constexpr uint8_t kCdModeAutoPause = 0x02;

struct CdSlot {
  uint8_t data[kCdSlotBytes];
  int32_t size;      // bytes held, 0 = empty
  int32_t read_pos;  // next byte the guest or DMA reads
};

struct WarmCdRoute {
  int32_t arm_lba;                        // Setloc target that arms the route
  uint32_t entries[kCdWarmRouteEntries];  // expected Setloc targets after the arm
  int32_t entry_count;                    // 1-64
  int32_t rate;                           // sectors per 60 Hz frame, 1-4096
};

struct LoadBurst {
  uint32_t start_frame, end_frame;  // frame counter of the first and newest sector
  uint64_t start_ms, end_ms;        // host milliseconds
  int32_t sectors;                  // sectors delivered in the burst
  int32_t rate;                     // warm-route rate, or the instant rate
  int32_t divisor;                  // speed divisor (0 while a route is active)
};

struct CdDriveState {
  // ---- Register file and FIFOs ----
  uint8_t index;          // index register 0-3: what registers 1-3 mean
  uint8_t stat;           // drive status byte (kCdStat*)
  uint8_t request;        // request register; bit 7 lets the guest read the read slot
  uint8_t irq_enable;     // 5 bits; 0x1F after initialisation
  uint8_t irq_flag;       // posted interrupt number 1-5 in bits 0-2
  int32_t irq_raised;     // 1 once the posted interrupt reached I_STAT
  int32_t responses_posted;  // every response and interrupt produced
  int32_t responses_raised;  // responses_posted when the last interrupt was raised
  uint64_t irq_raise_at;  // cycle at which the posted interrupt reaches I_STAT; 0 = none
  uint8_t param_fifo[kCdFifoBytes];
  int32_t param_count;    // 0-16; later bytes are dropped
  uint8_t response_fifo[kCdFifoBytes];
  int32_t response_read;  // next response byte
  int32_t response_count; // bytes in the response
  CdSlot slots[kCdSlotCount];
  uint32_t read_slot;     // slot the data FIFO reads
  uint32_t write_slot;    // slot last filled
  // Copy and description of the last sector read (delivered or not).
  uint8_t last_sector[kCdSlotBytes];
  int32_t last_lba;       // -1 when none
  int32_t last_size;      // bytes of last_sector in use
  uint32_t last_frame;    // frame counter when read
  uint8_t last_mode;      // mode byte then
  uint8_t last_have_raw;  // the raw sector could be read
  uint8_t last_raw_mode;  // the sector's own mode byte
  uint8_t last_file, last_channel, last_submode, last_coding;  // its XA subheader
  // ---- Positioning and reading ----
  uint8_t seek_msf[3];    // Setloc target, plain minute, second, frame
  int32_t setloc_lba;     // its LBA, -1 when none
  uint8_t setloc_pending; // a Setloc arrived since the last read start
  int32_t far_seek;       // the target is more than 16 sectors from the position
  int32_t read_msf[3];    // the sector read next, plain minute, second, frame
  uint32_t reading;       // a ReadN/ReadS runs
  uint8_t read_cmd;       // the command that started it
  int32_t read_delay;     // cycles until the next sector
  uint64_t read_due;      // cycle the next sector is due (timing record)
  uint8_t mode;           // Setmode byte (kCdMode*)
  uint8_t filter_file, filter_channel, muted;
  int32_t hold_cycles;    // cycles a fast read has waited for the guest
  // ---- CD audio (played by the XA / CD-DA code) ----
  int32_t play_active, play_track, play_lba, play_delay;
  uint64_t play_sectors;
  int32_t track_end_pending, data_end_pending;
  int32_t xa_hist[4];     // left current, left previous, right current, right previous
  uint8_t xa_key[3];      // file, channel, coding of the current XA stream; 0xFF reset
  int32_t xa_active;      // an XA stream is being decoded
  // ---- Speed ----
  int32_t speed_divisor;        // divisor in force (1 until the game starts)
  uint32_t configured_divisor;  // made current when the game's entry is reached
  int32_t instant_rate;         // sectors per frame with divisor 0, 1-4096
  // ---- Second response, queued command and held data interrupt ----
  uint8_t pending_cmd;
  int32_t pending_active;
  int32_t pending_phase;        // 1 while armed
  uint64_t pending_due;         // cycle of the second response
  uint8_t queued_cmd;
  uint8_t queued_params[kCdFifoBytes];
  int32_t queued_count;
  int32_t busy;                 // a command waits in the queue
  uint8_t int1_held;            // a data-ready interrupt is held back
  uint8_t int1_held_stat;       // stat to answer with when released
  int32_t boost_vblanks;        // VBlanks left of the post-load delay cap; 0 = none
  uint32_t int1_held_slot;      // slot it announces
  int64_t int1_held_seq;        // timing record of the held sector, -1 none
  uint64_t int1_release_at;     // cycle of the release; 0 = not scheduled
  // ---- Disc and lid ----
  DiscImage* disc;              // owned; null without a disc
  uint8_t lid_open;
  uint64_t lid_close_at;        // cycle the lid closes
  uint8_t shell_hold;           // stat bit 0x10 stays until a Getstat
  uint8_t change_int5_pending;  // the disc-change INT5 waits for a clear flag
  char region[4];               // GetID's region letters
  char disc_list[kCdDiscListMax][kCdDiscPathBytes];
  int32_t disc_count;           // entries in use
  int32_t disc_selected;        // 1-based entry mounted now, 0 none
  // ---- Volumes: staged by the registers, applied by register 3 index 3 ----
  uint8_t volume_staged[4];     // left-to-left, left-to-right, right-to-left, right-to-right
  uint8_t volume_applied[4];
  // ---- Warm routes ----
  WarmCdRoute routes[kCdWarmRouteMax];
  int32_t route_count;
  uint8_t routes_configured;
  int32_t routes_enabled;
  uint8_t route_armed;
  int32_t armed_lba;            // -1
  uint8_t route_active;
  int32_t active_route;         // -1
  int32_t next_entry;
  int32_t last_route_lba;       // -1
  uint64_t route_matches, route_mismatches, route_sectors, consumer_waits, consumer_wait_cycles;
  // ---- Bursts and counters ----
  LoadBurst bursts[kCdBurstRingSize];
  uint32_t burst_count;
  uint64_t int1_pended, int1_lost, ring_starved, ring_dropped;
  uint64_t read_hold_events, read_hold_cycles, dataready_count;
};
extern CdDriveState g_cdrom;

// ---- Registers and events (memory bus, scheduler) ----
uint32_t psx_cdrom_read_register(uint32_t address);
void psx_cdrom_write_register(uint32_t address, uint32_t value);
// Cycles until the controller next needs psx_cdrom_event; 0xFFFFFFFF for
// none or when bit 2 of the interrupt mask is clear.
uint32_t psx_cdrom_cycles_to_next_event(uint32_t irq_mask);
void psx_cdrom_event(uint32_t elapsed_cycles);

// ---- The data FIFO as DMA channel 3 reads it ----
// The next little-endian word of the read slot; 0 without advancing unless
// the request bit is set and at least 4 bytes remain.
uint32_t psx_cdrom_dma_read_word();
int psx_cdrom_fifo_sector_ready();
// Words DMA moves for one sector.
uint32_t psx_cdrom_sector_words();
int32_t psx_cdrom_setloc_lba();

// ---- Disc, lid and disc list ----
// Initialises the controller and mounts the path (null: no disc).
void psx_cdrom_init(const char* path);
// Copies at most four letters, stopping at the text's end; null: no change.
void psx_cdrom_set_region(const char* letters);
int psx_cdrom_has_disc();
void psx_cdrom_reinsert_disc();
void psx_cdrom_set_disc_list(const char* const* paths, int count, int current);
int psx_cdrom_disc_count();
int psx_cdrom_disc_selected();
const char* psx_cdrom_disc_path(int n);
uint32_t psx_cdrom_disc_end_lba();
int psx_cdrom_disc_track_count();
// 1 when entry n (1-based) was mounted.
[[nodiscard]] int psx_cdrom_select_disc(int n);

// ---- Host queries ----
// 0 while an XA stream plays; 1 while reading or within 30 frames of the
// newest burst's sector; else 0.
int psx_cdrom_is_loading();
int psx_cdrom_data_reading();
int psx_cdrom_streaming();
int psx_cdrom_xa_stream_active();
uint64_t psx_cdrom_dataready_count();

// Program-start state for tests: no disc, rings empty, speed 1.
void psx_cdrom_reset_for_tests();
