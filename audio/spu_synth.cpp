// SPU synthesis: spu_catch_up renders one stereo sample per 768 guest cycles
// from the voices (ADPCM blocks, Gaussian interpolation, envelopes, volume
// sweeps, noise), the CD-audio input and the half-rate reverb, writes the
// capture buffers, and appends the mix to the output ring.  Also the CD-audio
// input ring and the output ring.
//
// Order within one sample (the guest can observe it through the capture
// buffers, the IRQ and the event ring): main volumes taken, main sweeps, per
// voice its sweeps then its step, dry mix, CD-audio pop, capture writes,
// noise, reverb, main volume.  Work per catch-up is bounded only by the time
// elapsed: it renders every sample due, 2048 at a time, with no allocation.
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "audio/audio_events.h"
#include "audio/spu.h"
#include "audio/spu_internal.h"
#include "audio/spu_shadow.h"
#include "core/scheduler.h"
#include "devices/root_counters.h"

namespace {

constexpr int32_t kFilterPos[5] = {0, 60, 115, 98, 122};
constexpr int32_t kFilterNeg[5] = {0, 0, -52, -55, -60};
// Played when a voice's source cannot supply a block: silent, loop end, so
// the voice stops at its next fetch.
constexpr uint8_t kSilentEndBlock[16] = {0x00, 0x01};

int16_t g_chunk[kSpuChunkFrames][2];  // the output chunk
int16_t g_dry[kSpuChunkFrames][2];    // dry voice mix for audio tap 3
const int16_t kZeroFrames[256][2] = {};

// ---- Block fetch and ADPCM decoding ----

const uint8_t* block_source(const SpuVoice& vc, uint32_t addr) {
  if (vc.source == 0) {
    spu_irq_test(addr, addr + 15);
    return g_spu_ram + addr;
  }
  if (vc.source <= kSpuSlots) {
    const SpuSampleSlot& slot = g_spu.slots[vc.source];
    if (slot.data != nullptr && addr + 16 <= slot.size) return slot.data + addr;
  }
  return kSilentEndBlock;
}

void decode_block(SpuVoice& vc, const uint8_t* b) {
  vc.prev[0] = vc.block[25];
  vc.prev[1] = vc.block[26];
  vc.prev[2] = vc.block[27];
  uint32_t shift = b[0] & 0xF;
  if (shift > 12) shift = 12;
  uint32_t filter = b[0] >= 0x50 ? 0 : b[0] >> 4;
  int32_t pos = kFilterPos[filter], neg = kFilterNeg[filter];
  int32_t h1 = vc.hist1, h2 = vc.hist2;
  if (filter == 0) {  // no prediction: the samples do not depend on each other
    for (uint32_t k = 0; k < 28; k++) {
      uint32_t nibble = (b[2 + (k >> 1)] >> ((k & 1) * 4)) & 0xF;
      vc.block[k] = int16_t(int32_t(int16_t(uint16_t(nibble << 12))) >> shift);
    }
    vc.hist1 = vc.block[27];
    vc.hist2 = vc.block[26];
    return;
  }
  // The prediction chain is the decode's critical path (about ten cycles a
  // sample): neg x h2 and the nibble's value are ready before h1 is.
  auto predict = [&](int32_t d) {
    int32_t sample = ((pos * h1 + (neg * h2 + 32)) >> 6) + d;
    // A branch keeps the rare clamp off the chain (conditional moves would
    // add their latency to every sample).
    if (__builtin_expect(uint32_t(sample + 0x8000) > 0xFFFF, 0)) sample = sample < 0 ? -0x8000 : 0x7FFF;
    h2 = h1;
    h1 = sample;
    return int16_t(sample);
  };
  for (uint32_t k = 0; k < 14; k++) {
    uint32_t byte = b[2 + k];
    vc.block[2 * k] = predict(int32_t(int16_t(uint16_t(byte << 12))) >> shift);
    vc.block[2 * k + 1] = predict(int32_t(int16_t(uint16_t((byte & 0xF0) << 8))) >> shift);
  }
  vc.hist1 = int16_t(h1);
  vc.hist2 = int16_t(h2);
}

// Fetches and decodes the voice's next block (cold: once per 28 samples at
// pitch 0x1000).
[[gnu::noinline]] void next_block(uint32_t v, SpuVoice& vc) {
  uint32_t addr;
  if ((vc.flags & 1) != 0) {
    addr = vc.repeat_addr & kSpuRamMask;
    vc.cur_addr = addr;
    if ((vc.flags & 2) != 0) {
      spu_event_voice(kSpuEvEndLoop, v, vc.repeat_addr);
    } else {
      spu_event_voice(kSpuEvEndStop, v, addr);
      vc.env_phase = kEnvRelease;
      vc.env_counter = 0;
      vc.env = 0;
    }
  } else {
    addr = vc.cur_addr & kSpuRamMask;
  }
  if (addr > 0x7FFF0) addr = 0;
  const uint8_t* b = block_source(vc, addr);
  decode_block(vc, b);
  uint8_t flags = b[1];
  if ((flags & 4) != 0) {
    vc.repeat_addr = addr;
    if (v < kSpuVoices) g_spu.regs[v * 8 + kVoiceLoop] = uint16_t(addr >> 3);
  }
  vc.flags = flags;
  vc.sample_idx = 0;
  vc.cur_addr = (addr + 16) & kSpuRamMask;
  if (v < kSpuVoices && (flags & 1) != 0) g_spu.endx |= 1u << v;
}

// ---- Envelope ----

// The full envelope step of one sample.
void envelope_step(SpuVoice& vc, uint16_t lo, uint16_t hi) {
  int32_t level = vc.env;
  int32_t step = 0;
  switch (vc.env_phase) {
    case kEnvAttack:
      if (level != 0x7FFF) {
        if (spu_rate_step((lo >> 8) & 0x7F, true, (lo & 0x8000) != 0, level, vc.env_counter, 0x7F, step)) {
          level += step;
          if (level > 0x7FFF) level = 0x7FFF;
        }
        break;
      }
      vc.env_phase = kEnvDecay;
      [[fallthrough]];
    case kEnvDecay:
      if (spu_rate_step(((lo >> 4) & 0xF) * 4, false, true, level, vc.env_counter, -1, step)) {
        level += step;
        if (level < 0) level = 0;
        if (level < int32_t(((lo & 0xF) + 1) * 0x800)) vc.env_phase = kEnvSustain;
      }
      break;
    case kEnvSustain: {
      bool decrease = (hi & 0x4000) != 0;
      if (spu_rate_step((hi >> 6) & 0x7F, !decrease, (hi & 0x8000) != 0, level, vc.env_counter, 0x7F, step)) {
        level += step;
        level = level < 0 ? 0 : (level > 0x7FFF ? 0x7FFF : level);
      }
      break;
    }
    default:
      if (spu_rate_step((hi & 0x1F) * 4, false, (hi & 0x20) != 0, level, vc.env_counter, 124, step)) {
        level += step;
        if (level < 0) level = 0;
      }
      break;
  }
  vc.env = uint16_t(level);
}

// What the next envelope step adds to the counter, or -1 when that step
// must run in full whatever the counter (attack at full level moves on to
// decay; a release at 0 ends the voice).  While the counter stays below bit
// 15 a step only adds this, which is the catch-up's fast path.
int32_t envelope_inc(const SpuVoice& vc, uint16_t lo, uint16_t hi) {
  int32_t level = vc.env;
  switch (vc.env_phase) {
    case kEnvAttack:
      if (level == 0x7FFF) return -1;
      return spu_rate_inc((lo >> 8) & 0x7F, true, (lo & 0x8000) != 0, level, 0x7F);
    case kEnvDecay: return spu_rate_inc(((lo >> 4) & 0xF) * 4, false, true, level, -1);
    case kEnvSustain:
      return spu_rate_inc((hi >> 6) & 0x7F, (hi & 0x4000) == 0, (hi & 0x8000) != 0, level, 0x7F);
    default:
      if (level == 0) return -1;
      return spu_rate_inc((hi & 0x1F) * 4, false, (hi & 0x20) != 0, level, 124);
  }
}

// ---- One voice, one sample ----

// The shadow mix's view of a voice this sample: the samples around its
// position in the block, the fraction before the phase moves, the envelope
// before its step.
inline void capture_voice(const SpuVoice& vc, SpuShadowVoice& out) {
  int32_t p = vc.sample_idx;
  if (uint32_t(p - 1) < 25) {  // entries p-1 .. p+2 all inside the block: one load
    int16_t four[4];
    std::memcpy(four, vc.block + p - 1, sizeof four);
    out.a = four[0], out.b = four[1], out.e = four[2], out.f = four[3];
  } else {
    out.a = vc.block[(p > 1 ? p : 1) - 1];
    out.b = vc.block[p];
    out.e = vc.block[(p < 26 ? p : 26) + 1];
    out.f = vc.block[(p < 25 ? p : 25) + 2];
  }
  out.t = float(int32_t(vc.phase)) * (1.0f / 4096.0f);
  out.env = vc.env;
  out.valid = 1;
}

// env_inc is the voice's envelope_inc, kept by the caller; a block fetch or a
// full step recomputes it.
inline int32_t voice_step(uint32_t v, SpuVoice& vc, const uint16_t* r, bool noise, int32_t& env_inc,
                          SpuShadowVoice* capture) {
  if (vc.sample_idx >= 28) {
    next_block(v, vc);
    env_inc = -1;  // an END_STOP may have put the envelope into release
  }
  int32_t x;
  if (noise) {
    x = int16_t(g_spu.noise_lfsr);
  } else {
    // s[p-3] .. s[p]: prev and block are adjacent, so this is one 8-byte load.
    int16_t s[4];
    std::memcpy(s, reinterpret_cast<const unsigned char*>(&vc) + offsetof(SpuVoice, prev) + 2 * vc.sample_idx,
                sizeof s);
    const int16_t* w = kSpuGaussQuad.w[(vc.phase >> 4) & 0xFF];
#if defined(__SSE2__)
    // Four 16 x 16-bit products summed in pairs (exact: each pair fits).
    __m128i m = _mm_madd_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)),
                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(w)));
    int32_t sum = _mm_cvtsi128_si32(m) + _mm_cvtsi128_si32(_mm_srli_si128(m, 4));
