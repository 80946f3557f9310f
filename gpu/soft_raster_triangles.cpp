// Software triangles: flat, Gouraud, textured and Gouraud-textured, each
// drawn into the VRAM pass, the scaled pass and the side-buffer pass by one
// edge walker.
//
// Edge walking: vertices ordered by y (stable, attributes travel with their
// vertex); an edge's x on row y is floor(xa*2^32 + 0xFFFFF800 + slope*(y -
// ya)) with the 32.32 slope taken away from zero; rows top..bottom-1; span
// [min, max) of the long and short edge.  Attributes interpolate in float:
// along an edge with t = (y - ya) / dy, across a span with t = (x - xl) /
// (xr - xl), so the first pixel takes the left edge's values exactly.
//
// Speed: span attributes are computed four pixels at a time (bit-identical
// to the per-pixel formula); unfiltered affine textured spans are
// instantiated per texel depth, blend mode and modulation kind and, unless
// the primitive may draw over its own texture, read a run of texels and
// then write it eight pixels at a time (soft_raster_block.h); spans that may
// feed back keep the per-pixel order.  Perspective and filtered spans share
// one general loop: they are rare and dominated by their own arithmetic.
// The oracle tests compare every path with a per-pixel transcription.
#include <algorithm>

#include "gpu/soft_raster_block.h"
#include "gpu/soft_raster_internal.h"

