// Helpers the SPU's own files share (state, synthesis, reverb, save state):
// the IRQ test on SPU RAM accesses, the SPU event ring append, the volume
// and envelope rate rule, and the reverb tick.  Nothing outside audio/ calls
// these.
#pragma once
#include <cstdint>

#include "audio/spu.h"

inline int16_t spu_clamp16(int32_t v) {
  return int16_t(v < -0x8000 ? -0x8000 : (v > 0x7FFF ? 0x7FFF : v));
}

// Two's-complement addition: counters and timers restored from a save state
// may hold any value, and must wrap rather than overflow.
inline int32_t spu_add_wrap(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

// Clamps a 64-bit sum to 16 bits.
inline int16_t spu_clamp16_wide(int64_t v) {
  return int16_t(v < -0x8000 ? -0x8000 : (v > 0x7FFF ? 0x7FFF : v));
}

// Registers of voice v: the register file for 0-23, the extended bank above.
inline const uint16_t* spu_voice_regs(uint32_t v) {
  return v < kSpuVoices ? &g_spu.regs[v * 8] : g_spu.ext_regs[v - kSpuVoices];
}

// Current volume of a side: the sweep level in sweep mode, else register x 2
// as a signed 16-bit value (so 0x4000 gives -0x8000).
inline int16_t spu_current_volume(uint16_t reg, const SpuVolumeSweep& sweep) {
  return (reg & 0x8000) != 0 ? sweep.level : int16_t(uint16_t(reg << 1));
}

// Raises the SPU interrupt for 8-byte unit u unless it is already latched.
void spu_irq_raise(uint32_t unit);

// The IRQ test over the 8-byte units of [a, b]: out of line, since it only
// matters while ctrl bit 6 is set.
void spu_irq_test_range(uint32_t a, uint32_t b);
inline void spu_irq_test(uint32_t a, uint32_t b) {
  if ((g_spu.regs[kSpuRegCtrl] & kSpuCtrlIrq) != 0) spu_irq_test_range(a, b);
}

// Appends a voice entry (registers of voice v) to the SPU event ring.
void spu_event_voice(uint8_t kind, uint32_t v, uint32_t addr);

// The rate rule shared by the envelope and the sweeps, in two halves: the
// increment that decides whether the level moves this sample, and the step
// it then moves by.  r is the 7-bit rate; never_rate is the rate whose zero
// increment stays zero (0x7F for attack, sustain and sweeps, 124 for release,
// -1 for decay).
inline int32_t spu_rate_inc(uint32_t r, bool increase, bool exponential, int32_t level, int32_t never_rate) {
  int32_t inc = r < 48 ? 0x8000 : 0x8000 >> ((r >> 2) - 11);
  if (exponential && increase && level >= 0x6000 && r >= 40) inc = r < 44 ? 0x4000 : inc >> 2;
  if (inc == 0 && int32_t(r) != never_rate) inc = 1;
  return inc;
}
inline int32_t spu_rate_move(uint32_t r, bool increase, bool exponential, int32_t level) {
  int32_t step = increase ? 7 - int32_t(r & 3) : -8 + int32_t(r & 3);
  if (r < 44) step *= 1 << (11 - (r >> 2));
  if (exponential && !increase) step = step * level >> 15;
  if (exponential && increase && level >= 0x6000 && r < 44) step >>= r < 40 ? 2 : 1;
  return step;
}
// One sample of the rule: true when the counter reached bit 15 and the level
// moves by step.
inline bool spu_rate_step(uint32_t r, bool increase, bool exponential, int32_t level, int32_t& counter,
                          int32_t never_rate, int32_t& step) {
  counter = spu_add_wrap(counter, spu_rate_inc(r, increase, exponential, level, never_rate));
  if ((counter & 0x8000) == 0) return false;
  counter = 0;
  step = spu_rate_move(r, increase, exponential, level);
  return true;
}

// One step of a volume sweep whose register has bit 15 set.
inline void spu_volume_sweep_step(SpuVolumeSweep& sw, uint16_t reg) {
  if ((reg & 0x8000) == 0) return;
  bool invert = (reg & 0x1000) != 0;
  int32_t level = invert ? -int32_t(sw.level) : sw.level;
  level = level < 0 ? 0 : (level > 0x7FFF ? 0x7FFF : level);
  int32_t step = 0;
  int32_t moved = level;
  if (spu_rate_step(reg & 0x7F, (reg & 0x2000) == 0, (reg & 0x4000) != 0, level, sw.counter, 0x7F, step))
    moved += step;
  moved = moved < 0 ? 0 : (moved > 0x7FFF ? 0x7FFF : moved);
  sw.level = int16_t(invert ? -moved : moved);
}

// What the next sweep step adds to the counter, for the catch-up's fast
// path: kSweepOff when the register is in fixed mode, kSweepFull when the
// step must run in full (the level is outside the range the step keeps).
constexpr int32_t kSweepOff = -1;
constexpr int32_t kSweepFull = -2;
inline int32_t spu_sweep_inc(const SpuVolumeSweep& sw, uint16_t reg) {
  if ((reg & 0x8000) == 0) return kSweepOff;
  int32_t level = (reg & 0x1000) != 0 ? -int32_t(sw.level) : sw.level;
  if (level < 0 || level > 0x7FFF) return kSweepFull;
  return spu_rate_inc(reg & 0x7F, (reg & 0x2000) == 0, (reg & 0x4000) != 0, level, 0x7F);
}

// One reverb tick on the averaged, clamped input; enable is ctrl bit 7.
void spu_reverb_tick(int16_t in_l, int16_t in_r, bool enable);

// Empties the output ring (state load, host flush).
inline void spu_output_ring_clear() {
  g_spu.out.read = 0;
  g_spu.out.count = 0;
}

// The 512 Gaussian interpolation weights, and the same weights in the four
// used together for fraction i: 0xFF - i, 0x1FF - i, 0x100 + i, i.
extern const int16_t (&kSpuGauss)[512];
struct SpuGaussQuad {
  alignas(8) int16_t w[256][4];
};
extern const SpuGaussQuad kSpuGaussQuad;
