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

// The rate rule shared by the envelope and the sweeps.  r is the 7-bit rate;
// never_rate is the rate whose zero increment stays zero (0x7F for attack,
// sustain and sweeps, 124 for release, -1 for decay).  True when the counter
// reached bit 15 and the level moves by step.
inline bool spu_rate_step(uint32_t r, bool increase, bool exponential, int32_t level, int32_t& counter,
                          int32_t never_rate, int32_t& step) {
  step = increase ? 7 - int32_t(r & 3) : -8 + int32_t(r & 3);
  if (r < 44) step *= 1 << (11 - (r >> 2));
  int32_t inc = r < 48 ? 0x8000 : 0x8000 >> ((r >> 2) - 11);
  if (exponential) {
    if (!increase) {
      step = step * level >> 15;
    } else if (level >= 0x6000) {
      if (r < 40) {
        step >>= 2;
      } else if (r < 44) {
        step >>= 1;
        inc = 0x4000;
      } else {
        inc >>= 2;
      }
    }
  }
  if (inc == 0 && int32_t(r) != never_rate) inc = 1;
  counter += inc;
  if ((counter & 0x8000) == 0) return false;
  counter = 0;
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

// One reverb tick on the averaged, clamped input; enable is ctrl bit 7.
void spu_reverb_tick(int16_t in_l, int16_t in_r, bool enable);

// Empties the output ring (state load, host flush).
inline void spu_output_ring_clear() {
  g_spu.out.read = 0;
  g_spu.out.count = 0;
}

// The 512 Gaussian interpolation weights.
extern const int16_t kSpuGauss[512];