namespace {

// --- edges -----------------------------------------------------------------

inline int64_t edge_slope(int xa, int ya, int xb, int yb) {
  int64_t dy = static_cast<int64_t>(yb) - ya;
  int64_t dx = static_cast<int64_t>(xb) - xa;
  int64_t adj = dx > 0 ? dy - 1 : (dx < 0 ? -(dy - 1) : 0);
  return (dx * (int64_t{1} << 32) + adj) / dy;
}

inline int64_t edge_start(int xa, int ya, int64_t slope, int y) {
  return static_cast<int64_t>(xa) * (int64_t{1} << 32) + 0xFFFFF800LL + slope * (static_cast<int64_t>(y) - ya);
}

inline int edge_int(int64_t x) { return static_cast<int>(x >> 32); }

// One row of a triangle as the walker hands it to a span routine.
struct TriRow {
  int y;
  int x_short, x_long;
  const TriVertex* sa;  // short edge, from sa to sb
  const TriVertex* sb;
  float ts;             // position along the short edge
  float tl;             // position along the long edge (top to bottom)
};

// Calls row_fn for every row of the triangle inside the clip rows.
template <class RowFn>
inline void walk_triangle(const ClipBox& c, const TriVertex* v, RowFn&& row_fn) {
  const TriVertex* a = &v[0];
  const TriVertex* b = &v[1];
  const TriVertex* d = &v[2];
  if (b->y < a->y) std::swap(a, b);
  if (d->y < b->y) std::swap(b, d);
  if (b->y < a->y) std::swap(a, b);
  const TriVertex* top = a;
  const TriVertex* mid = b;
  const TriVertex* bot = d;
  int h = bot->y - top->y;
  if (h <= 0) return;
  int h1 = mid->y - top->y, h2 = bot->y - mid->y;
  int y0 = std::max(top->y, c.top);
  int y1 = std::min(bot->y - 1, c.bottom);
  if (y0 > y1) return;
  int64_t long_slope = edge_slope(top->x, top->y, bot->x, bot->y);
  int64_t long_x = edge_start(top->x, top->y, long_slope, y0);
  int64_t up_slope = h1 > 0 ? edge_slope(top->x, top->y, mid->x, mid->y) : 0;
  int64_t lo_slope = h2 > 0 ? edge_slope(mid->x, mid->y, bot->x, bot->y) : 0;
  float fh = static_cast<float>(h);
  float fh1 = static_cast<float>(h1 != 0 ? h1 : 1);
  float fh2 = static_cast<float>(h2 != 0 ? h2 : 1);
  TriRow r;
  for (int y = y0; y <= y1; ++y, long_x += long_slope) {
    r.y = y;
    r.x_long = edge_int(long_x);
    if (y < mid->y) {
      r.x_short = edge_int(edge_start(top->x, top->y, up_slope, y));
      r.sa = top;
      r.sb = mid;
      r.ts = static_cast<float>(y - top->y) / fh1;
    } else {
      r.x_short = edge_int(edge_start(mid->x, mid->y, lo_slope, y));
      r.sa = mid;
      r.sb = bot;
      r.ts = static_cast<float>(y - mid->y) / fh2;
    }
    r.tl = static_cast<float>(y - top->y) / fh;
    row_fn(r, top, bot);
  }
}

// Span of one row: [xl, xr) unclipped, [xs, xe) clipped; left_short tells
// which edge is the left one.
struct Span {
  int xl, xr, xs, xe;
  bool left_short;
};
inline Span make_span(const TriRow& r, const ClipBox& c) {
  Span s;
  s.left_short = r.x_short < r.x_long;
  s.xl = s.left_short ? r.x_short : r.x_long;
  s.xr = s.left_short ? r.x_long : r.x_short;
  s.xs = std::max(s.xl, c.left);
  s.xe = std::min(s.xr, c.right + 1);
  return s;
}

inline float lerp(float a, float b, float t) { return a + t * (b - a); }

// --- flat ------------------------------------------------------------------

template <int Semi>
void flat_triangle(const RasterTarget& t, const ClipBox& c, const TriVertex* v, uint16_t colour) {
  PixelRules rules = sw_pixel_rules(t);
  const bool plain = Semi == kSemiOff && rules.check == 0;
  const uint16_t out = static_cast<uint16_t>(colour | rules.setbit);
  walk_triangle(c, v, [&](const TriRow& r, const TriVertex*, const TriVertex*) {
    Span s = make_span(r, c);
    if (s.xs >= s.xe) return;
    uint16_t* row = t.buf + static_cast<size_t>(r.y) * static_cast<size_t>(t.row_len);
    bool wrote = false;
    if (plain) {
      std::fill(row + s.xs, row + s.xe, out);
      wrote = true;
    } else {
      for (int x = s.xs; x < s.xe; ++x) wrote |= sw_put_untextured<Semi>(row + x, colour, rules);
    }
    if (wrote && rules.marks) psx_sw_dirty_mark_row(static_cast<unsigned>(r.y));
  });
}

// Span attributes in blocks: out[k] = (int)(a + ((float)(first + k) / fd) *
// d) for every attribute, four pixels at a time.  Vector float division,
// products, sums and truncation round exactly as their scalar forms, so the
// values are bit-identical to the per-pixel formula; computing them ahead
// takes the long float chain out of the fetch loop, which then overlaps
// several pixels' memory reads (textured spans ran about twice as fast).
struct SpanLerp {
  float a, d;
  int32_t* out;  // kSpanBlock entries
};

#if defined(__GNUC__)
typedef float V4f __attribute__((vector_size(16)));
typedef int32_t V4i __attribute__((vector_size(16)));

template <int N>
inline void span_lerp(int first, int count, float fd, const SpanLerp (&jobs)[N]) {
  const V4f vfd = {fd, fd, fd, fd};
  V4f a[N], d[N];
  for (int i = 0; i < N; ++i) {
    a[i] = V4f{jobs[i].a, jobs[i].a, jobs[i].a, jobs[i].a};
    d[i] = V4f{jobs[i].d, jobs[i].d, jobs[i].d, jobs[i].d};
  }
  V4i j = {first, first + 1, first + 2, first + 3};
  const V4i four = {4, 4, 4, 4};
  for (int k = 0; k < count; k += 4, j += four) {
    V4f tx = __builtin_convertvector(j, V4f) / vfd;
#pragma GCC unroll 8
    for (int i = 0; i < N; ++i) {
      V4i r = __builtin_convertvector(a[i] + tx * d[i], V4i);
      __builtin_memcpy(jobs[i].out + k, &r, sizeof r);
    }
  }
}
#else
template <int N>
inline void span_lerp(int first, int count, float fd, const SpanLerp (&jobs)[N]) {
  for (int k = 0; k < count; ++k) {
    float tx = static_cast<float>(first + k) / fd;
    for (const SpanLerp& job : jobs) job.out[k] = static_cast<int32_t>(job.a + tx * job.d);
  }
}
#endif

// --- Gouraud ---------------------------------------------------------------

// Edge colours are whole numbers: start + (int)(t * (end - start)).
inline int edge_channel(float a, float b, float t) { return static_cast<int>(a) + static_cast<int>(t * (b - a)); }

template <int Semi>
void shaded_triangle(const RasterTarget& t, const ClipBox& c, const TriVertex* v) {
  const PixelRules rules = sw_pixel_rules(t);
  alignas(16) int32_t rb[kSpanBlock], gb[kSpanBlock], bb[kSpanBlock];
  walk_triangle(c, v, [&](const TriRow& r, const TriVertex* top, const TriVertex* bot) {
    Span s = make_span(r, c);
    if (s.xs >= s.xe) return;
    int sr = edge_channel(r.sa->r, r.sb->r, r.ts), sg = edge_channel(r.sa->g, r.sb->g, r.ts),
        sb = edge_channel(r.sa->b, r.sb->b, r.ts);
    int lr = edge_channel(top->r, bot->r, r.tl), lg = edge_channel(top->g, bot->g, r.tl),
        lb = edge_channel(top->b, bot->b, r.tl);
    const int cr0 = s.left_short ? sr : lr, cg0 = s.left_short ? sg : lg, cb0 = s.left_short ? sb : lb;
    const float fd = static_cast<float>(s.xr > s.xl ? s.xr - s.xl : 1);
    // The pixel colour is left + (int)(t * (right - left)): the blocks hold
    // the truncated products (a = 0), the left value is added below.
    const SpanLerp jobs[3] = {{0.0f, static_cast<float>((s.left_short ? lr : sr) - cr0), rb},
                              {0.0f, static_cast<float>((s.left_short ? lg : sg) - cg0), gb},
                              {0.0f, static_cast<float>((s.left_short ? lb : sb) - cb0), bb}};
    uint16_t* row = t.buf + static_cast<size_t>(r.y) * static_cast<size_t>(t.row_len);
    bool wrote = false;
    for (int x0 = s.xs; x0 < s.xe; x0 += kSpanBlock) {
      const int n = s.xe - x0 < kSpanBlock ? s.xe - x0 : kSpanBlock;
      span_lerp(x0 - s.xl, n, fd, jobs);
      uint16_t* out = row + x0;
      // Both ends lie in 0..31 and t in [0, 1), so no clamp is needed.
      for (int k = 0; k < n; ++k) {
        uint32_t colour = static_cast<uint32_t>(cr0 + rb[k]) | (static_cast<uint32_t>(cg0 + gb[k]) << 5) |
                          (static_cast<uint32_t>(cb0 + bb[k]) << 10);
        wrote |= sw_put_untextured<Semi>(out + k, static_cast<uint16_t>(colour), rules);
      }
    }
    if (wrote && rules.marks) psx_sw_dirty_mark_row(static_cast<unsigned>(r.y));
  });
}

// --- textured --------------------------------------------------------------

// Edge values of the textured walkers for one edge at position t.
struct TexEdge {
  float u, v, r, g, b, uw, vw, w;
};
inline TexEdge tex_edge(const TriVertex* a, const TriVertex* b, float t, bool shaded, bool persp) {
  TexEdge e{};
  e.u = lerp(a->u, b->u, t);
  e.v = lerp(a->v, b->v, t);
  if (shaded) {
    e.r = lerp(a->r, b->r, t);
    e.g = lerp(a->g, b->g, t);
    e.b = lerp(a->b, b->b, t);
  }
  if (persp) {
    e.uw = lerp(a->u * a->w, b->u * b->w, t);
    e.vw = lerp(a->v * a->w, b->v * b->w, t);
    e.w = lerp(a->w, b->w, t);
  }
  return e;
}

// Texel addresses of a block: ub[k] becomes the VRAM index of the page word
// holding texel (ub[k] & 255, vb[k] & 255) after the texture window, and
// vb[k] the bit position of a CLUT index inside that word (4/8-bit pages).
template <int Depth>
inline void texel_addresses(const TexelSource& src, int count, int32_t* ub, int32_t* vb) {
  constexpr int kUShift = Depth == 2 ? 0 : (Depth == 1 ? 1 : 2);  // texels per word: 1, 2, 4
  constexpr int kBitShift = Depth == 1 ? 3 : 2;                    // bits per texel: 8 or 4
#if defined(__GNUC__)
  const V4i m255 = {255, 255, 255, 255}, m511 = {511, 511, 511, 511}, m1023 = {1023, 1023, 1023, 1023};
  const int32_t ua = static_cast<int32_t>(src.u_and), uo = static_cast<int32_t>(src.u_or);
  const int32_t va = static_cast<int32_t>(src.v_and), vo = static_cast<int32_t>(src.v_or);
  const int32_t pc = static_cast<int32_t>(src.page_col), pr = static_cast<int32_t>(src.page_row);
  const V4i uand = {ua, ua, ua, ua}, uor = {uo, uo, uo, uo}, vand = {va, va, va, va}, vor = {vo, vo, vo, vo};
  const V4i col = {pc, pc, pc, pc}, row = {pr, pr, pr, pr};
  for (int k = 0; k < count; k += 4) {
    V4i u, v;
    __builtin_memcpy(&u, ub + k, sizeof u);
    __builtin_memcpy(&v, vb + k, sizeof v);
    u = ((u & m255) & uand) | uor;
    v = ((v & m255) & vand) | vor;
    V4i addr = (((row + v) & m511) << 10) + ((col + (u >> kUShift)) & m1023);
    V4i bit = (u & ((1 << kUShift) - 1)) << kBitShift;
    __builtin_memcpy(ub + k, &addr, sizeof addr);
    __builtin_memcpy(vb + k, &bit, sizeof bit);
  }
#else
  for (int k = 0; k < count; ++k) {
    uint32_t u = ((static_cast<uint32_t>(ub[k]) & 255) & src.u_and) | src.u_or;
    uint32_t v = ((static_cast<uint32_t>(vb[k]) & 255) & src.v_and) | src.v_or;
    ub[k] = static_cast<int32_t>((((src.page_row + v) & 511) << 10) + ((src.page_col + (u >> kUShift)) & 1023));
    vb[k] = static_cast<int32_t>((u & ((1u << kUShift) - 1)) << kBitShift);
  }
#endif
}

// Unfiltered affine span: the common case.
template <int Depth, int Semi, bool Raw, bool Shaded>
void tex_span_fast(uint16_t* row, const Span& s, const TexEdge& l, const TexEdge& rt, const TexelSource& src_in,
                   const PixelRules& rules_in, bool& wrote) {
  // Local copies: the pixel stores could otherwise alias them, forcing a
  // reload per pixel.
  const TexelSource src = src_in;
  const PixelRules rules = rules_in;
  bool any = false;
  constexpr bool kColour = Shaded && !Raw;
  const float fd = static_cast<float>(s.xr > s.xl ? s.xr - s.xl : 1);
  const uint32_t mr = static_cast<uint32_t>(g_sw.mod_r), mg = static_cast<uint32_t>(g_sw.mod_g),
                 mb = static_cast<uint32_t>(g_sw.mod_b);
  alignas(16) int32_t ub[kSpanBlock], vb[kSpanBlock], rb[kSpanBlock], gb[kSpanBlock], bb[kSpanBlock];
  for (int x0 = s.xs; x0 < s.xe; x0 += kSpanBlock) {
    const int n = s.xe - x0 < kSpanBlock ? s.xe - x0 : kSpanBlock;
    if constexpr (kColour) {
      const SpanLerp jobs[5] = {{l.u, rt.u - l.u, ub}, {l.v, rt.v - l.v, vb}, {l.r, rt.r - l.r, rb},
                                {l.g, rt.g - l.g, gb}, {l.b, rt.b - l.b, bb}};
      span_lerp(x0 - s.xl, n, fd, jobs);
    } else {
      const SpanLerp jobs[2] = {{l.u, rt.u - l.u, ub}, {l.v, rt.v - l.v, vb}};
      span_lerp(x0 - s.xl, n, fd, jobs);
    }
    texel_addresses<Depth>(src, n, ub, vb);
    uint16_t* out = row + x0;
    const uint16_t* vram = src.vram;
    for (int k = 0; k < n; ++k) {
      uint16_t texel = vram[ub[k]];
      if constexpr (Depth != 2) {
        uint32_t index = (static_cast<uint32_t>(texel) >> vb[k]) & (Depth == 1 ? 0xFF : 0xF);
        texel = vram[src.clut_row + ((src.clut_x + index) & 1023)];
      }
      if (texel == 0) continue;
      uint32_t c;
      if constexpr (Raw) {
        c = texel & 0x7FFFu;
      } else if constexpr (Shaded) {
        // The interpolated colour stays between its two edge values (0..31).
        c = sw_modulate(texel, static_cast<uint32_t>(rb[k]), static_cast<uint32_t>(gb[k]),
                        static_cast<uint32_t>(bb[k]));
      } else {
        c = sw_modulate(texel, mr, mg, mb);
      }
      any |= sw_put_textured<Semi>(out + k, texel, c, rules);
    }
  }
  wrote |= any;
}

#if defined(SW_HAVE_BLOCK_WRITE)
// Unfiltered affine span in three block passes: attributes and texel
// addresses four pixels at a time, the texel reads one by one, then
// modulation, blending, the mask rules and the write eight pixels at a time
// in 16-bit lanes.  Reading every texel of a block before writing any pixel
// of it is only the same as the per-pixel order when the drawn pixels
// cannot be texels or CLUT entries of this primitive; the caller chooses
// this path only then (texture_may_feed_back).  Measured with
// bench_soft_raster: textured, blended triangles ran about 2.5 times as
// fast as with the per-pixel loop.
template <int Depth, int Semi, bool Raw, bool Shaded>
void tex_span_block(uint16_t* row, const Span& s, const TexEdge& l, const TexEdge& rt, const TexelSource& src_in,
                    const PixelRules& rules_in, bool& wrote) {
  constexpr bool kColour = Shaded && !Raw;
  constexpr uint32_t kIndexMask = Depth == 1 ? 0xFF : 0xF;
  const TexelSource src = src_in;
  const PixelRules rules = rules_in;
  const float fd = static_cast<float>(s.xr > s.xl ? s.xr - s.xl : 1);
  // The CLUT as one run of VRAM when it does not wrap past column 1023.
  const uint16_t* clut_flat =
      (src.clut_x & 1023) + kIndexMask < 1024 ? src.vram + src.clut_row + (src.clut_x & 1023) : nullptr;
  alignas(32) int32_t ub[kSpanBlock], vb[kSpanBlock], rb[kSpanBlock], gb[kSpanBlock], bb[kSpanBlock];
  alignas(16) uint16_t tex[kSpanBlock + 8];
  bool any = false;
  for (int x0 = s.xs; x0 < s.xe; x0 += kSpanBlock) {
    const int n = s.xe - x0 < kSpanBlock ? s.xe - x0 : kSpanBlock;
    if constexpr (kColour) {
      const SpanLerp jobs[5] = {{l.u, rt.u - l.u, ub}, {l.v, rt.v - l.v, vb}, {l.r, rt.r - l.r, rb},
                                {l.g, rt.g - l.g, gb}, {l.b, rt.b - l.b, bb}};
      span_lerp(x0 - s.xl, (n + 7) & ~7, fd, jobs);
    } else {
      const SpanLerp jobs[2] = {{l.u, rt.u - l.u, ub}, {l.v, rt.v - l.v, vb}};
      span_lerp(x0 - s.xl, n, fd, jobs);
    }
    texel_addresses<Depth>(src, n, ub, vb);
    if (Depth == 2) {
      for (int k = 0; k < n; ++k) tex[k] = src.vram[ub[k]];
    } else if (clut_flat != nullptr) {
      for (int k = 0; k < n; ++k)
        tex[k] = clut_flat[(static_cast<uint32_t>(src.vram[ub[k]]) >> vb[k]) & kIndexMask];
    } else {
      for (int k = 0; k < n; ++k) {
        uint32_t index = (static_cast<uint32_t>(src.vram[ub[k]]) >> vb[k]) & kIndexMask;
        tex[k] = src.vram[src.clut_row + ((src.clut_x + index) & 1023)];
      }
    }
    __builtin_memset(tex + n, 0, 16);  // padding lanes write nothing
    any |= sw_block_write<Semi, Raw, kColour>(row + x0, tex, n, rb, gb, bb, rules);
  }
  if (any) wrote = true;
}
#endif

// Perspective and/or filtered span.
void tex_span_general(uint16_t* row, const Span& s, const TexEdge& l, const TexEdge& rt, const TexelSource& src,
                      const PixelRules& rules, int semi, bool raw, bool shaded, bool persp, bool filter,
                      float offset, bool& wrote) {
  float fd = static_cast<float>(s.xr > s.xl ? s.xr - s.xl : 1);
  for (int x = s.xs; x < s.xe; ++x) {
    float tx = static_cast<float>(x - s.xl) / fd;
    float u = lerp(l.u, rt.u, tx), v = lerp(l.v, rt.v, tx);
    if (persp) {
      float w = lerp(l.w, rt.w, tx);
      if (w > 1e-12f) {
        u = lerp(l.uw, rt.uw, tx) / w;
        v = lerp(l.vw, rt.vw, tx) / w;
      }
    }
    uint16_t texel = filter ? sw_filtered(src, u + offset, v + offset)
                            : sw_fetch_any(src, static_cast<uint32_t>(static_cast<int>(u)) & 255,
                                           static_cast<uint32_t>(static_cast<int>(v)) & 255);
    if (texel == 0) continue;
    uint32_t k;
    if (raw) {
      k = texel & 0x7FFFu;
    } else if (shaded) {
      k = sw_modulate(texel, static_cast<uint32_t>(static_cast<int>(lerp(l.r, rt.r, tx))),
                      static_cast<uint32_t>(static_cast<int>(lerp(l.g, rt.g, tx))),
                      static_cast<uint32_t>(static_cast<int>(lerp(l.b, rt.b, tx))));
    } else {
      k = sw_modulate(texel, static_cast<uint32_t>(g_sw.mod_r), static_cast<uint32_t>(g_sw.mod_g),
                      static_cast<uint32_t>(g_sw.mod_b));
    }
    switch (semi) {
      case 0: wrote |= sw_put_textured<0>(row + x, texel, k, rules); break;
      case 1: wrote |= sw_put_textured<1>(row + x, texel, k, rules); break;
      case 2: wrote |= sw_put_textured<2>(row + x, texel, k, rules); break;
      case 3: wrote |= sw_put_textured<3>(row + x, texel, k, rules); break;
      default: wrote |= sw_put_textured<kSemiOff>(row + x, texel, k, rules); break;
    }
  }
}

using FastSpan = void (*)(uint16_t*, const Span&, const TexEdge&, const TexEdge&, const TexelSource&,
                          const PixelRules&, bool&);

template <int Depth, int Semi, bool Raw, bool Shaded>
FastSpan pick_block_or_scalar(bool block) {
#if defined(SW_HAVE_BLOCK_WRITE)
  if (block) return tex_span_block<Depth, Semi, Raw, Shaded>;
#else
  (void)block;
#endif
  return tex_span_fast<Depth, Semi, Raw, Shaded>;
}
template <int Depth, int Semi>
FastSpan pick_fast_span_raw(bool raw, bool shaded, bool block) {
  if (raw) return pick_block_or_scalar<Depth, Semi, true, false>(block);
  return shaded ? pick_block_or_scalar<Depth, Semi, false, true>(block)
                : pick_block_or_scalar<Depth, Semi, false, false>(block);
}
template <int Depth>
FastSpan pick_fast_span_semi(int semi, bool raw, bool shaded, bool block) {
  switch (semi) {
    case 0: return pick_fast_span_raw<Depth, 0>(raw, shaded, block);
    case 1: return pick_fast_span_raw<Depth, 1>(raw, shaded, block);
    case 2: return pick_fast_span_raw<Depth, 2>(raw, shaded, block);
    case 3: return pick_fast_span_raw<Depth, 3>(raw, shaded, block);
    default: return pick_fast_span_raw<Depth, kSemiOff>(raw, shaded, block);
  }
}
FastSpan pick_fast_span(int depth, int semi, bool raw, bool shaded, bool block) {
  switch (depth) {
    case 2: return pick_fast_span_semi<2>(semi, raw, shaded, block);
    case 1: return pick_fast_span_semi<1>(semi, raw, shaded, block);
    default: return pick_fast_span_semi<0>(semi, raw, shaded, block);
  }
}

void textured_triangle(const RasterTarget& t, const TriVertex* v, const TexelSource& src, bool shaded, bool raw) {
  ClipBox c = sw_clip_box(t);
  PixelRules rules = sw_pixel_rules(t);
  int semi = sw_semi_selector();
  bool persp = g_sw.weights_valid != 0;
  bool filter = g_sw.filter_effective != 0;
  float offset = sw_filter_offset(t.scale);
  FastSpan fast = nullptr;
  if (!persp && !filter) {
    int ymin = std::min({v[0].y, v[1].y, v[2].y}), ymax = std::max({v[0].y, v[1].y, v[2].y});
    int xmin = std::min({v[0].x, v[1].x, v[2].x}), xmax = std::max({v[0].x, v[1].x, v[2].x});
    bool block = !texture_may_feed_back(t, src, std::max(ymin, c.top), std::min(ymax, c.bottom),
                                        std::max(xmin, c.left), std::min(xmax, c.right));
    fast = pick_fast_span(src.depth, semi, raw, shaded, block);
  }
  walk_triangle(c, v, [&](const TriRow& r, const TriVertex* top, const TriVertex* bot) {
    Span s = make_span(r, c);
    if (s.xs >= s.xe) return;
    TexEdge es = tex_edge(r.sa, r.sb, r.ts, shaded, persp);
    TexEdge el = tex_edge(top, bot, r.tl, shaded, persp);
    const TexEdge& left = s.left_short ? es : el;
    const TexEdge& right = s.left_short ? el : es;
    uint16_t* row = t.buf + static_cast<size_t>(r.y) * static_cast<size_t>(t.row_len);
    bool wrote = false;
    if (fast != nullptr) {
      fast(row, s, left, right, src, rules, wrote);
    } else {
      tex_span_general(row, s, left, right, src, rules, semi, raw, shaded, persp, filter, offset, wrote);
    }
    if (wrote && rules.marks) psx_sw_dirty_mark_row(static_cast<unsigned>(r.y));
  });
}

// --- passes ----------------------------------------------------------------

// Draws the three passes of one triangle; draw(target, vertices).
template <class Draw>
void triangle_passes(const TriVertex* v, Draw&& draw) {
  if (g_sw.vram != nullptr) draw(sw_vram_target(), v);
  int s = g_sw.scale;
  if (g_sw.scaled != nullptr) {
    TriVertex sv[3] = {v[0], v[1], v[2]};
    for (int i = 0; i < 3; ++i) {
      if (g_sw.precise_valid) {
        sv[i].x = sw_round_16_16(static_cast<int64_t>(g_sw.precise_x[i]) * s);
        sv[i].y = sw_round_16_16(static_cast<int64_t>(g_sw.precise_y[i]) * s);
      } else {
        sv[i].x = v[i].x * s;
        sv[i].y = v[i].y * s;
      }
    }
    draw(sw_scaled_target(), sv);
  }
  if (g_sw.wide_target != nullptr) {
    TriVertex wv[3] = {v[0], v[1], v[2]};
    int shift = sw_wide_shift_x();
    if (g_sw.precise_valid) {
      for (int i = 0; i < 3; ++i) {
        wv[i].x = sw_round_16_16(static_cast<int64_t>(g_sw.precise_x[i]) * s) + shift * s;
        wv[i].y = sw_round_16_16(static_cast<int64_t>(g_sw.precise_y[i]) * s);
      }
    } else {
      bool stretch = sw_wide_stretch_applies();
      for (int i = 0; i < 3; ++i) {
        wv[i].x = ((stretch ? sw_wide_stretch_x(v[i].x) : v[i].x) + shift) * s;
        wv[i].y = v[i].y * s;
      }
    }
    draw(sw_wide_target(), wv);
  }
}

void clear_per_triangle_flags() {
  g_sw.precise_valid = 0;
  g_sw.weights_valid = 0;
}

inline bool collinear(int x0, int y0, int x1, int y1, int x2, int y2) {
  return (static_cast<int64_t>(x1) - x0) * (static_cast<int64_t>(y2) - y0) ==
         (static_cast<int64_t>(x2) - x0) * (static_cast<int64_t>(y1) - y0);
}

void set_weights(TriVertex* v) {
  for (int i = 0; i < 3; ++i) v[i].w = g_sw.weights_valid ? g_sw.weight[i] : 1.0f;
}

void set_clamp_box(const TriVertex* v) {
  int box[4];
  sw_triangle_clamp_box(v[0].x, v[0].y, static_cast<int>(v[0].u), static_cast<int>(v[0].v), v[1].x, v[1].y,
                        static_cast<int>(v[1].u), static_cast<int>(v[1].v), v[2].x, v[2].y,
                        static_cast<int>(v[2].u), static_cast<int>(v[2].v), g_sw.weights_valid != 0, box);
  g_sw.clamp_umin = box[0];
  g_sw.clamp_vmin = box[1];
  g_sw.clamp_umax = box[2];
  g_sw.clamp_vmax = box[3];
}

}  // namespace

