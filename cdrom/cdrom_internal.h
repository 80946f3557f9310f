// Operations the CD-ROM controller's files share: posting and raising, the
// command set, sector reading, the lid, the warm-route tracker, the XA and
// CD-DA steps, and the ring writers.  Nothing outside cdrom/ calls these.
#pragma once
#include <cstdint>

#include "cdrom/cdrom_controller.h"
#include "core/scheduler.h"

// Every deadline is measured against the committed counter: the scheduler
// moves it before it steps the devices, and register accesses sync first.
inline uint64_t cdrom_now() { return g_sched.counter; }

constexpr int32_t kCdSectorCycles1x = 451584;
constexpr int32_t kCdSectorCycles2x = 225792;
constexpr int32_t kCdFirstSectorCycles1x = 903168;
constexpr int32_t kCdFrameCycles = 564480;
constexpr int32_t kCdPeriodFloor = 500;

// A loaded state may hold any minute: the sum saturates instead of
// overflowing (a position no disc has, which reads then refuse).
inline int32_t cdrom_msf_to_lba(int32_t m, int32_t s, int32_t f) {
  const int64_t lba = int64_t(m) * 4500 + int64_t(s) * 75 + f - 150;
  return lba > INT32_MAX ? INT32_MAX : lba < INT32_MIN ? INT32_MIN : int32_t(lba);
}
inline int32_t cdrom_position_lba() {
  return cdrom_msf_to_lba(g_cdrom.read_msf[0], g_cdrom.read_msf[1], g_cdrom.read_msf[2]);
}
inline uint8_t cdrom_bcd(uint32_t v) { return uint8_t((v / 10) * 16 + v % 10); }
inline bool cdrom_slot_has_unread(const CdSlot& s) { return s.size > 0 && s.read_pos < s.size; }

// ---- cdrom_controller.cpp ----
void cdrom_post_interrupt(uint8_t n);
void cdrom_raise_irq();
// Writes the response bytes (at most 16) from byte 0.
void cdrom_set_response(const uint8_t* bytes, int32_t count);
void cdrom_respond_stat();  // [stat]
void cdrom_empty_slots();
// Lid: posts the pending disc-change INT5 and closes the lid when due.
void cdrom_post_disc_change();
void cdrom_lid_step();
void cdrom_run_queued_command();

// ---- cdrom_commands.cpp ----
void cdrom_execute_command(uint8_t cmd);
void cdrom_second_response();
void cdrom_stop_reading();
void cdrom_stop_playing();
void cdrom_xa_reset();
void cdrom_ring_reset();
// Motor and seek delays: x unchanged under XA, else divided (floor 500).
int32_t cdrom_divided_delay(int32_t x);

// ---- cdrom_read.cpp ----
void cdrom_start_read(uint8_t cmd);
[[nodiscard]] int cdrom_read_sector(int32_t minute, int32_t second, int32_t frame);
void cdrom_advance_position();
void cdrom_read_step(uint32_t elapsed);
void cdrom_release_held_int1();
void cdrom_clear_held_int1();
int32_t cdrom_read_period(int32_t base);
bool cdrom_waiting_for_consumer();
void cdrom_route_tracker(int32_t lba);
void cdrom_route_disarm();

// ---- cdrom_cd_audio.cpp: XA decoding and CD-DA playback ----
// An XA audio sector (raw Mode 2, submode audio and real-time, XA mode on,
// not muted): 1 when it is still to be delivered as data.
[[nodiscard]] int cdrom_xa_sector(const uint8_t* raw, int32_t lba);
void cdrom_cdda_step(uint32_t elapsed);
// Posts the track-end INT4, then a pending end-of-file INT4, each only with
// a clear flag.
void cdrom_post_track_end();

// ---- cdrom_diag.cpp ----
void cdrom_trace_record(char kind, uint32_t addr, uint32_t val, uint8_t w);
void cdrom_command_history_record(char kind, uint8_t cmd, const uint8_t* params, int32_t count);
void cdrom_sector_history_record(int32_t lba, int32_t size, const uint8_t* bytes, uint8_t delivered);
// Appends a timing record; returns its sequence.
uint64_t cdrom_timing_append(uint64_t due, uint64_t buffer, int32_t lba);
void cdrom_timing_set_flags(uint64_t seq, uint8_t flags);
// Marks the record irq_armed at `cycle` and makes it the last exposed one.
void cdrom_timing_arm(uint64_t seq, uint64_t cycle);
// Marks the last exposed record intc_seen (once) when an INT1 is raised.
void cdrom_timing_intc_seen(uint64_t cycle);
enum CdDelayKind { kCdDelayReadStart, kCdDelayPause, kCdDelaySeek, kCdDelayMotor, kCdDelayStop, kCdDelayKinds };
void cdrom_timing_count_delay(CdDelayKind kind, int64_t cycles);
void cdrom_diag_clear_on_init();
void cdrom_bisect_log();
void cdrom_rb_trace(const char* what, uint8_t cmd, const uint8_t* params, int32_t count);

constexpr uint8_t kCdTimingData = 0x01;
constexpr uint8_t kCdTimingDma = 0x02;
constexpr uint8_t kCdTimingPended = 0x04;
constexpr uint8_t kCdTimingLost = 0x08;
constexpr uint8_t kCdTimingIrqArmed = 0x10;
constexpr uint8_t kCdTimingIntcSeen = 0x20;
