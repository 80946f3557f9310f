// The SPU's state block and its guest interface: reset, the register window
// and the current-volume window, the transfer FIFO and DMA channel 4, the IRQ
// test on SPU RAM accesses, key on and key off, the SPU event ring, the mods'
// sample slots and extended voices, and the debug snapshots.
//
// Every access first renders the samples due (spu_catch_up), so it takes
// effect at the sample boundary after the last catch-up.
#include <cstdlib>
#include <cstring>

#include "audio/audio_events.h"
#include "audio/spu.h"
#include "audio/spu_internal.h"
#include "core/function_trace.h"
#include "devices/irq_controller.h"

SpuState g_spu;
uint8_t g_spu_ram[kSpuRamBytes];

namespace {

struct SpuEventRing {
  SpuEvent entries[kSpuEventRingEntries];  // index total & 0xFFFFF; entries past the total are zero
  uint64_t total;                          // appends since the last reset
};
SpuEventRing g_spu_events;

constexpr uint32_t kSpuIrqLine = 9;

SpuEvent& spu_event_append(uint8_t kind) {
  SpuEvent& e = g_spu_events.entries[g_spu_events.total & (kSpuEventRingEntries - 1)];
  e = SpuEvent{};
  e.seq = g_spu_events.total++;
  e.frame = psx_frame_counter();
  e.kind = kind;
  e.v = 0xFF;
  return e;
}

// Zeroes the entries written since the last reset (the rest are zero already).
void spu_events_clear() {
  uint64_t used = g_spu_events.total < kSpuEventRingEntries ? g_spu_events.total : kSpuEventRingEntries;
  std::memset(g_spu_events.entries, 0, used * sizeof(SpuEvent));
  g_spu_events.total = 0;
}

void key_on(uint32_t v) {
  SpuVoice& vc = g_spu.voices[v];
  vc.source = vc.pending_source;
  std::memset(&vc.pending_source, 0, sizeof(SpuVoice) - offsetof(SpuVoice, pending_source));
  const uint16_t* r = spu_voice_regs(v);
  vc.active = 1;
  vc.cur_addr = (r[kVoiceStart] & 0xFFFEu) * 8;
  vc.repeat_addr = (r[kVoiceLoop] & 0xFFFEu) * 8;
  vc.sample_idx = 28;
  g_spu.key_on_count++;
  g_spu.endx &= ~(1u << v);
  spu_event_voice(kSpuEvKeyOn, v, r[kVoiceStart] * 8u);
}

// Key off of an active voice: release from the level it has.
void key_off(uint32_t v) {
  SpuVoice& vc = g_spu.voices[v];
  if (vc.active == 0) return;
  spu_event_voice(kSpuEvKeyOff, v, vc.cur_addr);
  vc.env_phase = kEnvRelease;
  vc.env_counter = 0;
}

// A volume write: a fixed volume also sets the running level.
void volume_write(SpuVolumeSweep& sw, uint16_t value) {
  if ((value & 0x8000) == 0) sw.level = int16_t(uint16_t(value << 1));
  sw.counter = 0;
}

uint16_t read_window(uint32_t index) {
  const uint16_t* regs = g_spu.regs;
  if (index < kSpuRegMainL) {
    uint32_t v = index >> 3, k = index & 7;
    if (k == kVoiceVolL || k == kVoiceVolR)
      return (regs[index] & 0x8000) != 0 ? uint16_t(g_spu.voice_sweep[v][k].level) : regs[index];
    if (k == kVoiceEnv) return g_spu.voices[v].env;
    return regs[index];
  }
  switch (index) {
    case kSpuRegMainL:
    case kSpuRegMainR:
      return (regs[index] & 0x8000) != 0 ? uint16_t(g_spu.main_sweep[index - kSpuRegMainL].level) : regs[index];
    case kSpuRegEndxLo: return uint16_t(g_spu.endx & 0xFFFF);
    case kSpuRegEndxLo + 1: return uint16_t((g_spu.endx >> 16) & 0xFF);
    case kSpuRegStatus: {
      uint16_t ctrl = regs[kSpuRegCtrl];
      return uint16_t((ctrl & 0x3F) | (g_spu.irq_flag != 0 ? 0x40 : 0) | ((ctrl & 0x20) << 2) |
                      ((g_spu.capture_pos & 0x200) << 2));
    }
    case kSpuRegCurMainL:
    case kSpuRegCurMainR: {
      uint32_t side = index - kSpuRegCurMainL;
      uint16_t reg = regs[kSpuRegMainL + side];
      return (reg & 0x8000) != 0 ? uint16_t(g_spu.main_sweep[side].level) : uint16_t(reg << 1);
    }
    default: return regs[index];
  }
}

}  // namespace

