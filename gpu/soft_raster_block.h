// The software rasterizer's eight-pixel write pass, shared by the textured
// triangle and sprite loops: modulation, semi-transparency, the mask rules
// and the store for a run of texels already read, eight pixels at a time in
// 16-bit lanes (GCC vector extensions; SSE2 for the two operations the
// extensions express poorly).  Exact: every lane computes what the
// per-pixel rules of soft_raster_internal.h compute.  Callers must only use
// it where no pixel of the run can be a texel or CLUT entry read for the
// same run (texture_may_feed_back), since all texels are read first.
#pragma once
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gpu/soft_raster_internal.h"

constexpr int kSpanBlock = 64;  // pixels per block of the span loops

#if defined(__GNUC__)
#define SW_HAVE_BLOCK_WRITE 1

typedef uint16_t V8u __attribute__((vector_size(16)));
typedef int32_t V8i __attribute__((vector_size(32)));

inline V8u load8(const uint16_t* p) {
  V8u v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
inline V8u splat8(uint32_t x) {
  uint16_t h = static_cast<uint16_t>(x);
  return V8u{h, h, h, h, h, h, h, h};
}
// Eight int32 values 0..31 to 16-bit lanes.
inline V8u narrow8(const int32_t* p) {
#if defined(__SSE2__)
  __m128i lo, hi;
  __builtin_memcpy(&lo, p, sizeof lo);
  __builtin_memcpy(&hi, p + 4, sizeof hi);
  __m128i packed = _mm_packs_epi32(lo, hi);
  V8u v;
  __builtin_memcpy(&v, &packed, sizeof v);
  return v;
#else
  V8i v;
  __builtin_memcpy(&v, p, sizeof v);
  return __builtin_convertvector(v, V8u);
#endif
}
inline V8u min31(V8u x) {
#if defined(__SSE2__)
  // Signed 16-bit minimum (one instruction); the values here stay below 1024.
  __m128i a, r;
  __builtin_memcpy(&a, &x, sizeof a);
  r = _mm_min_epi16(a, _mm_set1_epi16(31));
  V8u out;
  __builtin_memcpy(&out, &r, sizeof out);
  return out;
#else
  return x > splat8(31) ? splat8(31) : x;
#endif
}

template <int Mode>
inline V8u blend8(V8u b, V8u f) {
  const V8u m5 = splat8(31);
  b &= splat8(0x7FFF);
  f &= splat8(0x7FFF);
  if constexpr (Mode == 0) return (b + f - ((b ^ f) & splat8(0x0421))) >> 1;
  V8u out = splat8(0);
  for (int sh = 0; sh <= 10; sh += 5) {
    V8u bc = (b >> sh) & m5, fc = (f >> sh) & m5, r;
    if constexpr (Mode == 1) r = min31(bc + fc);
    if constexpr (Mode == 2) r = fc < bc ? bc - fc : splat8(0);
    if constexpr (Mode == 3) r = min31(bc + (fc >> 2));
    out |= r << sh;
  }
  return out;
}

// Writes n pixels at out from texels tex[0..n) (tex must hold zeros up to
// the next multiple of 8, so the padding lanes write nothing); with Colour
// the per-pixel modulation colours come from rb, gb, bb (also readable up
// to the next multiple of 8), otherwise from g_sw.  Returns whether any
// pixel was written.
template <int Semi, bool Raw, bool Colour>
inline bool sw_block_write(uint16_t* out, const uint16_t* tex, int n, const int32_t* rb, const int32_t* gb,
                           const int32_t* bb, const PixelRules& rules) {
  const V8u mod_r = splat8(static_cast<uint32_t>(g_sw.mod_r)), mod_g = splat8(static_cast<uint32_t>(g_sw.mod_g)),
            mod_b = splat8(static_cast<uint32_t>(g_sw.mod_b));
  const V8u check = splat8(rules.check), setbit = splat8(rules.setbit), zero = splat8(0);
  alignas(16) uint16_t dst[kSpanBlock + 8];
  V8u any = zero;
  for (int k0 = 0; k0 < n; k0 += kSpanBlock) {
    const int m = n - k0 < kSpanBlock ? n - k0 : kSpanBlock;
    __builtin_memcpy(dst, out + k0, static_cast<size_t>(m) * 2);
    for (int k = 0; k < m; k += 8) {
      const V8u t = load8(tex + k0 + k), b = load8(dst + k);
      V8u c;
      if constexpr (Raw) {
        c = t & splat8(0x7FFF);
      } else {
        V8u cr = mod_r, cg = mod_g, cb = mod_b;
        if constexpr (Colour) {
          cr = narrow8(rb + k0 + k);
          cg = narrow8(gb + k0 + k);
          cb = narrow8(bb + k0 + k);
        }
        c = min31((cr * (t & splat8(31))) >> 4) | (min31((cg * ((t >> 5) & splat8(31))) >> 4) << 5) |
            (min31((cb * ((t >> 10) & splat8(31))) >> 4) << 10);
      }
      if constexpr (Semi != kSemiOff) {
        const V8u sel = zero - (t >> 15);
        c = (blend8<Semi>(b, c) & sel) | (c & ~sel);
      }
      const V8u write = (t != zero) & ((b & check) == zero);
      const V8u res = (write & (c | setbit)) | (~write & b);
      __builtin_memcpy(dst + k, &res, sizeof res);
      any |= write;
    }
    __builtin_memcpy(out + k0, dst, static_cast<size_t>(m) * 2);
  }
  uint64_t halves[2];
  __builtin_memcpy(halves, &any, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}
#endif