#else
    int32_t sum = w[0] * s[0] + w[1] * s[1] + w[2] * s[2] + w[3] * s[3];
#endif
    x = int16_t(sum >> 15);
  }
  int32_t s = spu_clamp16(x * int32_t(vc.env) >> 15);
  if (capture != nullptr) capture_voice(vc, *capture);
  if (env_inc >= 0 && (spu_add_wrap(vc.env_counter, env_inc) & 0x8000) == 0) {
    vc.env_counter = spu_add_wrap(vc.env_counter, env_inc);
  } else {
    envelope_step(vc, r[kVoiceAdsrLo], r[kVoiceAdsrHi]);
    if (vc.env_phase == kEnvRelease && vc.env == 0) vc.active = 0;
    env_inc = envelope_inc(vc, r[kVoiceAdsrLo], r[kVoiceAdsrHi]);
  }
  // Bits 14-15 of the pitch are ignored; at most one block per sample, so a
  // phase left over at index 28 carries into the next block.
  vc.phase += r[kVoicePitch] & 0x3FFF;
  uint32_t k = vc.phase >> 12;
  uint32_t room = uint32_t(28 - vc.sample_idx);
  if (k > room) k = room;
  vc.sample_idx += int32_t(k);
  vc.phase -= k << 12;
  return s;
}