// ============================================================================
// IRQ test and event ring
// ============================================================================

void spu_irq_raise(uint32_t unit) {
  if (g_spu.irq_flag != 0) return;
  g_spu.irq_flag = 1;
  irq_raise(kSpuIrqLine, unit * 8);
  spu_event_append(kSpuEvIrq).addr = unit * 8;
}

void spu_irq_test_range(uint32_t a, uint32_t b) {
  uint16_t target = g_spu.regs[kSpuRegIrqAddr];
  for (uint32_t u = a >> 3; u <= b >> 3; u++) {
    if ((u & 0xFFFF) == target) {
      spu_irq_raise(u);
      return;
    }
  }
}

void spu_event_voice(uint8_t kind, uint32_t v, uint32_t addr) {
  const uint16_t* r = spu_voice_regs(v);
  SpuEvent& e = spu_event_append(kind);
  e.v = uint8_t(v);
  e.pitch = r[kVoicePitch];
  e.addr = addr;
  e.adsr_lo = r[kVoiceAdsrLo];
  e.adsr_hi = r[kVoiceAdsrHi];
  e.vol_l = r[kVoiceVolL];
  e.vol_r = r[kVoiceVolR];
}

uint64_t psx_spu_event_total() { return g_spu_events.total; }

uint32_t psx_spu_events_copy(SpuEvent* destination, uint32_t count) {
  if (destination == nullptr || count == 0) return 0;
  uint64_t total = g_spu_events.total;
  uint64_t n = count;
  if (n > total) n = total;
  if (n > kSpuEventRingEntries) n = kSpuEventRingEntries;
  for (uint64_t i = 0; i < n; i++)
    destination[i] = g_spu_events.entries[(total - n + i) & (kSpuEventRingEntries - 1)];
  return uint32_t(n);
}

void psx_spu_events_reset() { spu_events_clear(); }

// ============================================================================
// State and lifecycle
// ============================================================================

void psx_spu_init() {
  for (uint32_t s = 1; s <= kSpuSlots; s++) std::free(g_spu.slots[s].data);
  std::memset(&g_spu, 0, sizeof g_spu);
  std::memset(g_spu_ram, 0, sizeof g_spu_ram);
  spu_events_clear();
  spu_shadow_reset();
}

uint16_t psx_spu_control() { return g_spu.regs[kSpuRegCtrl]; }
uint8_t* psx_spu_ram() { return g_spu_ram; }
uint32_t psx_spu_ram_size() { return kSpuRamBytes; }
int psx_spu_present() { return 1; }

// ============================================================================
// Registers
// ============================================================================

uint32_t psx_spu_read_register(uint32_t address) {
  spu_catch_up();
  if (address >= kSpuRegBase && address <= kSpuRegEnd) return read_window((address - kSpuRegBase) >> 1);
  if (address >= kSpuCurVolBase && address <= kSpuCurVolEnd) {
    uint32_t v = (address - kSpuCurVolBase) >> 2, side = (address >> 1) & 1;
    uint16_t reg = g_spu.regs[v * 8 + side];
    return (reg & 0x8000) != 0 ? uint16_t(g_spu.voice_sweep[v][side].level) : uint16_t(reg << 1);
  }
  return 0;
}