// --- walkers ---------------------------------------------------------------

void sw_raster_flat_triangle(const RasterTarget& t, const TriVertex* v, uint16_t colour) {
  ClipBox c = sw_clip_box(t);
  switch (sw_semi_selector()) {
    case 0: flat_triangle<0>(t, c, v, colour); break;
    case 1: flat_triangle<1>(t, c, v, colour); break;
    case 2: flat_triangle<2>(t, c, v, colour); break;
    case 3: flat_triangle<3>(t, c, v, colour); break;
    default: flat_triangle<kSemiOff>(t, c, v, colour); break;
  }
}

void sw_raster_shaded_triangle(const RasterTarget& t, const TriVertex* v) {
  ClipBox c = sw_clip_box(t);
  switch (sw_semi_selector()) {
    case 0: shaded_triangle<0>(t, c, v); break;
    case 1: shaded_triangle<1>(t, c, v); break;
    case 2: shaded_triangle<2>(t, c, v); break;
    case 3: shaded_triangle<3>(t, c, v); break;
    default: shaded_triangle<kSemiOff>(t, c, v); break;
  }
}

void sw_raster_textured_triangle(const RasterTarget& t, const TriVertex* v, const TexelSource& src) {
  // A neutral modulation colour (16) leaves every texel as it is.
  bool raw = g_sw.raw != 0 || (g_sw.mod_r == 16 && g_sw.mod_g == 16 && g_sw.mod_b == 16);
  textured_triangle(t, v, src, false, raw);
}

