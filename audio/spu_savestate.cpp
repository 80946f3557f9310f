// The SPU's save-state chunks: 9 (registers, voices, mixer state, optionally
// the extended voice bank, pending cycles), 21 (the queued CD audio) and the
// digest over chunk 9.  Chunk 10 is SPU RAM, copied by the snapshot code
// through psx_spu_ram.  A load checks the whole payload before it changes
// anything, so a refused load leaves the SPU as it was.
//
// Voice record, 114 bytes:
//   0   u32       active           56  ...
//   4   u32       cur_addr         76  3 x s16 prev
//   8   u32       repeat_addr      82  i32 sample_idx
//   12  u32       source           86  u32 phase
//   16  u32       pending_source   90  s16 hist1, s16 hist2
//   20  28 x s16  block            94  u8 flags
//   95  u16 env, 97 i32 env_counter, 101 u8 env_phase,
//   102 s16 left sweep level, 104 i32 its counter, 108 s16 right level, 110 i32 its counter
// Mixer block, 64 bytes: u32 transfer_addr, key_on_count, endx, kon, koff; u8
// irq_flag; u16 noise_lfsr; i32 noise_timer; u32 reverb_cur; u8
// reverb_toggle; i32 reverb_in_l, reverb_in_r, reverb_out_l, reverb_out_r;
// u32 capture_pos; s16 main-left level, i32 its counter; s16 main-right
// level, i32 its counter.
#include <cstring>

#include "audio/spu.h"
#include "audio/spu_internal.h"
#include "cdrom/sha256.h"
#include "core/scheduler.h"
#include "devices/root_counters.h"