[[gnu::noinline]] void sweep_full_step(SpuVolumeSweep& sw, uint16_t reg, int32_t& inc) {
  spu_volume_sweep_step(sw, reg);
  inc = spu_sweep_inc(sw, reg);
}

// A sweep step through its cached increment (see spu_sweep_inc).
[[gnu::always_inline]] inline void sweep_step(SpuVolumeSweep& sw, uint16_t reg, int32_t& inc) {
  if (inc == kSweepOff) return;
  if (inc >= 0 && (spu_add_wrap(sw.counter, inc) & 0x8000) == 0) sw.counter = spu_add_wrap(sw.counter, inc);
  else sweep_full_step(sw, reg, inc);
}

// ---- Per-sample stages after the voices ----

inline void capture_write(uint32_t addr, int32_t value) {
  addr &= kSpuRamMask;
  spu_irq_test(addr, addr + 1);
  g_spu_ram[addr] = uint8_t(value);
  g_spu_ram[(addr + 1) & kSpuRamMask] = uint8_t(value >> 8);
}

inline void noise_step(uint16_t ctrl) {
  g_spu.noise_timer = spu_add_wrap(g_spu.noise_timer, -(4 + ((ctrl >> 8) & 3)));
  if (g_spu.noise_timer >= 0) return;
  uint32_t l = g_spu.noise_lfsr;
  uint32_t bit = 1 ^ (l >> 15) ^ (l >> 12) ^ (l >> 11) ^ (l >> 10);
  g_spu.noise_lfsr = uint16_t((l << 1) | (bit & 1));
  int32_t period = 0x20000 >> ((ctrl >> 10) & 0xF);
  g_spu.noise_timer = spu_add_wrap(g_spu.noise_timer, period);
  if (g_spu.noise_timer < 0) g_spu.noise_timer = spu_add_wrap(g_spu.noise_timer, period);
}