void sw_raster_shaded_textured_triangle(const RasterTarget& t, const TriVertex* v, const TexelSource& src,
                                        int raw) {
  textured_triangle(t, v, src, true, raw != 0);
}

void sw_triangle_clamp_box(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2,
                           int u2, int v2, bool weights_valid, int box[4]) {
  int64_t area = (static_cast<int64_t>(x1) - x0) * (static_cast<int64_t>(y2) - y0) -
                 (static_cast<int64_t>(x2) - x0) * (static_cast<int64_t>(y1) - y0);
  auto axis = [&](int a0, int a1, int a2, int* lo_out, int* hi_out) {
    int lo = std::min({a0, a1, a2}), hi = std::max({a0, a1, a2});
    if (!weights_valid) {
      // Numerators of d/dx and d/dy of the coordinate across the triangle.
      int64_t nx = static_cast<int64_t>(a0) * (y1 - y2) + static_cast<int64_t>(a1) * (y2 - y0) +
                   static_cast<int64_t>(a2) * (y0 - y1);
      int64_t ny = static_cast<int64_t>(a0) * (x2 - x1) + static_cast<int64_t>(a1) * (x0 - x2) +
                   static_cast<int64_t>(a2) * (x1 - x0);
      int64_t dir = nx == 0 ? ny : (ny == 0 ? nx : 0);
      if (area == 0) dir = 0;
      if (area < 0) dir = -dir;
      if (dir > 0 && lo < hi) --hi;
      if (dir < 0 && lo < hi) ++lo;
    }
    if ((lo ^ hi) > 255) {
      *lo_out = 0;
      *hi_out = 255;
    } else {
      *lo_out = lo & 255;
      *hi_out = hi & 255;
    }
  };
  axis(u0, u1, u2, &box[0], &box[2]);
  axis(v0, v1, v2, &box[1], &box[3]);
}