void psx_spu_write_register(uint32_t address, uint32_t value) {
  spu_catch_up();
  if (address < kSpuRegBase || address > kSpuRegEnd) return;
  uint16_t w = uint16_t(value);
  psx_audio_event_record(kAudioEvReg, address, w);
  uint32_t index = (address - kSpuRegBase) >> 1;
  g_spu.regs[index] = w;
  if (index < kSpuRegMainL) {
    uint32_t v = index >> 3, k = index & 7;
    if (k == kVoiceLoop) g_spu.voices[v].repeat_addr = (w & 0xFFFEu) * 8;
    else if (k == kVoiceVolL || k == kVoiceVolR) volume_write(g_spu.voice_sweep[v][k], w);
    return;
  }
  switch (index) {
    case kSpuRegMainL:
    case kSpuRegMainR: volume_write(g_spu.main_sweep[index - kSpuRegMainL], w); break;
    case kSpuRegKonLo:
      g_spu.kon = (g_spu.kon & 0xFFFF0000u) | w;
      for (uint32_t v = 0; v < 16; v++)
        if ((w >> v) & 1) key_on(v);
      break;
    case kSpuRegKonHi:
      g_spu.kon = (g_spu.kon & 0xFFFFu) | uint32_t(w) << 16;
      for (uint32_t v = 16; v < kSpuVoices; v++)
        if ((w >> (v - 16)) & 1) key_on(v);
      break;
    case kSpuRegKoffLo:
      g_spu.koff = (g_spu.koff & 0xFFFF0000u) | w;
      for (uint32_t v = 0; v < 16; v++)
        if ((w >> v) & 1) key_off(v);
      break;
    case kSpuRegKoffHi:
      g_spu.koff = (g_spu.koff & 0xFFFFu) | uint32_t(w) << 16;
      for (uint32_t v = 16; v < kSpuVoices; v++)
        if ((w >> (v - 16)) & 1) key_off(v);
      break;
    case kSpuRegReverbBase: g_spu.reverb_cur = uint32_t(w) * 8; break;
    case kSpuRegIrqAddr: spu_irq_test(g_spu.transfer_addr, g_spu.transfer_addr + 1); break;
    case kSpuRegTransferAddr:
      g_spu.transfer_addr = uint32_t(w) * 8;
      // The transfer address alone triggers the interrupt, before any data moves.
      if ((g_spu.regs[kSpuRegCtrl] & kSpuCtrlIrq) != 0 && g_spu.regs[kSpuRegIrqAddr] == w) spu_irq_raise(w);
      break;
    case kSpuRegFifo: {
      uint32_t a = g_spu.transfer_addr;
      spu_irq_test(a, a + 1);
      if (a + 1 <= kSpuRamMask) {
        g_spu_ram[a] = uint8_t(w);
        g_spu_ram[a + 1] = uint8_t(w >> 8);
      }
      g_spu.transfer_addr = (a + 2) & kSpuRamMask;
      break;
    }
    case kSpuRegCtrl:
      if ((w & kSpuCtrlIrq) == 0) g_spu.irq_flag = 0;
      else spu_irq_test(g_spu.transfer_addr, g_spu.transfer_addr + 1);
      break;
    default: break;
  }
}

// ============================================================================
// DMA channel 4
// ============================================================================

void psx_spu_dma_write_word(uint32_t word) {
  spu_catch_up();
  uint32_t a = g_spu.transfer_addr;
  spu_irq_test(a, a + 3);
  // A word that would cross the end of SPU RAM is dropped.
  if (a + 3 <= kSpuRamMask) std::memcpy(g_spu_ram + a, &word, 4);
  g_spu.transfer_addr = (a + 4) & kSpuRamMask;
}

uint32_t psx_spu_dma_read_word() {
  spu_catch_up();
  uint32_t a = g_spu.transfer_addr;
  spu_irq_test(a, a + 3);
  uint32_t word = 0;
  if (a + 3 <= kSpuRamMask) std::memcpy(&word, g_spu_ram + a, 4);
  g_spu.transfer_addr = (a + 4) & kSpuRamMask;
  return word;
}

// ============================================================================
// Sample slots and the extended voice bank
// ============================================================================