// The reverb runs on every second sample, on the average of the pair.
inline void reverb_half_rate(int32_t rev_l, int32_t rev_r, uint16_t ctrl, int32_t& out_l, int32_t& out_r) {
  if (g_spu.reverb_toggle == 0) {
    g_spu.reverb_in_l = rev_l;
    g_spu.reverb_in_r = rev_r;
    g_spu.reverb_toggle = 1;
    out_l = g_spu.reverb_out_l;
    out_r = g_spu.reverb_out_r;
    return;
  }
  // 64-bit sums: the stored halves may come from a save state.
  int16_t in_l = spu_clamp16_wide((int64_t(rev_l) + g_spu.reverb_in_l) >> 1);
  int16_t in_r = spu_clamp16_wide((int64_t(rev_r) + g_spu.reverb_in_r) >> 1);
  int32_t old_l = g_spu.reverb_out_l, old_r = g_spu.reverb_out_r;
  spu_reverb_tick(in_l, in_r, (ctrl & kSpuCtrlReverb) != 0);
  g_spu.reverb_toggle = 0;
  out_l = int32_t((int64_t(old_l) + g_spu.reverb_out_l) >> 1);
  out_r = int32_t((int64_t(old_r) + g_spu.reverb_out_r) >> 1);
}

// ---- Chunk rendering ----

struct ChunkSetup {
  uint16_t ctrl;
  uint32_t voices;      // 24 or 48
  bool any_active;
  int32_t cd_l, cd_r;   // CD-audio input volumes
  uint64_t noise_mask;  // bit v: voice v plays noise
  uint64_t reverb_mask; // bit v: voice v sends to reverb
  bool shadow;          // fill the shadow mix's capture
};

// What the voice loop keeps of a voice for one chunk (the registers do not
// change inside a chunk).
struct VoiceLane {
  const uint16_t* regs;
  const int16_t* volume[2];  // the sweep level, or fixed[side]
  int16_t fixed[2];          // register x 2 of a fixed-mode volume
  int32_t env_inc;           // envelope_inc, kept current by voice_step
  int32_t sweep_inc[2];      // spu_sweep_inc, kept current by sweep_step
  bool noise, reverb;
};

