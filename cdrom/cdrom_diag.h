// CD-ROM diagnostics: the trace ring (one record per register access and
// per controller action), the command and sector histories, the timing ring
// of due sectors with its window statistics, the state snapshot, the sector
// dump, the load bursts and the warm-route status.  Fixed-size, always on,
// written and read on the main thread; none of it changes what the guest sees.
#pragma once
#include <cstddef>
#include <cstdint>

#include "cdrom/cdrom_controller.h"

constexpr uint32_t kCdTraceRingSize = 65536;
constexpr uint32_t kCdCommandHistorySize = 8192;
constexpr uint32_t kCdSectorHistorySize = 8192;
constexpr uint32_t kCdTimingRingSize = 4096;
constexpr uint32_t kCdSectorHistoryBytes = 128;

// kind: 'N' init, 'R' read, 'W' write, 'Q' queued, 'C' command, 'X' second
// response cancelled / unsupported XA, 'I' posted, 'f' masked, 'F' raised,
// 'D' DMA word, 'S' sector, 's' sector skipped, 'A' XA decoded, 'a' XA
// filtered, 'd' CD-DA sector, 'O' overwrite / disc change, 'P' INT1 lost,
// 'w' lid closed, 'M' disc selected.
struct CdTraceRecord {
  uint64_t seq;
  uint32_t addr;     // register address, or an argument
  uint32_t val;
  uint32_t func;     // psx_current_function
  uint32_t pc;       // last_store_pc
  uint32_t frame;    // psx_frame_counter
  uint32_t i_stat;
  char kind;
  uint8_t w;         // access width or an argument
  uint8_t index, stat, irq_enable, irq_flag, param_count, response_read, response_count;
  uint8_t sector_avail;  // the read slot has unread bytes
  uint8_t request, mode, pending_cmd, pending, reading, read_cmd;
  int32_t sector_pos, sector_size;  // read slot
  int32_t pending_delay;            // cycles to the second response while armed
  int32_t read_delay;
};
static_assert(sizeof(CdTraceRecord) == 64);

struct CdCommandRecord {
  uint64_t seq, cycle;
  uint32_t frame, func, pc, i_stat;
  uint8_t kind;  // 'C' executed, 'Q' queued
  uint8_t cmd, param_count;
  uint8_t params[16];
  uint8_t stat, request, irq_enable, irq_flag, mode;
  uint8_t seek_msf[3], read_msf[3];
  uint8_t read_cmd, reading, pending_cmd, pending, queued_cmd, queued;
  uint8_t response_count;  // an executed command's first response
  uint8_t response[16];
};

struct CdSectorRecord {
  uint64_t seq;
  int32_t lba;
  int32_t size;  // bytes placed in the slot, 2048 when not delivered
  uint32_t frame;
  uint8_t mode, have_raw, raw_mode, xa_file, xa_channel, xa_submode, xa_coding;
  uint8_t data_delivered, xa_audio_delivered, skip_reason;
  uint16_t bytes_len;
  uint8_t bytes[kCdSectorHistoryBytes];
};

struct CdTimingRecord {
  uint64_t seq;
  uint64_t due;      // cycle the sector was due
  uint64_t buffer;   // cycle it was read
  uint64_t irq_arm;  // cycle its INT1 or INT4 was posted
  uint64_t intc;     // cycle the interrupt reached I_STAT
  uint32_t frame;
  int32_t lba;
  uint8_t flags;     // 0x01 data, 0x02 dma, 0x04 pended, 0x08 lost, 0x10 irq_armed, 0x20 intc_seen
};

struct CdSnapshot {
  uint64_t seq;
  uint8_t index, stat, request, irq_enable, irq_flag, mode;
  uint8_t seek_msf[3];
  uint8_t pending_cmd, queued_cmd, busy, queued_count;
  int32_t has_disc;
  int32_t param_count, response_read, response_count;
  int32_t sector_read_pos, sector_available, sector_size;
  int32_t reading;
  int32_t read_msf[3];
  uint8_t read_cmd, filter_file, filter_channel, muted;
  int32_t read_delay, irq_delay, pending_active, pending_delay, pending_phase, speed_divisor;
  uint32_t i_stat;
  int32_t last_lba, last_size;
  uint32_t last_frame;
  uint8_t last_mode, last_have_raw;
  uint64_t int1_pended, int1_lost, ring_starved, ring_dropped, read_hold_events, read_hold_cycles;
  uint8_t int1_pending_now;
};

struct CdSectorDumpInfo {
  int32_t available, read_pos, size;  // read slot
  int32_t last_lba, last_size;
  uint32_t last_frame;
  uint8_t last_mode, last_have_raw;
};

uint64_t psx_cdrom_trace_ring(const CdTraceRecord** base);
uint64_t psx_cdrom_command_history(const CdCommandRecord** base);
uint64_t psx_cdrom_sector_history(const CdSectorRecord** base);
void psx_cdrom_trace_clear();
void psx_cdrom_command_history_clear();
void psx_cdrom_sector_history_clear();
void psx_cdrom_snapshot(CdSnapshot* out);
// Bytes of last_sector copied from pos (at most len and last_size - pos).
size_t psx_cdrom_sector_dump(int32_t pos, int32_t len, uint8_t* destination, CdSectorDumpInfo* info);
uint64_t psx_cdrom_timing_count();
[[nodiscard]] int psx_cdrom_timing_record(int64_t seq, CdTimingRecord* out);
void psx_cdrom_timing_reset();
// The timing fragment (keys without braces); returns its formatted length.
int psx_cdrom_timing_json(char* buffer, size_t size);
// The newest bursts, newest first.
uint32_t psx_cdrom_bursts_copy(LoadBurst* out, uint32_t max);
uint32_t psx_cdrom_burst_count();
int psx_cdrom_warm_route_json(char* buffer, int size);
int32_t psx_cdrom_last_lba();
void psx_cdrom_event_1ms();
void psx_cdrom_rearm_read_deadline();
// Every ring and the timing window emptied (tests).
void psx_cdrom_diag_reset_for_tests();
