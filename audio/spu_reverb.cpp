// One tick of the SPU reverb network (22,050 Hz, on averaged sample pairs):
// same-side and cross-side reflections through the reflection filter, four
// comb taps per side and two all-pass stages, with its delay lines in the
// work area from reverb_mbase x 8 to the end of SPU RAM.  The order of the
// memory accesses is the guest-visible one (each may raise the SPU IRQ), and
// every product of two 16-bit values is shifted by 15 on its own.
#include "audio/spu.h"
#include "audio/spu_internal.h"

namespace {

// Reverb configuration registers, as register-file indices.
enum ReverbReg : uint32_t {
  kApfOff1 = 0xE0, kApfOff2, kIirVol, kCombVol1, kCombVol2, kCombVol3, kCombVol4, kWallVol,
  kApfVol1, kApfVol2, kSameLDst, kSameRDst, kComb1L, kComb1R, kComb2L, kComb2R,
  kSameLSrc, kSameRSrc, kDiffLDst, kDiffRDst, kComb3L, kComb3R, kComb4L, kComb4R,
  kDiffLSrc, kDiffRSrc, kApf1L, kApf1R, kApf2L, kApf2R, kInVolL, kInVolR,
};

struct Work {
  uint32_t base;  // B: work-area start in bytes
  int64_t size;   // 0x80000 - B, at least 8
  int64_t cur;    // reverb_cur - B
  bool enable;
};

int32_t vol(uint32_t reg) { return int16_t(g_spu.regs[reg]); }
int32_t off(uint32_t reg) { return int32_t(g_spu.regs[reg]) * 8; }
int32_t mul(int32_t a, int32_t b) { return a * b >> 15; }

// A(x): the work-area address x bytes from the current position, by the
// true modulo (x may be negative or larger than the area).
inline uint32_t address(const Work& w, int32_t x) {
  int64_t rel = w.cur + x;
  // One add or subtract covers the usual case; the division is for offsets
  // beyond the area (a small area, or a position restored from a state).
  if (rel < 0) rel += w.size;
  else if (rel >= w.size) rel -= w.size;
  if (rel < 0 || rel >= w.size) {
    rel %= w.size;
    if (rel < 0) rel += w.size;
  }
  return uint32_t(w.base + rel);
}

inline int32_t rd(const Work& w, int32_t x) {
  uint32_t a = address(w, x);
  spu_irq_test(a, a);
  a &= 0x7FFFE;
  return int16_t(uint16_t(g_spu_ram[a] | g_spu_ram[a + 1] << 8));
}

inline void wr(const Work& w, int32_t x, int32_t value) {
  if (!w.enable) return;
  uint32_t a = address(w, x);
  spu_irq_test(a, a);
  a &= 0x7FFFE;
  uint16_t v = uint16_t(spu_clamp16(value));
  g_spu_ram[a] = uint8_t(v);
  g_spu_ram[a + 1] = uint8_t(v >> 8);
}

// Same-side or cross-side reflection into dst, reading src.
void reflect(const Work& w, uint32_t dst, uint32_t src, int32_t in) {
  int32_t t = rd(w, off(dst) - 2);
  int32_t d = rd(w, off(src));
  int64_t filtered = int64_t(in - t + mul(d, vol(kWallVol))) * vol(kIirVol) >> 15;
  wr(w, off(dst), int32_t(filtered) + t);
}

}  // namespace

void spu_reverb_tick(int16_t in_l, int16_t in_r, bool enable) {
  Work w;
  w.base = uint32_t(g_spu.regs[kSpuRegReverbBase]) * 8;
  w.size = int64_t(kSpuRamBytes) - w.base;
  w.cur = int64_t(g_spu.reverb_cur) - w.base;
  w.enable = enable;
  int32_t l_in = mul(vol(kInVolL), in_l);
  int32_t r_in = mul(vol(kInVolR), in_r);
  reflect(w, kSameLDst, kSameLSrc, l_in);
  reflect(w, kSameRDst, kSameRSrc, r_in);
  reflect(w, kDiffLDst, kDiffRSrc, l_in);
  reflect(w, kDiffRDst, kDiffLSrc, r_in);
  int32_t k1l = rd(w, off(kComb1L)), k2l = rd(w, off(kComb2L)), k3l = rd(w, off(kComb3L)),
          k4l = rd(w, off(kComb4L));
  int32_t k1r = rd(w, off(kComb1R)), k2r = rd(w, off(kComb2R)), k3r = rd(w, off(kComb3R)),
          k4r = rd(w, off(kComb4R));
  const int32_t apf1 = off(kApfOff1), apf2 = off(kApfOff2);
  const int32_t apf_vol1 = vol(kApfVol1), apf_vol2 = vol(kApfVol2);
  // All-pass 1: the re-read sees this tick's write only when the offset is 0.
  int32_t a = rd(w, off(kApf1L) - apf1);
  int32_t l = spu_clamp16(mul(k2l, vol(kCombVol2)) + mul(k1l, vol(kCombVol1)) + mul(k3l, vol(kCombVol3)) +
                          mul(k4l, vol(kCombVol4)) - mul(a, apf_vol1));
  wr(w, off(kApf1L), l);
  int32_t a2 = rd(w, off(kApf1L) - apf1);
  int32_t b = rd(w, off(kApf1R) - apf1);
  int32_t r = spu_clamp16(mul(k2r, vol(kCombVol2)) + mul(k1r, vol(kCombVol1)) + mul(k3r, vol(kCombVol3)) +
                          mul(k4r, vol(kCombVol4)) - mul(b, apf_vol1));
  wr(w, off(kApf1R), r);
  int32_t b2 = rd(w, off(kApf1R) - apf1);
  // All-pass 2.
  int32_t e = rd(w, off(kApf2L) - apf2);
  int32_t l2 = a2 + mul(l, apf_vol1) - mul(e, apf_vol2);
  wr(w, off(kApf2L), l2);
  int32_t e2 = rd(w, off(kApf2L) - apf2);
  int32_t f = rd(w, off(kApf2R) - apf2);
  int32_t r2 = b2 + mul(r, apf_vol1) - mul(f, apf_vol2);
  wr(w, off(kApf2R), r2);
  int32_t f2 = rd(w, off(kApf2R) - apf2);
  int32_t lf = spu_clamp16(e2 + mul(spu_clamp16(l2), apf_vol2));
  int32_t rf = spu_clamp16(f2 + mul(spu_clamp16(r2), apf_vol2));
  g_spu.reverb_out_l = mul(lf, vol(kSpuRegReverbVolL));
  g_spu.reverb_out_r = mul(rf, vol(kSpuRegReverbVolR));
  uint32_t next = (g_spu.reverb_cur + 2) & 0x7FFFE;
  g_spu.reverb_cur = next <= w.base ? w.base : next;
}