// kVoices false is the fast path: SPU on and no voice active, so the voice
// loop and tap 3's buffer are skipped; everything else is the full path's.
template <bool kVoices>
int32_t render_samples(const ChunkSetup& cs, uint32_t c) {
  const bool on = (cs.ctrl & kSpuCtrlEnable) != 0;
  const uint16_t* regs = g_spu.regs;
  int32_t chunk_peak = 0;
  // Increments of the envelopes and sweeps, valid while the registers stay
  // as they are (the whole chunk) and recomputed after every full step.
  int32_t main_inc[2] = {spu_sweep_inc(g_spu.main_sweep[0], regs[kSpuRegMainL]),
                         spu_sweep_inc(g_spu.main_sweep[1], regs[kSpuRegMainR])};
  VoiceLane lanes[kSpuAllVoices];
  if (kVoices) {
    for (uint32_t v = 0; v < cs.voices; v++) {
      VoiceLane& ln = lanes[v];
      ln.regs = spu_voice_regs(v);
      ln.env_inc = envelope_inc(g_spu.voices[v], ln.regs[kVoiceAdsrLo], ln.regs[kVoiceAdsrHi]);
      for (uint32_t side = 0; side < 2; side++) {
        uint16_t reg = ln.regs[kVoiceVolL + side];
        SpuVolumeSweep& sw = g_spu.voice_sweep[v][side];
        ln.sweep_inc[side] = spu_sweep_inc(sw, reg);
        ln.fixed[side] = int16_t(uint16_t(reg << 1));
        ln.volume[side] = (reg & 0x8000) != 0 ? &sw.level : &ln.fixed[side];
      }
      ln.noise = ((cs.noise_mask >> v) & 1) != 0;
      ln.reverb = ((cs.reverb_mask >> v) & 1) != 0;
    }
  }
  SpuShadowCapture* capture = cs.shadow ? spu_shadow_capture() : nullptr;
  if (capture != nullptr) capture->count = 0;
  for (uint32_t n = 0; n < c; n++) {
    int32_t main_l = spu_current_volume(regs[kSpuRegMainL], g_spu.main_sweep[0]);
    int32_t main_r = spu_current_volume(regs[kSpuRegMainR], g_spu.main_sweep[1]);
    SpuShadowFrame* shadow = nullptr;
    if (kVoices && capture != nullptr) {
      shadow = &capture->frames[n];
      shadow->main_l_half = int16_t(main_l >> 1);
      shadow->main_r_half = int16_t(main_r >> 1);
      shadow->spu_on = on ? 1 : 0;
      capture->count = n + 1;
      capture->voices = cs.voices;
      shadow->voice_l = shadow->voice_r = 0;  // also for frames the voice loop skips
      // The voice loop marks every voice it renders; otherwise none is valid.
      if (!on || !cs.any_active) std::memset(shadow->voices, 0, sizeof shadow->voices);
    }
    if (!on) {
      g_chunk[n][0] = g_chunk[n][1] = 0;
      continue;
    }
    sweep_step(g_spu.main_sweep[0], regs[kSpuRegMainL], main_inc[0]);
    sweep_step(g_spu.main_sweep[1], regs[kSpuRegMainR], main_inc[1]);
    int32_t dry_l = 0, dry_r = 0, rev_l = 0, rev_r = 0;
    int32_t outs[4] = {};  // voices 1 and 3 go to the capture buffers
    float shadow_l = 0, shadow_r = 0;
    if (kVoices && cs.any_active) {
      for (uint32_t v = 0; v < cs.voices; v++) {
        VoiceLane& ln = lanes[v];
        SpuVolumeSweep* sw = g_spu.voice_sweep[v];
        sweep_step(sw[0], ln.regs[kVoiceVolL], ln.sweep_inc[0]);
        sweep_step(sw[1], ln.regs[kVoiceVolR], ln.sweep_inc[1]);
        SpuVoice& vc = g_spu.voices[v];
        SpuShadowVoice* sv = nullptr;
        if (shadow != nullptr) {
          sv = &shadow->voices[v];
          sv->vol_l_half = int16_t(*ln.volume[0] >> 1);
          sv->vol_r_half = int16_t(*ln.volume[1] >> 1);
          sv->valid = 0;  // the other fields count only while valid (capture_voice sets them)
        }
        if (vc.active == 0) continue;
        int32_t s = voice_step(v, vc, ln.regs, ln.noise, ln.env_inc, sv);
        if (sv != nullptr) spu_shadow_mix_voice(shadow_l, shadow_r, *sv);
        if (v < 4) outs[v] = s;
        if (s == 0) continue;
        int32_t l = *ln.volume[0] * s >> 15;
        int32_t r = *ln.volume[1] * s >> 15;
        dry_l += l;
        dry_r += r;
        if (ln.reverb) {
          rev_l += l;
          rev_r += r;
        }
      }
    }
    const int32_t out1 = outs[1], out3 = outs[3];
    if (shadow != nullptr) {
      shadow->voice_l = shadow_l;
      shadow->voice_r = shadow_r;
    }
    if (kVoices) {
      g_dry[n][0] = spu_clamp16(dry_l);
      g_dry[n][1] = spu_clamp16(dry_r);
    }
    // CD audio is consumed whether or not it is enabled.
    int32_t cd_in_l = 0, cd_in_r = 0;
    CdAudioRing& cd = g_spu.cd;
    if (cd.count > 0) {
      cd_in_l = cd.frames[cd.read][0];
      cd_in_r = cd.frames[cd.read][1];
      cd.read = cd.read + 1 == kSpuCdRingFrames ? 0 : cd.read + 1;
      cd.count--;
    } else if ((cs.ctrl & kSpuCtrlCd) != 0 && cd.cd_push_frames > 0) {
      cd.cd_underflow_frames++;
    }
    if ((cs.ctrl & kSpuCtrlCd) != 0) {
      int32_t cl = cd_in_l * cs.cd_l >> 15, cr = cd_in_r * cs.cd_r >> 15;
      dry_l += cl;
      dry_r += cr;
      if ((cs.ctrl & (kSpuCtrlCd | kSpuCtrlCdReverb)) == (kSpuCtrlCd | kSpuCtrlCdReverb)) {
        rev_l += cl;
        rev_r += cr;
      }
    }
    uint32_t cap = g_spu.capture_pos;
    capture_write(cap, cd_in_l);
    capture_write(cap + 0x400, cd_in_r);
    capture_write(cap + 0x800, out1);
    capture_write(cap + 0xC00, out3);
    g_spu.capture_pos = (cap + 2) & 0x3FF;
    noise_step(cs.ctrl);
    int32_t rv_l, rv_r;
    reverb_half_rate(rev_l, rev_r, cs.ctrl, rv_l, rv_r);
    int32_t out_l = spu_clamp16_wide(int64_t(dry_l) + rv_l) * main_l >> 15;
    int32_t out_r = spu_clamp16_wide(int64_t(dry_r) + rv_r) * main_r >> 15;
    if (out_l > 0x7FFE) out_l = 0x7FFF;
    if (out_r > 0x7FFE) out_r = 0x7FFF;
    g_chunk[n][0] = int16_t(out_l);
    g_chunk[n][1] = int16_t(out_r);
    int32_t m = out_l < 0 ? -out_l : out_l;
    int32_t mr = out_r < 0 ? -out_r : out_r;
    if (mr > m) m = mr;
    if (m != 0) g_spu.nonzero_frames++;
    if (m > chunk_peak) chunk_peak = m;
  }
  return chunk_peak;
}