// --- operations ------------------------------------------------------------

void psx_sw_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour) {
  TriVertex v[3] = {};
  v[0].x = x0, v[0].y = y0, v[1].x = x1, v[1].y = y1, v[2].x = x2, v[2].y = y2;
  triangle_passes(v, [&](const RasterTarget& t, const TriVertex* tv) { sw_raster_flat_triangle(t, tv, colour); });
  clear_per_triangle_flags();
}

void psx_sw_draw_shaded_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2, int y2,
                                 uint16_t c2) {
  TriVertex v[3] = {};
  const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
  const uint16_t cs[3] = {c0, c1, c2};
  for (int i = 0; i < 3; ++i) {
    v[i].x = xs[i];
    v[i].y = ys[i];
    v[i].r = static_cast<float>(cs[i] & 31);
    v[i].g = static_cast<float>((cs[i] >> 5) & 31);
    v[i].b = static_cast<float>((cs[i] >> 10) & 31);
  }
  triangle_passes(v, [&](const RasterTarget& t, const TriVertex* tv) { sw_raster_shaded_triangle(t, tv); });
  clear_per_triangle_flags();
}

void psx_sw_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2,
                                   int y2, int u2, int v2, int clut_x, int clut_y, int tpage) {
  if (collinear(x0, y0, x1, y1, x2, y2)) {
    clear_per_triangle_flags();
    return;
  }
  TriVertex v[3] = {};
  const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2}, us[3] = {u0, u1, u2}, vs[3] = {v0, v1, v2};
  for (int i = 0; i < 3; ++i) {
    v[i].x = xs[i];
    v[i].y = ys[i];
    v[i].u = static_cast<float>(us[i]);
    v[i].v = static_cast<float>(vs[i]);
  }
  set_weights(v);
  if (g_sw.filter_effective) set_clamp_box(v);
  TexelSource src = sw_texel_source(tpage, clut_x, clut_y);
  triangle_passes(v, [&](const RasterTarget& t, const TriVertex* tv) { sw_raster_textured_triangle(t, tv, src); });
  clear_per_triangle_flags();
}

