// CD-ROM command set: the common frame every command runs in, each
// command's first response, the second responses delivered from the
// controller's event, and the resets several commands share (stop reading,
// stop playing, XA reset, CD-audio ring reset).
#include <cstring>
#include <initializer_list>

#include "cdrom/cdrom_internal.h"
#include "cdrom/disc_access.h"
#include "audio/spu.h"
#include "debug/debug_hooks.h"

namespace {

constexpr int32_t kMotorDelay = 30000;
constexpr int32_t kFarSeekDelay = 1806336;
constexpr int32_t kNearSeekDelay = 2048;
constexpr int32_t kInitDelay = 131072;
constexpr int32_t kGetIdDelay = 33868;
constexpr int32_t kReadTocDelay = 30000000;
constexpr int32_t kFarSeekSectors = 16;

inline uint8_t plain(uint8_t bcd) { return uint8_t(bcd - (bcd >> 4) * 6); }

// MSF of a sector count v >= 0 (an LBA plus 150 for absolute times).
void msf_bytes(int32_t v, uint8_t* out) {
  if (v < 0) v = 0;
  out[0] = cdrom_bcd(uint32_t(v / 4500));
  out[1] = cdrom_bcd(uint32_t((v % 4500) / 75));
  out[2] = cdrom_bcd(uint32_t(v % 75));
}

bool no_disc() { return g_cdrom.disc == nullptr || g_cdrom.lid_open; }

void respond(std::initializer_list<uint8_t> bytes) {
  uint8_t b[kCdFifoBytes];
  int32_t n = 0;
  for (uint8_t x : bytes) b[n++] = x;
  cdrom_set_response(b, n);
}

void error(std::initializer_list<uint8_t> bytes) {
  respond(bytes);
  cdrom_post_interrupt(5);
}

void arm_second(uint8_t cmd, int64_t delay) {
  CdDriveState& s = g_cdrom;
  s.pending_cmd = cmd;
  s.pending_active = 1;
  s.pending_phase = 1;
  s.pending_due = cdrom_now() + uint64_t(delay < 0 ? 0 : delay);
}

// The reset that Stop, Pause and Init share before their own stat changes.
void halt_drive() {
  cdrom_stop_reading();
  cdrom_stop_playing();
  g_cdrom.stat &= 0x7F;
  cdrom_xa_reset();
  cdrom_ring_reset();
}

int32_t pause_delay() {
  const CdDriveState& s = g_cdrom;
  int32_t lba;
  if (s.reading) lba = cdrom_position_lba();
  else if ((s.stat & (kCdStatReading | kCdStatPlaying)) != 0) lba = s.last_lba;
  else return 5000;
  if (lba < 0) lba = 0;
  int64_t p = int64_t(lba) * 42596 / 4500 + 1124584;
  if ((s.mode & kCdModeDoubleSpeed) == 0) p *= 2;
  return int32_t(p);
}

void cmd_setloc(const uint8_t* p, int32_t n) {
  CdDriveState& s = g_cdrom;
  if (n < 3) return;
  for (int i = 0; i < 3; i++) s.seek_msf[i] = plain(p[i]);
  const int32_t previous = s.last_lba >= 0 ? s.last_lba : s.setloc_lba;
  s.setloc_lba = cdrom_msf_to_lba(s.seek_msf[0], s.seek_msf[1], s.seek_msf[2]);
  s.setloc_pending = 1;
  const int32_t distance = s.setloc_lba > previous ? s.setloc_lba - previous : previous - s.setloc_lba;
  s.far_seek = distance > kFarSeekSectors ? 1 : 0;
  cdrom_route_tracker(s.setloc_lba);
}

void cmd_play(const uint8_t* p, int32_t n) {
  CdDriveState& s = g_cdrom;
  DiscImage* disc = s.disc;
  int32_t t = 0;
  int32_t start = 0;
  bool explicit_track = false;
  bool audio = false;
  if (n >= 1 && p[0] != 0) {
    t = plain(p[0]);
    start = int32_t(cdrom_access_track_start(disc, t));
    explicit_track = true;
  } else {
    start = s.setloc_lba;
    if (start < 0) {
      start = cdrom_msf_to_lba(s.seek_msf[0], s.seek_msf[1], s.seek_msf[2]);
      if (start < 0) start = 0;
    }
    const int count = cdrom_access_track_count(disc);
    if (count >= 1 && uint32_t(start) >= cdrom_access_track_region_start(disc, 1)) {
      for (int i = 1; i <= count; i++)
        if (cdrom_access_track_region_start(disc, i) <= uint32_t(start)) t = i;
    } else {
      t = -1;  // straight to the plain stop
    }
  }
  if (t >= 0) audio = t <= cdrom_access_track_count(disc) && cdrom_access_track_is_audio(disc, t) != 0;
  if (audio) {
    cdrom_stop_reading();
    cdrom_ring_reset();
    s.track_end_pending = 0;
    s.play_active = 1;
    s.play_track = t;
    s.play_lba = start;
    s.play_delay = kCdSectorCycles1x;
  } else if (explicit_track) {
    error({uint8_t(s.stat | kCdStatError), 0x10});
    return;
  } else {
    cdrom_stop_reading();
    s.track_end_pending = 0;
  }
  s.stat = uint8_t((s.stat & 0x1D) | 0x82);
  cdrom_respond_stat();
  cdrom_post_interrupt(3);
}

void cmd_getlocp() {
  const CdDriveState& s = g_cdrom;
  int32_t v, track, base;
  if (s.play_active) {
    v = s.play_lba;
    track = s.play_track;
    base = int32_t(cdrom_access_track_start(s.disc, track));
  } else {
    v = cdrom_position_lba();
    track = 1;
    base = 0;
  }
  uint8_t b[8] = {cdrom_bcd(uint32_t(track)), 0x01};
  msf_bytes(v - base, b + 2);
  msf_bytes(v + 150, b + 5);
  cdrom_set_response(b, 8);
  cdrom_post_interrupt(3);
}

void cmd_seek(uint8_t cmd) {
  CdDriveState& s = g_cdrom;
  if (no_disc()) return error({uint8_t(s.stat | 0x05)});
  cdrom_stop_reading();
  cdrom_xa_reset();
  cdrom_ring_reset();
  cdrom_stop_playing();
  for (int i = 0; i < 3; i++) s.read_msf[i] = s.seek_msf[i];
  s.stat = uint8_t((s.stat & 0x3F) | kCdStatSeeking);
  cdrom_respond_stat();
  cdrom_post_interrupt(3);
  const int32_t d = cdrom_divided_delay(s.far_seek ? kFarSeekDelay : kNearSeekDelay);
  cdrom_timing_count_delay(kCdDelaySeek, d);
  arm_second(cmd, d);
}

void cmd_read(uint8_t cmd) {
  CdDriveState& s = g_cdrom;
  if (no_disc()) return error({uint8_t(s.stat | kCdStatError)});
  if (!s.reading || (s.setloc_pending && cdrom_position_lba() != s.setloc_lba)) cdrom_start_read(cmd);
  else s.setloc_pending = 0;
  cdrom_respond_stat();
  cdrom_post_interrupt(3);
}

void run(uint8_t cmd, const uint8_t* p, int32_t n) {
  CdDriveState& s = g_cdrom;
  switch (cmd) {
    case 0x01:  // Getstat
      if (!no_disc()) s.stat |= kCdStatMotor;
      else s.stat |= kCdStatShellOpen;
      cdrom_respond_stat();
      cdrom_post_interrupt(3);
      if (!s.lid_open && s.shell_hold) {
        s.shell_hold = 0;
        s.stat &= uint8_t(~kCdStatShellOpen);
      }
      return;
    case 0x02:  // Setloc
      cmd_setloc(p, n);
      break;
    case 0x03:  // Play
      if (no_disc()) return error({uint8_t(s.stat | kCdStatError)});
      return cmd_play(p, n);
    case 0x06:  // ReadN
    case 0x1B:  // ReadS
      return cmd_read(cmd);
    case 0x07: {  // MotorOn
      if ((s.stat & kCdStatMotor) != 0) return error({uint8_t(s.stat | kCdStatError), 0x20});
      const int32_t d = cdrom_divided_delay(kMotorDelay);
      cdrom_timing_count_delay(kCdDelayMotor, d);
      arm_second(cmd, d);
      break;
    }
    case 0x08: {  // Stop
      halt_drive();
      s.stat &= 0x1F;
      const int32_t d = cdrom_divided_delay(kMotorDelay);
      cdrom_timing_count_delay(kCdDelayStop, d);
      arm_second(cmd, d);
      break;
    }
    case 0x09: {  // Pause
      const int32_t d = pause_delay();
      halt_drive();
      s.stat &= 0x5F;
      cdrom_timing_count_delay(kCdDelayPause, d);
      arm_second(cmd, d);
      break;
    }
    case 0x0A:  // Init
      halt_drive();
      s.stat = no_disc() ? kCdStatShellOpen : kCdStatMotor;
      arm_second(cmd, kInitDelay);
      break;
    case 0x0B:  // Mute
      s.muted = 1;
      break;
    case 0x0C:  // Demute
      s.muted = 0;
      break;
    case 0x0D:  // Setfilter
      if (n >= 2) {
        s.filter_file = p[0];
        s.filter_channel = p[1];
        cdrom_xa_reset();
      }
      break;
    case 0x0E:  // Setmode
      if (n >= 1) {
        s.mode = p[0];
        if ((p[0] & kCdModeXa) == 0) {
          cdrom_xa_reset();
          cdrom_ring_reset();
        }
      }
      break;
    case 0x0F:  // Getparam
      respond({s.stat, s.mode, 0x00, s.filter_file, s.filter_channel});
      cdrom_post_interrupt(3);
      return;
    case 0x10: {  // GetlocL
      const int32_t v = s.last_lba >= 0 ? s.last_lba : cdrom_position_lba();
      uint8_t b[8];
      msf_bytes(v + 150, b);
      b[3] = s.last_raw_mode != 0 ? s.last_raw_mode : 0x02;
      b[4] = s.last_file;
      b[5] = s.last_channel;
      b[6] = s.last_submode;
      b[7] = s.last_coding;
      cdrom_set_response(b, 8);
      cdrom_post_interrupt(3);
      return;
    }
    case 0x11:  // GetlocP
      return cmd_getlocp();
    case 0x13: {  // GetTN
      int count = s.disc != nullptr ? cdrom_access_track_count(s.disc) : 1;
      if (count < 1) count = 1;
      respond({s.stat, 0x01, cdrom_bcd(uint32_t(count))});
      cdrom_post_interrupt(3);
      return;
    }
    case 0x14: {  // GetTD
      if (no_disc()) return error({uint8_t(s.stat | kCdStatError), 0x80});
      int32_t v;
      const int track = n >= 1 ? plain(p[0]) : 0;
      if (n < 1 || p[0] == 0xAA || track == 0) v = int32_t(cdrom_access_leadout(s.disc));
      else v = int32_t(cdrom_access_track_start(s.disc, track));
      uint8_t msf[3];
      msf_bytes(v + 150, msf);
      respond({s.stat, msf[0], msf[1]});
      cdrom_post_interrupt(3);
      return;
    }
    case 0x15:  // SeekL
    case 0x16:  // SeekP
      return cmd_seek(cmd);
    case 0x19:  // Test
      if (n >= 1 && p[0] == 0x20) {
        respond({0x94, 0x09, 0x19, 0xC0});
        cdrom_post_interrupt(3);
        return;
      }
      break;
    case 0x1A:  // GetID
      arm_second(cmd, kGetIdDelay);
      break;
    case 0x1E:  // ReadTOC
      arm_second(cmd, kReadTocDelay);
      break;
    default:
      return error({uint8_t(s.stat | kCdStatError)});
  }
  cdrom_respond_stat();
  cdrom_post_interrupt(3);
}

}  // namespace