namespace {

constexpr uint32_t kVoiceRecordBytes = 114;
constexpr uint32_t kMixerBytes = 64;
constexpr uint32_t kStandardNoPending = 3312;
constexpr uint32_t kExtendedNoPending = 6456;

// Writes little-endian fields; with a null buffer it only counts.
struct Writer {
  uint8_t* p;
  uint32_t n;
  void bytes(const void* v, uint32_t k) {
    if (p != nullptr) std::memcpy(p + n, v, k);
    n += k;
  }
  void u8(uint8_t v) { bytes(&v, 1); }
  void u16(uint16_t v) {
    uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    bytes(b, 2);
  }
  void u32(uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    bytes(b, 4);
  }
};

// Reads little-endian fields; running past the end clears ok and reads 0.
struct Reader {
  const uint8_t* p;
  uint32_t size;
  uint32_t pos;
  bool ok;
  uint32_t take(uint32_t k) {
    if (!ok || size - pos < k) {
      ok = false;
      return 0;
    }
    uint32_t v = 0;
    for (uint32_t i = 0; i < k; i++) v |= uint32_t(p[pos + i]) << (8 * i);
    pos += k;
    return v;
  }
  uint8_t u8() { return uint8_t(take(1)); }
  uint16_t u16() { return uint16_t(take(2)); }
  uint32_t u32() { return take(4); }
};

// Everything chunk 9 holds, staged so that a refused load changes nothing.
struct Chunk9 {
  uint16_t regs[256];
  SpuVoice voices[kSpuAllVoices];
  SpuVolumeSweep voice_sweep[kSpuAllVoices][2];
  uint16_t ext_regs[kSpuVoices][8];
  uint8_t ext_flags[kSpuVoices];
  uint32_t transfer_addr, key_on_count, endx, kon, koff;
  uint8_t irq_flag;
  uint16_t noise_lfsr;
  int32_t noise_timer;
  uint32_t reverb_cur;
  uint8_t reverb_toggle;
  int32_t reverb_in_l, reverb_in_r, reverb_out_l, reverb_out_r;
  uint32_t capture_pos;
  SpuVolumeSweep main_sweep[2];
};

void put_voice(Writer& w, const SpuVoice& v, const SpuVolumeSweep sweep[2]) {
  w.u32(v.active);
  w.u32(v.cur_addr);
  w.u32(v.repeat_addr);
  w.u32(v.source);
  w.u32(v.pending_source);
  for (int16_t s : v.block) w.u16(uint16_t(s));
  for (int16_t s : v.prev) w.u16(uint16_t(s));
  w.u32(uint32_t(v.sample_idx));
  w.u32(v.phase);
  w.u16(uint16_t(v.hist1));
  w.u16(uint16_t(v.hist2));
  w.u8(v.flags);
  w.u16(v.env);
  w.u32(uint32_t(v.env_counter));
  w.u8(v.env_phase);
  for (int side = 0; side < 2; side++) {
    w.u16(uint16_t(sweep[side].level));
    w.u32(uint32_t(sweep[side].counter));
  }
}

// False for a record the synthesis could not run from: a source above 31, a
// sample index outside the 28-sample block, an envelope phase above release
// or an address outside SPU RAM.
bool get_voice(Reader& r, SpuVoice& v, SpuVolumeSweep sweep[2]) {
  v.active = r.u32();
  v.cur_addr = r.u32();
  v.repeat_addr = r.u32();
  v.source = r.u32();
  v.pending_source = r.u32();
  for (int16_t& s : v.block) s = int16_t(r.u16());
  for (int16_t& s : v.prev) s = int16_t(r.u16());
  v.sample_idx = int32_t(r.u32());
  v.phase = r.u32();
  v.hist1 = int16_t(r.u16());
  v.hist2 = int16_t(r.u16());
  v.flags = r.u8();
  v.env = r.u16();
  v.env_counter = int32_t(r.u32());
  v.env_phase = r.u8();
  for (int side = 0; side < 2; side++) {
    sweep[side].level = int16_t(r.u16());
    sweep[side].counter = int32_t(r.u32());
  }
  return r.ok && v.source <= kSpuSlots && v.pending_source <= kSpuSlots && v.sample_idx >= 0 &&
         v.sample_idx <= 28 && v.env_phase <= kEnvRelease && v.cur_addr <= kSpuRamMask &&
         v.repeat_addr <= kSpuRamMask;
}

void write_state(Writer& w, uint32_t pending) {
  for (uint16_t reg : g_spu.regs) w.u16(reg);
  for (uint32_t v = 0; v < kSpuVoices; v++) put_voice(w, g_spu.voices[v], g_spu.voice_sweep[v]);
  w.u32(g_spu.transfer_addr);
  w.u32(g_spu.key_on_count);
  w.u32(g_spu.endx);
  w.u32(g_spu.kon);
  w.u32(g_spu.koff);
  w.u8(g_spu.irq_flag);
  w.u16(g_spu.noise_lfsr);
  w.u32(uint32_t(g_spu.noise_timer));
  w.u32(g_spu.reverb_cur);
  w.u8(g_spu.reverb_toggle);
  w.u32(uint32_t(g_spu.reverb_in_l));
  w.u32(uint32_t(g_spu.reverb_in_r));
  w.u32(uint32_t(g_spu.reverb_out_l));
  w.u32(uint32_t(g_spu.reverb_out_r));
  w.u32(g_spu.capture_pos);
  for (const SpuVolumeSweep& sw : g_spu.main_sweep) {
    w.u16(uint16_t(sw.level));
    w.u32(uint32_t(sw.counter));
  }
  if (g_spu.extended != 0) {
    for (uint32_t n = 0; n < kSpuVoices; n++) {
      for (uint16_t reg : g_spu.ext_regs[n]) w.u16(reg);
      w.u8(g_spu.ext_flags[n]);
      put_voice(w, g_spu.voices[kSpuVoices + n], g_spu.voice_sweep[kSpuVoices + n]);
    }
  }
  w.u32(pending);
}

bool read_state(Reader& r, bool extended, Chunk9& c) {
  for (uint16_t& reg : c.regs) reg = r.u16();
  for (uint32_t v = 0; v < kSpuVoices; v++)
    if (!get_voice(r, c.voices[v], c.voice_sweep[v])) return false;
  c.transfer_addr = r.u32();
  c.key_on_count = r.u32();
  c.endx = r.u32();
  c.kon = r.u32();
  c.koff = r.u32();
  c.irq_flag = r.u8();
  c.noise_lfsr = r.u16();
  c.noise_timer = int32_t(r.u32());
  c.reverb_cur = r.u32();
  c.reverb_toggle = r.u8();
  c.reverb_in_l = int32_t(r.u32());
  c.reverb_in_r = int32_t(r.u32());
  c.reverb_out_l = int32_t(r.u32());
  c.reverb_out_r = int32_t(r.u32());
  c.capture_pos = r.u32();
  for (SpuVolumeSweep& sw : c.main_sweep) {
    sw.level = int16_t(r.u16());
    sw.counter = int32_t(r.u32());
  }
  // A wild transfer address would defeat the FIFO's end-of-RAM test.
  if (!r.ok || c.transfer_addr > kSpuRamMask || c.capture_pos > 0x3FF) return false;
  if (extended) {
    for (uint32_t n = 0; n < kSpuVoices; n++) {
      for (uint16_t& reg : c.ext_regs[n]) reg = r.u16();
      c.ext_flags[n] = r.u8();
      if (c.ext_flags[n] > 3 || !get_voice(r, c.voices[kSpuVoices + n], c.voice_sweep[kSpuVoices + n]))
        return false;
    }
  }
  return r.ok;
}

void apply_state(const Chunk9& c, bool extended) {
  std::memcpy(g_spu.regs, c.regs, sizeof c.regs);
  // The standard layout leaves c's extended part zero: the bank is cleared.
  std::memcpy(g_spu.voices, c.voices, sizeof c.voices);
  std::memcpy(g_spu.voice_sweep, c.voice_sweep, sizeof c.voice_sweep);
  std::memcpy(g_spu.ext_regs, c.ext_regs, sizeof c.ext_regs);
  std::memcpy(g_spu.ext_flags, c.ext_flags, sizeof c.ext_flags);
  g_spu.extended = extended ? 1 : 0;
  g_spu.transfer_addr = c.transfer_addr;
  g_spu.key_on_count = c.key_on_count;
  g_spu.endx = c.endx;
  g_spu.kon = c.kon;
  g_spu.koff = c.koff;
  g_spu.irq_flag = c.irq_flag;
  g_spu.noise_lfsr = c.noise_lfsr;
  g_spu.noise_timer = c.noise_timer;
  g_spu.reverb_cur = c.reverb_cur;
  g_spu.reverb_toggle = c.reverb_toggle;
  g_spu.reverb_in_l = c.reverb_in_l;
  g_spu.reverb_in_r = c.reverb_in_r;
  g_spu.reverb_out_l = c.reverb_out_l;
  g_spu.reverb_out_r = c.reverb_out_r;
  g_spu.capture_pos = c.capture_pos;
  g_spu.main_sweep[0] = c.main_sweep[0];
  g_spu.main_sweep[1] = c.main_sweep[1];
}

uint8_t g_digest_buffer[kSpuStateExtendedBytes];

}  // namespace

