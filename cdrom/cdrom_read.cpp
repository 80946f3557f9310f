// CD-ROM sector reading: starting a read, the read step that turns one due
// sector into slot bytes and a data-ready interrupt (or holds it back while
// the guest is slow), the read period under the speed divisor, the instant
// budget and the warm routes, the load bursts, and the host queries.
//
// Sections: speed; read period; starting a read; reading one sector; read
// step and held INT1; warm routes; host queries.
#include <cassert>
#include <cstring>

#include "cdrom/cdrom_internal.h"
#include "cdrom/cdrom_speed.h"
#include "cdrom/disc_access.h"
#include "core/function_trace.h"
#include "debug/debug_hooks.h"
#include "devices/dma.h"
#include "platform/host_time.h"

// ============================================================================
// Speed
// ============================================================================

namespace {

int32_t clamp_rate(int rate) { return rate < 2 ? 1 : rate > 4096 ? 4096 : rate; }

}  // namespace

void psx_cdrom_set_speed_divisor(int divisor) { g_cdrom.configured_divisor = uint32_t(divisor); }
void psx_cdrom_apply_speed_divisor() { g_cdrom.speed_divisor = int32_t(g_cdrom.configured_divisor); }
void psx_cdrom_set_speed_divisor_now(int divisor) { g_cdrom.speed_divisor = divisor; }
void psx_cdrom_set_instant_rate(int rate) { g_cdrom.instant_rate = clamp_rate(rate); }
int psx_cdrom_instant_rate() { return g_cdrom.instant_rate; }

// ============================================================================
// Read period
// ============================================================================

namespace {

const WarmCdRoute* active_route() {
  const CdDriveState& s = g_cdrom;
  if (!s.route_active || s.active_route < 0 || s.active_route >= s.route_count) return nullptr;
  return &s.routes[s.active_route];
}

inline bool xa_streaming() {
  return g_cdrom.xa_active || (g_cdrom.mode & (kCdModeXa | kCdModeXaFilter)) != 0;
}

inline int32_t real_sector() {
  return (g_cdrom.mode & kCdModeDoubleSpeed) != 0 ? kCdSectorCycles2x : kCdSectorCycles1x;
}

}  // namespace

int32_t cdrom_read_period(int32_t base) {
  const CdDriveState& s = g_cdrom;
  if (xa_streaming()) return base;
  int32_t p;
  if (s.route_active) {
    const WarmCdRoute* r = active_route();
    p = kCdFrameCycles / (r != nullptr && r->rate > 0 ? r->rate : 32);
  } else if (s.speed_divisor == 0) {
    p = kCdFrameCycles / (s.instant_rate > 0 ? s.instant_rate : 1);
  } else {
    p = base / (s.speed_divisor > 0 ? s.speed_divisor : 1);
  }
  return p < kCdPeriodFloor ? kCdPeriodFloor : p;
}

// ============================================================================
// Starting a read
// ============================================================================

void cdrom_clear_held_int1() {
  CdDriveState& s = g_cdrom;
  s.int1_held = 0;
  s.int1_held_stat = 0;
  s.int1_release_at = 0;
  s.int1_held_seq = -1;
}

void cdrom_start_read(uint8_t cmd) {
  CdDriveState& s = g_cdrom;
  cdrom_stop_playing();
  s.stat &= 0x7F;
  cdrom_empty_slots();
  s.request &= 0x7F;
  cdrom_clear_held_int1();
  if ((s.mode & kCdModeXa) != 0) {
    cdrom_xa_reset();
    cdrom_ring_reset();
  }
  s.setloc_pending = 0;
  for (int i = 0; i < 3; i++) s.read_msf[i] = s.seek_msf[i];
  s.read_cmd = cmd;
  const int32_t delay = cdrom_read_period((s.mode & kCdModeDoubleSpeed) != 0 ? kCdSectorCycles1x
                                                                             : kCdFirstSectorCycles1x);
  cdrom_timing_count_delay(kCdDelayReadStart, delay);
  s.read_delay = delay;
  s.read_due = cdrom_now() + uint64_t(delay);
  s.hold_cycles = 0;
  s.reading = 1;
  s.stat |= kCdStatReading;
  psx_evring_push(9, 18, uint32_t(delay));
  cdrom_bisect_log();
}

void cdrom_advance_position() {
  int32_t* m = g_cdrom.read_msf;
  if (++m[2] >= 75) {
    m[2] = 0;
    if (++m[1] >= 60) {
      m[1] = 0;
      m[0]++;
    }
  }
}