int psx_spu_sample_slot_load(uint32_t slot, const void* data, uint32_t length) {
  if (slot < 1 || slot > kSpuSlots || data == nullptr || length == 0 || length > kSpuRamBytes ||
      length % 16 != 0)
    return 0;
  SpuSampleSlot& s = g_spu.slots[slot];
  if (s.data != nullptr) return s.size == length && std::memcmp(s.data, data, length) == 0 ? 1 : 0;
  auto* copy = static_cast<uint8_t*>(std::malloc(length));
  if (copy == nullptr) return 0;
  std::memcpy(copy, data, length);
  s.data = copy;
  s.size = length;
  return 1;
}

int psx_spu_voice_set_source(uint32_t voice, uint32_t slot) {
  if (voice >= kSpuVoices || slot > kSpuSlots || (slot != 0 && g_spu.slots[slot].data == nullptr)) return 0;
  g_spu.voices[voice].pending_source = slot;
  return 1;
}

int psx_spu_ext_voice_key_on(uint32_t n, uint32_t slot, const uint16_t* regs, uint32_t flags) {
  if (n >= kSpuVoices || slot < 1 || slot > kSpuSlots || g_spu.slots[slot].data == nullptr || flags > 3 ||
      regs == nullptr)
    return 0;
  g_spu.extended = 1;
  g_spu.ext_flags[n] = uint8_t(flags);
  std::memcpy(g_spu.ext_regs[n], regs, sizeof g_spu.ext_regs[n]);
  uint32_t v = kSpuVoices + n;
  SpuVoice& vc = g_spu.voices[v];
  std::memset(&vc.cur_addr, 0, sizeof(SpuVoice) - offsetof(SpuVoice, cur_addr));
  vc.source = slot;
  vc.active = 1;
  vc.cur_addr = (regs[kVoiceStart] & 0xFFFEu) * 8;
  vc.repeat_addr = (regs[kVoiceLoop] & 0xFFFEu) * 8;
  vc.sample_idx = 28;
  for (uint32_t side = 0; side < 2; side++) {
    SpuVolumeSweep& sw = g_spu.voice_sweep[v][side];
    if ((regs[side] & 0x8000) == 0) sw.level = int16_t(uint16_t(regs[side] << 1));
    sw.counter = 0;
  }
  g_spu.key_on_count++;
  spu_event_voice(kSpuEvKeyOn, v, regs[kVoiceStart] * 8u);
  return 1;
}

void psx_spu_ext_voice_key_off(uint32_t mask) {
  for (uint32_t i = 0; i < kSpuVoices; i++)
    if ((mask >> i) & 1) key_off(kSpuVoices + i);
}

int psx_spu_ext_voice_set_volume(uint32_t n, uint16_t left, uint16_t right) {
  if (n >= kSpuVoices) return 0;
  g_spu.ext_regs[n][kVoiceVolL] = left;
  g_spu.ext_regs[n][kVoiceVolR] = right;
  volume_write(g_spu.voice_sweep[kSpuVoices + n][0], left);
  volume_write(g_spu.voice_sweep[kSpuVoices + n][1], right);
  return 1;
}

uint32_t psx_spu_ext_voice_active_mask() {
  uint32_t mask = 0;
  for (uint32_t i = 0; i < kSpuVoices; i++)
    if (g_spu.voices[kSpuVoices + i].active != 0) mask |= 1u << i;
  return mask;
}

// ============================================================================
// Snapshots
// ============================================================================

namespace {
uint32_t active_mask() {
  uint32_t mask = 0;
  for (uint32_t v = 0; v < kSpuVoices; v++)
    if (g_spu.voices[v].active != 0) mask |= 1u << v;
  return mask;
}
uint32_t reg_pair(uint32_t index) { return g_spu.regs[index] | uint32_t(g_spu.regs[index + 1]) << 16; }
}  // namespace