uint32_t psx_spu_state_size() {
  Writer w{nullptr, 0};
  write_state(w, 0);
  return w.n;
}

int psx_spu_state_size_valid(uint32_t size) {
  return size == kStandardNoPending || size == kSpuStateStandardBytes || size == kExtendedNoPending ||
         size == kSpuStateExtendedBytes;
}

uint32_t psx_spu_save_state(uint8_t* buffer) {
  spu_catch_up();
  uint64_t now = psx_sched_now();
  uint32_t pending = now > g_spu.base_cycle ? uint32_t(now - g_spu.base_cycle) : 0;
  Writer w{buffer, 0};
  write_state(w, pending);
  return pending;
}

int psx_spu_load_state(const uint8_t* data, uint32_t size) {
  if (data == nullptr || !psx_spu_state_size_valid(size)) return 0;
  bool extended = size == kExtendedNoPending || size == kSpuStateExtendedBytes;
  Chunk9 c{};
  Reader r{data, size, 0, true};
  if (!read_state(r, extended, c)) return 0;
  uint32_t pending = 0;
  if (size == kSpuStateStandardBytes || size == kSpuStateExtendedBytes) pending = r.u32() % kSpuSampleCycles;
  if (!r.ok) return 0;
  apply_state(c, extended);
  uint64_t now = psx_sched_now();
  g_spu.base_cycle = now >= pending ? now - pending : now;
  g_spu.started = 1;
  spu_output_ring_clear();
  return 1;
}

// ---- Chunk 21: the CD-audio ring ----

uint32_t psx_spu_cd_ring_size() { return 4 + 4 * g_spu.cd.count; }

void psx_spu_cd_ring_save(uint8_t* buffer) {
  const CdAudioRing& cd = g_spu.cd;
  Writer w{buffer, 0};
  w.u32(cd.count);
  for (uint32_t i = 0, k = cd.read; i < cd.count; i++, k = k + 1 == kSpuCdRingFrames ? 0 : k + 1) {
    w.u16(uint16_t(cd.frames[k][0]));
    w.u16(uint16_t(cd.frames[k][1]));
  }
}

int psx_spu_cd_ring_load(const uint8_t* data, uint32_t size) {
  if (data == nullptr || size < 4) return 0;
  Reader r{data, size, 0, true};
  uint32_t count = r.u32();
  if (count > kSpuCdRingFrames || size != 4 + 4 * count) return 0;
  CdAudioRing& cd = g_spu.cd;
  for (uint32_t i = 0; i < count; i++) {
    cd.frames[i][0] = int16_t(r.u16());
    cd.frames[i][1] = int16_t(r.u16());
  }
  cd.read = 0;
  cd.count = count;
  cd.write = count == kSpuCdRingFrames ? 0 : count;
  return 1;
}

// ---- Digest ----

void psx_spu_state_digest(uint32_t out[3]) {
  if (out == nullptr) return;
  psx_spu_save_state(g_digest_buffer);
  uint32_t size = psx_spu_state_size();
  constexpr uint32_t kRegBytes = 512, kVoiceBytes = kSpuVoices * kVoiceRecordBytes;
  out[0] = psx_crc32(g_digest_buffer, kRegBytes);
  out[1] = psx_crc32(g_digest_buffer + kRegBytes, kVoiceBytes);
  out[2] = psx_crc32(g_digest_buffer + kRegBytes + kVoiceBytes, size - kRegBytes - kVoiceBytes);
}

static_assert(512 + kSpuVoices * kVoiceRecordBytes + kMixerBytes + 4 == kSpuStateStandardBytes);
static_assert(kSpuStateStandardBytes + kSpuVoices * (16 + 1 + kVoiceRecordBytes) == kSpuStateExtendedBytes);