// ============================================================================
// Reading one sector
// ============================================================================

namespace {

void update_burst() {
  CdDriveState& s = g_cdrom;
  const uint32_t f = psx_frame_counter();
  const uint64_t t = host_time_ms();
  LoadBurst* b = s.burst_count != 0 ? &s.bursts[(s.burst_count - 1) % kCdBurstRingSize] : nullptr;
  if (b == nullptr || b->end_frame + 30 < f) {
    b = &s.bursts[s.burst_count % kCdBurstRingSize];
    *b = LoadBurst{};
    b->start_frame = f;
    b->start_ms = t;
    b->sectors = 1;
    s.burst_count++;
  } else {
    b->sectors++;
  }
  b->end_frame = f;
  b->end_ms = t;
  const WarmCdRoute* r = active_route();
  b->rate = r != nullptr ? r->rate : s.instant_rate;
  b->divisor = s.route_active ? 0 : s.speed_divisor;
}

// Sector buffer of cdrom_read_sector: static, so the guest-escape rule
// (only trivially destructible locals) holds without a 2 KiB stack frame.
uint8_t g_raw[2352];
uint8_t g_data[2048];

}  // namespace

int cdrom_read_sector(int32_t minute, int32_t second, int32_t frame) {
  CdDriveState& s = g_cdrom;
  const int32_t lba = cdrom_msf_to_lba(minute, second, frame);
  uint8_t have_raw = 0;
  if (s.disc != nullptr) {
    if (cdrom_access_read_raw(s.disc, lba, g_raw, sizeof g_raw)) {
      have_raw = 1;
      std::memcpy(g_data, g_raw + 24, 2048);
    } else if (!cdrom_access_read_data(s.disc, lba, g_data, sizeof g_data)) {
      std::memset(g_data, 0, sizeof g_data);
    }
  } else {
    std::memset(g_data, 0, sizeof g_data);
  }
  uint8_t raw_mode = 0, file = 0, channel = 0, submode = 0, coding = 0;
  if (have_raw) {
    raw_mode = g_raw[15];
    if (raw_mode == 2) {
      file = g_raw[16];
      channel = g_raw[17];
      submode = g_raw[18];
      coding = g_raw[19];
    }
  }
  const bool xa_audio = raw_mode == 2 && (submode & 0x44) == 0x44;
  int delivered;
  if (xa_audio && (s.mode & kCdModeXa) != 0 && !s.muted) delivered = cdrom_xa_sector(g_raw, lba);
  else delivered = !(xa_audio && (s.mode & kCdModeXaFilter) != 0);
  if ((submode & 0x84) == 0x84 &&
      ((s.mode & kCdModeXaFilter) == 0 || (file == s.filter_file && channel == s.filter_channel))) {
    s.data_end_pending = 1;
    if ((s.mode & kCdModeAutoPause) != 0) cdrom_stop_reading();
  }
  if (!delivered) {
    std::memcpy(s.last_sector, g_data, 2048);
    std::memset(s.last_sector + 2048, 0, kCdSlotBytes - 2048);
    s.last_size = 2048;
  } else {
    const uint32_t index = (s.write_slot + 1) & (kCdSlotCount - 1);
    CdSlot& slot = s.slots[index];
    if (cdrom_slot_has_unread(slot)) s.ring_dropped++;
    std::memset(slot.data, 0, kCdSlotBytes);
    int32_t size;
    if ((s.mode & kCdModeWholeSector) == 0) {
      std::memcpy(slot.data, g_data, 2048);
      size = 2048;
    } else if (have_raw) {
      std::memcpy(slot.data, g_raw + 12, kCdSlotBytes);
      size = kCdSlotBytes;
    } else {
      const int32_t v = lba + 150 < 0 ? 0 : lba + 150;
      slot.data[0] = cdrom_bcd(uint32_t(v / 4500));
      slot.data[1] = cdrom_bcd(uint32_t((v % 4500) / 75));
      slot.data[2] = cdrom_bcd(uint32_t(v % 75));
      slot.data[3] = 0x02;
      std::memcpy(slot.data + 12, g_data, 2048);
      size = 2060;
    }
    slot.size = size;
    slot.read_pos = 0;
    s.write_slot = index;
    std::memcpy(s.last_sector, slot.data, kCdSlotBytes);
    s.last_size = size;
    update_burst();
    if (s.route_active) s.route_sectors++;
  }
  s.last_lba = lba;
  s.last_frame = psx_frame_counter();
  s.last_mode = s.mode;
  s.last_have_raw = have_raw;
  s.last_raw_mode = raw_mode;
  s.last_file = file;
  s.last_channel = channel;
  s.last_submode = submode;
  s.last_coding = coding;
  cdrom_sector_history_record(lba, delivered ? s.last_size : 2048, s.last_sector, uint8_t(delivered ? 1 : 0));
  cdrom_trace_record('S', 0, uint32_t(lba), 0);
  if (!delivered)
    cdrom_trace_record('s', 0, uint32_t(file) << 24 | uint32_t(channel) << 16 | uint32_t(submode) << 8 | coding, 0);
  return delivered;
}