void psx_spu_snapshot(SpuSnapshot* out) {
  if (out == nullptr) return;
  *out = SpuSnapshot{};
  const uint16_t* regs = g_spu.regs;
  out->ctrl = regs[kSpuRegCtrl];
  out->main_l = regs[kSpuRegMainL];
  out->main_r = regs[kSpuRegMainR];
  out->kon = g_spu.kon & 0xFFFFFF;
  out->koff = g_spu.koff & 0xFFFFFF;
  out->pmon = reg_pair(kSpuRegPmonLo);
  out->non = reg_pair(kSpuRegNonLo);
  out->eon = reg_pair(kSpuRegEonLo);
  out->endx = g_spu.endx & 0xFFFFFF;
  out->active_mask = active_mask();
  out->irq_flag = g_spu.irq_flag;
  out->reverb_on = (regs[kSpuRegCtrl] & kSpuCtrlReverb) != 0;
  out->irq_addr = regs[kSpuRegIrqAddr] * 8u;
  out->reverb_mbase = regs[kSpuRegReverbBase] * 8u;
  out->reverb_cur = g_spu.reverb_cur;
  out->capture_pos = g_spu.capture_pos;
  out->noise_lfsr = g_spu.noise_lfsr;
  for (uint32_t v = 0; v < kSpuVoices; v++) {
    if (regs[v * 8 + kVoiceVolL] & 0x8000) out->sweep_l_mask |= 1u << v;
    if (regs[v * 8 + kVoiceVolR] & 0x8000) out->sweep_r_mask |= 1u << v;
  }
  out->sweep_main = ((regs[kSpuRegMainL] >> 15) & 1) | ((regs[kSpuRegMainR] >> 14) & 2);
}

void psx_spu_mix_stats(SpuMixStats* out) {
  if (out == nullptr) return;
  *out = SpuMixStats{};
  out->ctrl = g_spu.regs[kSpuRegCtrl];
  out->active_mask = active_mask();
  out->main_l = int16_t(read_window(kSpuRegCurMainL)) >> 1;
  out->main_r = int16_t(read_window(kSpuRegCurMainR)) >> 1;
  out->cd_l = int16_t(g_spu.regs[kSpuRegCdL]);
  out->cd_r = int16_t(g_spu.regs[kSpuRegCdR]);
  out->key_on_count = g_spu.key_on_count;
  out->render_frames = g_spu.render_frames;
  out->nonzero_frames = g_spu.nonzero_frames;
  out->last_peak = g_spu.last_peak;
  out->peak = g_spu.peak;
  out->cd_frames = g_spu.cd.count;
  out->cd_push_frames = g_spu.cd.cd_push_frames;
  out->cd_overflow_frames = g_spu.cd.cd_overflow_frames;
  out->cd_underflow_frames = g_spu.cd.cd_underflow_frames;
}

void psx_spu_voice_snapshot(uint32_t voice, SpuVoiceSnapshot* out) {
  if (out == nullptr) return;
  *out = SpuVoiceSnapshot{};
  if (voice >= kSpuVoices) return;
  const SpuVoice& vc = g_spu.voices[voice];
  const uint16_t* r = &g_spu.regs[voice * 8];
  out->active = vc.active;
  out->vol_l = r[kVoiceVolL];
  out->vol_r = r[kVoiceVolR];
  out->pitch = r[kVoicePitch];
  out->start = r[kVoiceStart];
  out->adsr_lo = r[kVoiceAdsrLo];
  out->adsr_hi = r[kVoiceAdsrHi];
  out->loop = r[kVoiceLoop];
  out->cur_addr = vc.cur_addr;
  out->repeat_addr = vc.repeat_addr;
  out->flags = vc.flags;
  out->sample_idx = uint8_t(vc.sample_idx);
  out->phase = uint16_t(vc.phase);
  out->env = vc.env;
  out->env_phase = vc.env_phase;
  out->vol_cur_l = spu_current_volume(r[kVoiceVolL], g_spu.voice_sweep[voice][0]);
  out->vol_cur_r = spu_current_volume(r[kVoiceVolR], g_spu.voice_sweep[voice][1]);
}

uint32_t psx_spu_ram_copy(uint32_t address, void* destination, uint32_t length) {
  if (address > kSpuRamMask || destination == nullptr) return 0;
  uint32_t n = kSpuRamBytes - address;
  if (length < n) n = length;
  std::memcpy(destination, g_spu_ram + address, n);
  return n;
}