void psx_sw_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1,
                                          int v1, uint32_t c1, int x2, int y2, int u2, int v2, uint32_t c2,
                                          int clut_x, int clut_y, int tpage, int raw) {
  if (collinear(x0, y0, x1, y1, x2, y2)) {
    clear_per_triangle_flags();
    return;
  }
  TriVertex v[3] = {};
  const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2}, us[3] = {u0, u1, u2}, vs[3] = {v0, v1, v2};
  const uint32_t cs[3] = {c0, c1, c2};
  for (int i = 0; i < 3; ++i) {
    v[i].x = xs[i];
    v[i].y = ys[i];
    v[i].u = static_cast<float>(us[i]);
    v[i].v = static_cast<float>(vs[i]);
    v[i].r = static_cast<float>((cs[i] >> 3) & 31);
    v[i].g = static_cast<float>((cs[i] >> 11) & 31);
    v[i].b = static_cast<float>((cs[i] >> 19) & 31);
  }
  set_weights(v);
  if (g_sw.filter_effective) set_clamp_box(v);
  TexelSource src = sw_texel_source(tpage, clut_x, clut_y);
  triangle_passes(
      v, [&](const RasterTarget& t, const TriVertex* tv) { sw_raster_shaded_textured_triangle(t, tv, src, raw); });
  clear_per_triangle_flags();
}