// ============================================================================
// Read step and held INT1
// ============================================================================

namespace {

bool guest_behind() {
  return g_cdrom.int1_held || (g_cdrom.irq_flag != 0 && !psx_dma_cdrom_channel_armed());
}

}  // namespace

bool cdrom_waiting_for_consumer() { return g_cdrom.route_active && guest_behind(); }

void cdrom_read_step(uint32_t elapsed) {
  CdDriveState& s = g_cdrom;
  if (cdrom_waiting_for_consumer()) {
    s.consumer_waits++;
    s.consumer_wait_cycles += elapsed;
    return;
  }
  // A fast read waits for a slow guest, but never longer than the real
  // drive would have taken for the sector.
  if (!s.xa_active && (s.mode & (kCdModeXaFilter | kCdModeWholeSector | kCdModeXa)) == 0 &&
      s.speed_divisor != 1 && guest_behind() && s.hold_cycles < real_sector()) {
    s.hold_cycles += int32_t(elapsed);
    s.read_hold_events++;
    s.read_hold_cycles += elapsed;
    return;
  }
  s.read_delay -= int32_t(elapsed);
  if (s.read_delay > 0) return;

  const uint64_t now = cdrom_now();
  const uint64_t seq = cdrom_timing_append(s.read_due != 0 ? s.read_due : now, now, cdrom_position_lba());
  if (s.irq_flag != 0) {
    const bool armed = psx_dma_cdrom_channel_armed() != 0;
    const int delivered = cdrom_read_sector(s.read_msf[0], s.read_msf[1], s.read_msf[2]);
    cdrom_advance_position();
    if (delivered && armed) {
      s.read_slot = s.write_slot;  // DMA carries on with the new sector, no interrupt
      cdrom_timing_set_flags(seq, kCdTimingData | kCdTimingDma);
    } else if (delivered) {
      cdrom_timing_set_flags(seq, kCdTimingData | kCdTimingPended);
      if (s.int1_held) {
        s.int1_lost++;
        cdrom_trace_record('P', 0, uint32_t(s.last_lba), 0);
        if (s.int1_held_seq >= 0) cdrom_timing_set_flags(uint64_t(s.int1_held_seq), kCdTimingLost);
      }
      s.int1_held = 1;
      s.int1_held_stat = s.stat;
      s.int1_held_slot = s.write_slot;
      s.int1_held_seq = int64_t(seq);
      s.int1_pended++;
    }
  } else {
    const CdSlot& current = s.slots[s.read_slot & 7];
    if (cdrom_slot_has_unread(current)) cdrom_trace_record('O', 0, uint32_t(current.read_pos), 0);
    const int delivered = cdrom_read_sector(s.read_msf[0], s.read_msf[1], s.read_msf[2]);
    cdrom_advance_position();
    bool posted = false;
    if (s.data_end_pending) {
      s.data_end_pending = 0;
      cdrom_respond_stat();
      cdrom_post_interrupt(4);
      posted = true;
    } else if (delivered) {
      cdrom_respond_stat();
      s.read_slot = s.write_slot;
      cdrom_post_interrupt(1);
      s.dataready_count++;
      posted = true;
    }
    if (posted) {
      cdrom_timing_set_flags(seq, kCdTimingData);
      cdrom_timing_arm(seq, now);
    }
  }
  // The remainder carries over, so the average rate is exact.
  if (!s.reading) return;  // an end-of-file sector under auto-pause stopped the read
  s.hold_cycles = 0;
  const int32_t period = cdrom_read_period(real_sector());
  const int64_t next = int64_t(s.read_delay) + period;
  s.read_delay = next <= 0 || next > 0x7FFFFFFF ? period : int32_t(next);
  s.read_due = now + uint64_t(s.read_delay);
}