void tap_record_zeros(uint32_t tap, uint32_t count) {
  while (count > 0) {
    uint32_t k = count < 256 ? count : 256;
    psx_audio_tap_record(tap, &kZeroFrames[0][0], int(k));
    count -= k;
  }
}

void output_ring_append(const int16_t (*frames)[2], uint32_t c) {
  SpuOutputRing& o = g_spu.out;
  constexpr uint32_t kMask = kSpuOutputRingFrames - 1;
  for (uint32_t n = 0; n < c; n++) {
    if (o.count == kSpuOutputRingFrames) {
      o.read = (o.read + 1) & kMask;
      o.count--;
      o.drops++;
    }
    uint32_t w = (o.read + o.count) & kMask;
    o.frames[w][0] = frames[n][0];
    o.frames[w][1] = frames[n][1];
    o.count++;
  }
}

void render_chunk(uint32_t c, bool output) {
  ChunkSetup cs{};
  const uint16_t* regs = g_spu.regs;
  cs.ctrl = regs[kSpuRegCtrl];
  cs.voices = g_spu.extended != 0 ? kSpuAllVoices : kSpuVoices;
  const bool on = (cs.ctrl & kSpuCtrlEnable) != 0;
  for (uint32_t v = 0; on && v < cs.voices && !cs.any_active; v++) cs.any_active = g_spu.voices[v].active != 0;
  cs.cd_l = int16_t(regs[kSpuRegCdL]);
  cs.cd_r = int16_t(regs[kSpuRegCdR]);
  cs.noise_mask = regs[kSpuRegNonLo] | uint64_t(regs[kSpuRegNonLo + 1]) << 16;
  cs.reverb_mask = regs[kSpuRegEonLo] | uint64_t(regs[kSpuRegEonLo + 1]) << 16;
  cs.noise_mask &= 0xFFFFFF;
  cs.reverb_mask &= 0xFFFFFF;
  for (uint32_t n = 0; n < kSpuVoices; n++) {
    cs.noise_mask |= uint64_t(g_spu.ext_flags[n] & 1) << (kSpuVoices + n);
    cs.reverb_mask |= uint64_t((g_spu.ext_flags[n] >> 1) & 1) << (kSpuVoices + n);
  }
  cs.shadow = psx_spu_shadow_enabled() != 0;
  const bool fast = !cs.shadow && on && !cs.any_active;
  int32_t chunk_peak;
  if (fast) {
    tap_record_zeros(kAudioTapDry, c);
    chunk_peak = render_samples<false>(cs, c);
  } else {
    chunk_peak = render_samples<true>(cs, c);
    if (on) psx_audio_tap_record(kAudioTapDry, &g_dry[0][0], int(c));
  }
  g_spu.render_frames += c;
  g_spu.last_peak = chunk_peak;
  if (chunk_peak > g_spu.peak) g_spu.peak = chunk_peak;
  audio_shadow_check(&g_chunk[0][0], c);
  psx_audio_tap_record(kAudioTapSpuOut, &g_chunk[0][0], int(c));
  if (output) output_ring_append(g_chunk, c);
}

}  // namespace