// Common frame: trace, cancel an armed second response, run the command
// with its parameters set aside, then empty the parameter FIFO and record.
void cdrom_execute_command(uint8_t cmd) {
  CdDriveState& s = g_cdrom;
  cdrom_trace_record('C', 0, cmd, 0);
  psx_evring_push(9, 17, cmd);
  if (s.pending_active) {
    cdrom_trace_record('X', 0, s.pending_cmd, 0);
    s.pending_active = 0;
    s.pending_phase = 0;
    s.pending_due = 0;
  }
  uint8_t params[kCdFifoBytes];
  const int32_t count = s.param_count < int32_t(kCdFifoBytes) ? s.param_count : int32_t(kCdFifoBytes);
  std::memcpy(params, s.param_fifo, kCdFifoBytes);
  s.response_read = s.response_count = 0;
  run(cmd, params, count);
  s.param_count = 0;
  if (s.irq_flag != 0 && (s.irq_flag & s.irq_enable & 7) == 0) cdrom_trace_record('f', 0, s.irq_flag, 0);
  cdrom_raise_irq();
  cdrom_command_history_record('C', cmd, params, count);
  cdrom_rb_trace("ISSUE", cmd, params, count);
}

void cdrom_second_response() {
  CdDriveState& s = g_cdrom;
  if (!s.pending_active || cdrom_now() < s.pending_due || s.irq_flag != 0) return;
  s.pending_active = 0;
  s.pending_phase = 0;
  s.pending_due = 0;
  s.response_read = s.response_count = 0;
  const uint8_t cmd = s.pending_cmd;
  switch (cmd) {
    case 0x07:
      s.stat |= kCdStatMotor;
      cdrom_respond_stat();
      cdrom_post_interrupt(2);
      break;
    case 0x08:
      s.stat &= 0x1D;
      cdrom_respond_stat();
      cdrom_post_interrupt(2);
      break;
    case 0x09:
      s.stat &= 0xDF;
      cdrom_respond_stat();
      cdrom_post_interrupt(2);
      break;
    case 0x0A:
    case 0x1E:
      cdrom_respond_stat();
      cdrom_post_interrupt(2);
      break;
    case 0x15:
    case 0x16:
      s.stat = uint8_t((s.stat & 0x9F) | kCdStatReading);
      s.far_seek = 0;
      s.setloc_pending = 0;
      cdrom_respond_stat();
      cdrom_post_interrupt(2);
      break;
    case 0x1A:
      if (no_disc()) {
        error({uint8_t(s.stat | kCdStatIdError), 0x80});
      } else {
        respond({s.stat, 0x00, 0x20, 0x00, uint8_t(s.region[0]), uint8_t(s.region[1]), uint8_t(s.region[2]),
                 uint8_t(s.region[3])});
        cdrom_post_interrupt(2);
      }
      break;
    case 0x06:
    case 0x1B:
      // Only a restored state can hold a read's second response.
      if (s.reading) {
        const int delivered = cdrom_read_sector(s.read_msf[0], s.read_msf[1], s.read_msf[2]);
        cdrom_advance_position();
        if (delivered) {
          cdrom_respond_stat();
          s.read_slot = s.write_slot;
          cdrom_post_interrupt(1);
        }
      }
      break;
    default:
      return;
  }
  if (s.irq_flag != 0 && (s.irq_flag & s.irq_enable & 7) == 0) cdrom_trace_record('f', 0, s.irq_flag, 0);
  cdrom_raise_irq();
  cdrom_rb_trace("DONE", cmd, nullptr, 0);
}

