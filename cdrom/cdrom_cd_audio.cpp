// The drive's sound: XA-ADPCM sectors met while reading are decoded,
// resampled to 44,100 Hz and handed to the SPU's CD-audio input; Play
// streams raw audio sectors at 75 a second to the same input, with the
// guest's position reports.  Both pass through the CD volume matrix.
#include <climits>
#include <cstring>

#include "audio/audio_events.h"
#include "audio/spu.h"
#include "cdrom/cdrom_internal.h"
#include "cdrom/disc_access.h"

namespace {

constexpr int32_t kOutRate = 44100;
constexpr int32_t kXaMaxDecoded = 4032;  // 18 groups x 224 mono samples
constexpr int32_t kXaMaxOut = 9408;      // 4032 frames at 18,900 Hz, resampled
constexpr int32_t kCddaFrames = 588;
constexpr int32_t kSilenceRun = 64;

constexpr int32_t kFilterK0[4] = {0, 60, 115, 98};
constexpr int32_t kFilterK1[4] = {0, 0, -52, -55};

// Static rather than locals: guest escapes may cross these frames, and the
// buffers are far larger than a frame should be.
int16_t g_decoded[kXaMaxDecoded][2];
int16_t g_out[kXaMaxOut][2];
uint8_t g_audio_raw[2352];

inline int16_t clamp16(int32_t v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// One 28-sample sound unit: nibbles at bytes[4k] (k = 0..27), high or low
// half; the history pair (current, previous) carries across units.
void decode_unit(const uint8_t* bytes, bool high, uint8_t param, int32_t* hist, int16_t (*frames)[2], int ch,
                 int32_t stride) {
  const int32_t shift = 12 - (param & 0x0F) > 0 ? 12 - (param & 0x0F) : 0;
  const int32_t k0 = kFilterK0[(param >> 4) & 3], k1 = kFilterK1[(param >> 4) & 3];
  int32_t s1 = hist[0], s2 = hist[1];
  for (int32_t k = 0; k < 28; k++) {
    const uint8_t b = bytes[4 * k];
    const int32_t n = int32_t(int8_t(uint8_t((high ? b >> 4 : b) << 4))) >> 4;
    const int32_t s = clamp16(n * (1 << shift) + ((s1 * k0 + s2 * k1 + 32) >> 6));
    s2 = s1;
    s1 = s;
    frames[k * stride][ch] = int16_t(s);
  }
  hist[0] = s1;
  hist[1] = s2;
}

// Records an audio event for every run of at least 64 silent frames.
void record_silence(const int16_t (*frames)[2], int32_t count, int32_t lba, uint32_t tag) {
  int32_t run = 0;
  for (int32_t i = 0; i <= count; i++) {
    if (i < count && frames[i][0] == 0 && frames[i][1] == 0) {
      run++;
      continue;
    }
    if (run >= kSilenceRun) {
      const uint32_t first = uint32_t(i - run);
      const uint32_t len = uint32_t(run < 0x3FFF ? run : 0x3FFF);
      psx_audio_event_record(kAudioEvXaZero, uint32_t(lba), (len | (first & 0x3FFF) << 14) + tag);
    }
    run = 0;
  }
}

// The guest's CD volume matrix; skipped at unity.
void apply_volume(int16_t (*frames)[2], int32_t count) {
  const uint8_t* v = g_cdrom.volume_applied;
  const int32_t ll = v[0], lr = v[1], rl = v[2], rr = v[3];
  if (ll == 0x80 && rr == 0x80 && lr == 0 && rl == 0) return;
  for (int32_t i = 0; i < count; i++) {
    const int32_t l = frames[i][0], r = frames[i][1];
    frames[i][0] = clamp16(((l * ll) >> 7) + ((r * rl) >> 7));
    frames[i][1] = clamp16(((l * lr) >> 7) + ((r * rr) >> 7));
  }
}

uint32_t key_value(uint8_t file, uint8_t channel, uint8_t coding) {
  return uint32_t(coding) | uint32_t(channel) << 8 | uint32_t(file) << 16;
}

}  // namespace

// ============================================================================
// XA-ADPCM
// ============================================================================

int cdrom_xa_sector(const uint8_t* raw, int32_t lba) {
  CdDriveState& s = g_cdrom;
  const uint8_t file = raw[16], channel = raw[17], coding = raw[19];
  if ((s.mode & kCdModeXaFilter) != 0 && (file != s.filter_file || channel != s.filter_channel)) {
    cdrom_trace_record('a', 0, key_value(file, channel, coding), 0);
    return 0;
  }
  const int32_t rate = (coding & 0x0C) == 0 ? 37800 : (coding & 0x0C) == 4 ? 18900 : 0;
  if ((coding & 0x30) != 0 || rate == 0) {
    cdrom_trace_record('X', 0, key_value(file, channel, coding), 0);
    return (s.mode & kCdModeXaFilter) == 0 ? 1 : 0;
  }
  if (!s.xa_active || s.xa_key[0] != file || s.xa_key[1] != channel || s.xa_key[2] != coding) {
    std::memset(s.xa_hist, 0, sizeof s.xa_hist);
    s.xa_key[0] = file;
    s.xa_key[1] = channel;
    s.xa_key[2] = coding;
    s.xa_active = 1;
  }

  const bool stereo = (coding & 1) != 0;
  int32_t decoded = 0;
  for (int32_t g = 0; g < 18; g++) {
    const uint8_t* group = raw + 24 + 128 * g;
    for (int32_t j = 0; j < 4; j++) {
      if (stereo) {
        decode_unit(group + 16 + j, false, group[4 + 2 * j], &s.xa_hist[0], &g_decoded[decoded], 0, 1);
        decode_unit(group + 16 + j, true, group[5 + 2 * j], &s.xa_hist[2], &g_decoded[decoded], 1, 1);
        decoded += 28;
      } else {
        decode_unit(group + 16 + j, false, group[4 + 2 * j], &s.xa_hist[0], &g_decoded[decoded], 0, 1);
        decode_unit(group + 16 + j, true, group[5 + 2 * j], &s.xa_hist[0], &g_decoded[decoded + 28], 0, 1);
        decoded += 56;
      }
    }
  }
  if (!stereo) {
    for (int32_t i = 0; i < decoded; i++) g_decoded[i][1] = g_decoded[i][0];
    s.xa_hist[2] = s.xa_hist[0];
    s.xa_hist[3] = s.xa_hist[1];
  }
  record_silence(g_decoded, decoded, lba, 0);

  // Linear interpolation at 44,100 Hz; the phase counts in input-rate units.
  int32_t out = 0;
  for (int32_t p = 0, i = 0; i < decoded && out < kXaMaxOut; out++) {
    const int32_t n = i + 1 < decoded ? i + 1 : i;
    for (int ch = 0; ch < 2; ch++) {
      const int32_t a = g_decoded[i][ch], b = g_decoded[n][ch];
      g_out[out][ch] = int16_t(a + int64_t(b - a) * p / kOutRate);  // the product passes 32 bits
    }
    p += rate;
    while (p >= kOutRate) {
      p -= kOutRate;
      i++;
    }
  }
  apply_volume(g_out, out);
  record_silence(g_out, out, lba, 0x10000000u);
  psx_spu_cd_audio_push(&g_out[0][0], out);
  cdrom_trace_record('A', 0,
                     uint32_t((out / 32) & 0xFF) | uint32_t(coding) << 8 | uint32_t(channel) << 16 |
                         uint32_t(file) << 24,
                     0);
  return 0;
}

// ============================================================================
// CD-DA
// ============================================================================

namespace {

// The position report of the sector at play_lba: absolute and relative
// times alternate with the tens digit of the frame number.
void report_position(const int16_t (*frames)[2]) {
  CdDriveState& s = g_cdrom;
  const int64_t v = s.play_lba < -149 ? 0 : int64_t(s.play_lba) + 150;
  if ((v % 75) % 10 != 0) return;
  int32_t peak = 0;
  for (int32_t i = 0; i < kCddaFrames; i++) {
    const int32_t a = frames[i][0] < 0 ? -int32_t(frames[i][0]) : frames[i][0];
    if (a > peak) peak = a;
  }
  if (peak > 0x7FFF) peak = 0x7FFF;
  const int64_t t = (v % 75) / 10;
  const int32_t ts = int32_t(cdrom_access_track_start(s.disc, s.play_track));
  uint8_t r[8];
  r[0] = s.stat;
  r[1] = cdrom_bcd(uint32_t(s.play_track));
  r[2] = s.play_lba >= ts ? 1 : 0;
  if ((t & 1) != 0) {
    const uint32_t w = uint32_t(s.play_lba >= ts ? s.play_lba - ts : ts - s.play_lba);
    r[3] = cdrom_bcd(w / 4500);
    r[4] = uint8_t(cdrom_bcd(w / 75 % 60) + 0x80);
    r[5] = cdrom_bcd(w % 75);
  } else {
    r[3] = cdrom_bcd(uint32_t(v) / 4500);
    r[4] = cdrom_bcd(uint32_t(v) / 75 % 60);
    r[5] = cdrom_bcd(uint32_t(v) % 75);
  }
  r[6] = uint8_t(peak & 0xFF);
  r[7] = uint8_t(peak >> 8);
  cdrom_set_response(r, 8);
  cdrom_post_interrupt(1);
}

// Whether play_lba still lies inside play_track.
bool track_goes_on() {
  const CdDriveState& s = g_cdrom;
  if (s.disc == nullptr) return false;
  const int count = cdrom_access_track_count(s.disc);
  const uint32_t end = s.play_track > 0 && s.play_track < count
                           ? cdrom_access_track_region_start(s.disc, s.play_track + 1)
                           : cdrom_access_leadout(s.disc);
  return end != 0 && s.play_lba < int32_t(end);
}

void play_one_sector() {
  CdDriveState& s = g_cdrom;
  if (s.disc == nullptr || !cdrom_access_read_audio(s.disc, s.play_lba, g_audio_raw, sizeof g_audio_raw))
    std::memset(g_audio_raw, 0, sizeof g_audio_raw);
  int16_t(*frames)[2] = g_out;
  std::memcpy(frames, g_audio_raw, sizeof g_audio_raw);  // little-endian host: left, right
  if ((s.mode & kCdModeReport) != 0 && s.irq_flag == 0) report_position(frames);
  if (s.muted) std::memset(frames, 0, sizeof g_audio_raw);
  apply_volume(frames, kCddaFrames);
  psx_spu_cd_audio_push(&frames[0][0], kCddaFrames);
  s.play_sectors++;
  cdrom_trace_record('d', 0, uint32_t(s.play_lba), uint8_t(s.play_track));
  s.play_delay += kCdSectorCycles1x;
  s.play_lba++;
  if (track_goes_on()) return;
  const int count = s.disc != nullptr ? cdrom_access_track_count(s.disc) : 0;
  if ((s.mode & kCdModeAutoPause) != 0 || s.play_track >= count ||
      !cdrom_access_track_is_audio(s.disc, s.play_track + 1)) {
    s.play_active = 0;
    s.play_track = 0;
    s.play_delay = 0;
    s.stat &= 0x7F;
    s.track_end_pending = 1;
    cdrom_post_track_end();
  } else {
    s.play_track++;
  }
}

}  // namespace

void cdrom_cdda_step(uint32_t elapsed) {
  CdDriveState& s = g_cdrom;
  const int64_t old = s.play_delay;
  const int64_t left = old - int64_t(elapsed);
  s.play_delay = int32_t(left < INT32_MIN ? INT32_MIN : left);
  if (old > int64_t(elapsed)) return;
  for (int n = 0; n < 16 && s.play_active && s.play_delay <= 0; n++) play_one_sector();
  if (s.play_active && s.play_delay <= 0) s.play_delay = kCdSectorCycles1x;
}