// ============================================================================
// Catch-up
// ============================================================================

void spu_catch_up() {
  uint64_t now = psx_sched_now();
  if (g_spu.started == 0) {
    g_spu.started = 1;
    g_spu.base_cycle = now;
  }
  if (now < g_spu.base_cycle) {  // the clock went back (a state load)
    g_spu.base_cycle = now;
    return;
  }
  uint64_t elapsed = now - g_spu.base_cycle;
  if (elapsed < kSpuSampleCycles || g_spu.busy != 0) return;
  uint64_t n = elapsed / kSpuSampleCycles;
  g_spu.busy = 1;
  uint64_t previous = g_spu.base_cycle;
  g_spu.base_cycle += n * kSpuSampleCycles;
  bool output = g_spu.output_predicate == nullptr || g_spu.output_predicate(elapsed, n, previous) == 0;
  while (n > 0) {
    uint32_t c = n < kSpuChunkFrames ? uint32_t(n) : kSpuChunkFrames;
    render_chunk(c, output);
    n -= c;
  }
  g_spu.busy = 0;
}

void psx_spu_set_output_predicate(SpuOutputPredicate predicate) { g_spu.output_predicate = predicate; }

// ============================================================================
// CD-audio input ring
// ============================================================================

void psx_spu_cd_audio_push(const int16_t* frames, int count) {
  spu_catch_up();
  if (frames == nullptr || count <= 0) return;
  CdAudioRing& cd = g_spu.cd;
  uint32_t n = uint32_t(count);
  if (n > kSpuCdRingFrames) {  // the oldest input frames cannot be kept
    cd.cd_overflow_frames += n - kSpuCdRingFrames;
    frames += 2 * size_t(n - kSpuCdRingFrames);
    n = kSpuCdRingFrames;
  }
  uint32_t room = kSpuCdRingFrames - cd.count;
  if (n > room) {  // drop the oldest queued frames
    uint32_t drop = n - room;
    cd.read = (cd.read + drop) % kSpuCdRingFrames;
    cd.count -= drop;
    cd.cd_overflow_frames += drop;
  }
  const int16_t* src = frames;
  for (uint32_t left = n; left > 0;) {
    uint32_t k = kSpuCdRingFrames - cd.write;
    if (k > left) k = left;
    std::memcpy(cd.frames[cd.write], src, size_t(k) * 4);
    cd.write = (cd.write + k) % kSpuCdRingFrames;
    src += 2 * size_t(k);
    left -= k;
  }
  cd.count += n;
  cd.cd_push_frames += n;
  psx_audio_tap_record(kAudioTapCdIn, frames, int(n));
  psx_audio_event_record(kAudioEvCdPush, uint32_t(psx_sched_now()), cd.count);
}

void psx_spu_cd_ring_reset() {
  CdAudioRing& cd = g_spu.cd;
  std::memset(cd.frames, 0, sizeof cd.frames);
  cd.read = cd.write = cd.count = 0;
  cd.cd_push_frames = cd.cd_overflow_frames = cd.cd_underflow_frames = 0;
}

// ============================================================================
// Output ring
// ============================================================================

uint32_t psx_spu_output_available() { return g_spu.out.count; }

uint32_t psx_spu_output_read(int16_t* frames, uint32_t count) {
  SpuOutputRing& o = g_spu.out;
  if (frames == nullptr) return 0;
  uint32_t n = count < o.count ? count : o.count;
  for (uint32_t i = 0; i < n; i++) {
    frames[2 * i] = o.frames[o.read][0];
    frames[2 * i + 1] = o.frames[o.read][1];
    o.read = (o.read + 1) & (kSpuOutputRingFrames - 1);
  }
  o.count -= n;
  return n;
}

void psx_spu_output_skip(uint32_t count) {
  SpuOutputRing& o = g_spu.out;
  uint32_t n = count < o.count ? count : o.count;
  o.read = (o.read + n) & (kSpuOutputRingFrames - 1);
  o.count -= n;
}

void psx_spu_output_clear() { spu_output_ring_clear(); }

uint64_t psx_spu_output_drops() { return g_spu.out.drops; }