// ============================================================================
// Shared resets
// ============================================================================

void cdrom_stop_reading() {
  CdDriveState& s = g_cdrom;
  s.reading = 0;
  s.read_cmd = 0;
  s.read_delay = 0;
  s.read_due = 0;
  cdrom_clear_held_int1();
}

void cdrom_stop_playing() {
  CdDriveState& s = g_cdrom;
  s.play_active = 0;
  s.play_track = 0;
  s.play_delay = 0;
  s.track_end_pending = 0;
}

void cdrom_xa_reset() {
  CdDriveState& s = g_cdrom;
  std::memset(s.xa_hist, 0, sizeof s.xa_hist);
  std::memset(s.xa_key, 0xFF, sizeof s.xa_key);
  s.xa_active = 0;
}

void cdrom_ring_reset() { psx_spu_cd_ring_reset(); }

int32_t cdrom_divided_delay(int32_t x) {
  const CdDriveState& s = g_cdrom;
  if (s.xa_active) return x;
  int32_t d = s.speed_divisor == 0 ? kCdFrameCycles / (s.instant_rate > 0 ? s.instant_rate : 1)
                                   : x / (s.speed_divisor > 0 ? s.speed_divisor : 1);
  return d < kCdPeriodFloor ? kCdPeriodFloor : d;
}