void cdrom_release_held_int1() {
  CdDriveState& s = g_cdrom;
  assert(s.int1_held && s.irq_flag == 0 && "a held INT1 is released only over a clear flag");
  s.int1_held = 0;
  cdrom_set_response(&s.int1_held_stat, 1);
  s.read_slot = s.int1_held_slot;
  cdrom_post_interrupt(1);
  if (s.int1_held_seq >= 0) cdrom_timing_arm(uint64_t(s.int1_held_seq), cdrom_now());
  s.int1_held_seq = -1;
  s.dataready_count++;
}

// ============================================================================
// Warm routes
// ============================================================================

void cdrom_route_disarm() {
  CdDriveState& s = g_cdrom;
  s.route_armed = 0;
  s.armed_lba = -1;
  s.route_active = 0;
  s.active_route = -1;
  s.next_entry = 0;
  s.last_route_lba = -1;
}

bool psx_cdrom_add_warm_route(int32_t arm_lba, const uint32_t* entries, int count, int rate) {
  CdDriveState& s = g_cdrom;
  if (s.route_count >= int32_t(kCdWarmRouteMax) || count < 1 || count > int(kCdWarmRouteEntries) ||
      arm_lba < 0 || entries == nullptr)
    return false;
  WarmCdRoute& r = s.routes[s.route_count++];
  r = WarmCdRoute{};
  r.arm_lba = arm_lba;
  std::memcpy(r.entries, entries, sizeof(uint32_t) * size_t(count));
  r.entry_count = count;
  r.rate = clamp_rate(rate);
  s.routes_configured = 1;
  s.routes_enabled = 1;
  cdrom_route_disarm();
  return true;
}

void psx_cdrom_warm_route_enable(int flag) {
  g_cdrom.routes_enabled = flag;
  if (!flag) cdrom_route_disarm();
}

void cdrom_route_tracker(int32_t g) {
  CdDriveState& s = g_cdrom;
  if (!s.routes_configured || !s.routes_enabled) return;
  for (int32_t i = 0; i < s.route_count; i++) {
    if (s.routes[i].arm_lba != g) continue;
    cdrom_route_disarm();
    s.route_armed = 1;
    s.armed_lba = g;
    s.last_route_lba = g;
    return;
  }
  if (s.route_active && g != s.last_route_lba) {
    const WarmCdRoute* r = active_route();
    if (r != nullptr && s.next_entry < r->entry_count && uint32_t(g) == r->entries[s.next_entry]) {
      s.last_route_lba = g;
      s.next_entry++;
    } else {
      cdrom_route_disarm();
      s.route_mismatches++;
    }
    return;
  }
  if (s.route_armed) {
    for (int32_t i = 0; i < s.route_count; i++) {
      const WarmCdRoute& r = s.routes[i];
      if (r.arm_lba != s.armed_lba || r.entries[0] != uint32_t(g)) continue;
      s.route_armed = 0;
      s.armed_lba = -1;
      s.route_active = 1;
      s.active_route = i;
      s.next_entry = 1;
      s.last_route_lba = g;
      s.route_matches++;
      return;
    }
    cdrom_route_disarm();
    s.route_mismatches++;
  }
}

// ============================================================================
// Host queries
// ============================================================================

int psx_cdrom_is_loading() {
  const CdDriveState& s = g_cdrom;
  if (s.xa_active) return 0;
  if (s.reading) return 1;
  if (s.burst_count == 0) return 0;
  return s.bursts[(s.burst_count - 1) % kCdBurstRingSize].end_frame + 30 >= psx_frame_counter() ? 1 : 0;
}
int psx_cdrom_data_reading() { return g_cdrom.reading && !g_cdrom.xa_active ? 1 : 0; }
int psx_cdrom_streaming() {
  return g_cdrom.xa_active || (g_cdrom.reading && (g_cdrom.mode & (kCdModeXaFilter | kCdModeWholeSector | kCdModeXa)))
             ? 1
             : 0;
}
int psx_cdrom_xa_stream_active() { return g_cdrom.xa_active ? 1 : 0; }
uint64_t psx_cdrom_dataready_count() { return g_cdrom.dataready_count; }

// ============================================================================
// End interrupts
// ============================================================================

void cdrom_post_track_end() {
  CdDriveState& s = g_cdrom;
  if (s.track_end_pending && s.irq_flag == 0) {
    s.track_end_pending = 0;
    cdrom_respond_stat();
    cdrom_post_interrupt(4);
  }
  if (s.data_end_pending && s.irq_flag == 0) {
    s.data_end_pending = 0;
    cdrom_respond_stat();
    cdrom_post_interrupt(4);
  }
}
