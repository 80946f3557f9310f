// The GLSL sources of the OpenGL renderer.  Sections: shared pieces, the
// full-screen and present stages, the primitive stages, the VRAM-space
// stages.  A native 16-bit word holds red in bits 0-4, green 5-9, blue
// 10-14 and the mask (STP) bit 15; a texel word of 0 is transparent.
// Colours are 0..1; the surfaces store 5-bit channels in the k*8/255 basis
// when u_accurate is set, else k/31, and the mask bit in alpha.
#include "render_gl/gl_shader_sources.h"

#define VT_GLSL_VERSION "#version 330\n"

// ---- shared pieces ---------------------------------------------------------

// Both primitive vertex stages.  a = mask + 2 (sz + 65536 cp + 131072 dith)
// encodes the flat vertex's mask bit, PGXP SZ, perspective-colour and
// dither flags; a negative code is a depth-clear vertex.  The PGXP depth
// maps SZ onto 0..1 with a near bias for the colour pass.
#define VT_GLSL_PRIMITIVE_COMMON                                                  \
  "uniform float u_shift;\n"                                                      \
  "uniform float u_xoff;\n"                                                       \
  "uniform float u_xhalf;\n"                                                      \
  "uniform float u_xscale;\n"                                                     \
  "uniform float u_xcenter;\n"                                                    \
  "uniform float u_zbias;\n"                                                      \
  "float pgxp_depth(float sz) {\n"                                                \
  "  float b = sz * (1.0 - u_zbias) - (u_zbias > 0.0 ? 48.0 : 0.0);\n"            \
  "  return 1.0 - 512.0 / (max(b, 1.0) + 256.0);\n"                              \
  "}\n"                                                                           \
  "vec2 native_ndc(vec2 pos) {\n"                                                 \
  "  float xb = pos.x;\n"                                                         \
  "  if (u_xscale < 0.0) {\n"                                                     \
  "    float s = -u_xscale;\n"                                                    \
  "    float h = u_xhalf / s;\n"                                                  \
  "    float l = u_xcenter - h;\n"                                                \
  "    float r = u_xcenter + h;\n"                                                \
  "    if (xb < l) xb = l + (xb - l) * s;\n"                                      \
  "    else if (xb > r) xb = r + (xb - r) * s;\n"                                 \
  "  } else {\n"                                                                  \
  "    xb = (xb - u_xcenter) * u_xscale + u_xcenter;\n"                           \
  "  }\n"                                                                         \
  "  return vec2((xb + u_shift + u_xoff) / u_xhalf - 1.0, (pos.y + u_shift) / 256.0 - 1.0);\n" \
  "}\n"

// Both primitive fragment stages: the 4x4 ordered dither into the
// surface's 5-bit basis, by native position (1) or output pixel (2).
#define VT_GLSL_DITHER                                                            \
  "uniform int u_dither;\n"                                                       \
  "uniform int u_accurate;\n"                                                     \
  "const float kDither[16] = float[16](-4.0, 0.0, -3.0, 1.0, 2.0, -2.0, 3.0, -1.0,\n" \
  "                                    -3.0, 1.0, -4.0, 0.0, 3.0, -1.0, 2.0, -2.0);\n" \
  "vec3 basis5(vec3 k) { return u_accurate != 0 ? k * 8.0 / 255.0 : k / 31.0; }\n" \
  "vec3 dither(vec3 c, vec2 npos, int eligible) {\n"                              \
  "  if (u_dither == 0 || eligible == 0) return c;\n"                             \
  "  ivec2 p = (u_dither == 2 ? ivec2(gl_FragCoord.xy) : ivec2(floor(npos))) & 3;\n" \
  "  float off = kDither[p.y * 4 + p.x];\n"                                       \
  "  return basis5(clamp(floor((c * 255.0 + off) / 8.0), 0.0, 31.0));\n"          \
  "}\n"

// Scanlines and output gamma, shared by the present and blend stages.
#define VT_GLSL_SCAN_GAMMA                                                        \
  "uniform float u_gamma;\n"                                                      \
  "uniform int u_scanline;\n"                                                     \
  "uniform float u_scanline_strength;\n"                                          \
  "uniform float u_scanline_lines;\n"                                             \
  "uniform float u_scanline_scale;\n"                                             \
  "vec3 scan_gamma(vec3 rgb, float vy) {\n"                                       \
  "  if (u_scanline != 0) {\n"                                                    \
  "    float gate = clamp(u_scanline_scale - 1.0, 0.0, 1.0);\n"                   \
  "    if (gate > 0.0) {\n"                                                       \
  "      float beam = sin(3.14159265 * fract(vy * u_scanline_lines));\n"          \
  "      rgb *= 1.0 - (u_scanline_strength * gate) * (1.0 - beam);\n"             \
  "    }\n"                                                                       \
  "  }\n"                                                                         \
  "  if (u_gamma > 0.0 && u_gamma != 1.0) rgb = pow(max(rgb, vec3(0.0)), vec3(1.0 / u_gamma));\n" \
  "  return rgb;\n"                                                               \
  "}\n"

#define VT_GLSL_TRIANGLE_CORNER \
  "  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"

// ---- full-screen and present stages ------------------------------------------

const char* const kGlFullscreenVertexSource = VT_GLSL_VERSION
    "void main() {\n" VT_GLSL_TRIANGLE_CORNER
    "  gl_Position = vec4(2.0 * p - 1.0, 0.0, 1.0);\n"
    "}\n";

const char* const kGlPresentVertexSource = VT_GLSL_VERSION
    "uniform vec4 u_uv_rect;\n"
    "out vec2 v_uv;\n"
    "void main() {\n" VT_GLSL_TRIANGLE_CORNER
    "  v_uv = vec2(mix(u_uv_rect.x, u_uv_rect.z, p.x), mix(u_uv_rect.y, u_uv_rect.w, 1.0 - p.y));\n"
    "  gl_Position = vec4(2.0 * p - 1.0, 0.0, 1.0);\n"
    "}\n";

// u_sharp: 0 the texture's own filter, 1 sharp bilinear, 2 bicubic
// (Catmull-Rom in nine bilinear taps), 3 area resolve.  u_chroma smooths
// the chroma of 24-bit movie frames over a 3x3 tent while keeping luma.
const char* const kGlPresentFragmentSource = VT_GLSL_VERSION
    "uniform sampler2D u_tex;\n"
    "uniform vec4 u_uv_rect;\n"
    "uniform vec2 u_tex_size;\n"
    "uniform vec2 u_sharp_scale;\n"
    "uniform int u_sharp;\n"
    "uniform int u_chroma;\n" VT_GLSL_SCAN_GAMMA
    "in vec2 v_uv;\n"
    "out vec4 frag;\n"
    "vec4 bicubic(vec2 uv, vec2 size) {\n"
    "  vec2 sp = uv * size;\n"
    "  vec2 t1 = floor(sp - 0.5) + 0.5;\n"
    "  vec2 f = sp - t1;\n"
    "  vec2 w0 = f * (-0.5 + f * (1.0 - 0.5 * f));\n"
    "  vec2 w1 = 1.0 + f * f * (-2.5 + 1.5 * f);\n"
    "  vec2 w2 = f * (0.5 + f * (2.0 - 1.5 * f));\n"
    "  vec2 w3 = f * f * (-0.5 + 0.5 * f);\n"
    "  vec2 w12 = w1 + w2;\n"
    "  vec2 t[3] = vec2[3]((t1 - 1.0) / size, (t1 + w2 / w12) / size, (t1 + 2.0) / size);\n"
    "  vec2 w[3] = vec2[3](w0, w12, w3);\n"
    "  vec4 r = vec4(0.0);\n"
    "  for (int j = 0; j < 3; ++j)\n"
    "    for (int i = 0; i < 3; ++i) r += texture(u_tex, vec2(t[i].x, t[j].y)) * w[i].x * w[j].y;\n"
    "  return r;\n"
    "}\n"
    "void main() {\n"
    "  vec2 size = u_tex_size;\n"
    "  vec2 lo = min(u_uv_rect.xy, u_uv_rect.zw);\n"
    "  vec2 hi = max(u_uv_rect.xy, u_uv_rect.zw);\n"
    "  vec2 uv = v_uv;\n"
    "  vec4 c;\n"
    "  if (u_sharp == 2) {\n"
    "    c = bicubic(uv, size);\n"
    "  } else if (u_sharp == 3) {\n"
    "    vec2 fp = 1.0 / max(u_sharp_scale, vec2(1e-6));\n"
    "    vec2 nf = clamp(ceil(fp * 0.5), 1.0, 8.0);\n"
    "    ivec2 n = ivec2(nf);\n"
    "    vec2 st = fp / nf;\n"
    "    vec2 base = uv * size - 0.5 * fp + 0.5 * st;\n"
    "    c = vec4(0.0);\n"
    "    for (int j = 0; j < n.y; ++j)\n"
    "      for (int i = 0; i < n.x; ++i) c += texture(u_tex, clamp((base + vec2(i, j) * st) / size, lo, hi));\n"
    "    c /= float(n.x * n.y);\n"
    "  } else if (u_sharp == 1) {\n"
    "    vec2 scale = max(u_sharp_scale, vec2(1.0));\n"
    "    vec2 texel = uv * size;\n"
    "    vec2 tf = floor(texel);\n"
    "    vec2 cd = texel - tf - 0.5;\n"
    "    vec2 band = 0.5 - 0.5 / scale;\n"
    "    vec2 f = (cd - clamp(cd, -band, band)) * scale + 0.5;\n"
    "    c = texture(u_tex, clamp((tf + f) / size, lo, hi));\n"
    "  } else {\n"
    "    c = texture(u_tex, uv);\n"
    "  }\n"
    "  if (u_chroma != 0) {\n"
    "    vec2 ts = 1.0 / size;\n"
    "    vec2 base = (floor(v_uv * size) + 0.5) * ts;\n"
    "    float cb = 0.0;\n"
    "    float cr = 0.0;\n"
    "    for (int j = -1; j <= 1; ++j)\n"
    "      for (int i = -1; i <= 1; ++i) {\n"
    "        vec3 s = texture(u_tex, clamp(base + vec2(i, j) * ts, lo, hi)).rgb;\n"
    "        float w = float((2 - abs(i)) * (2 - abs(j)));\n"
    "        cb += w * dot(s, vec3(-0.168736, -0.331264, 0.5));\n"
    "        cr += w * dot(s, vec3(0.5, -0.418688, -0.081312));\n"
    "      }\n"
    "    cb /= 16.0;\n"
    "    cr /= 16.0;\n"
    "    float y = dot(c.rgb, vec3(0.299, 0.587, 0.114));\n"
    "    c.rgb = clamp(vec3(y + 1.402 * cr, y - 0.344136 * cb - 0.714136 * cr, y + 1.772 * cb), 0.0, 1.0);\n"
    "  }\n"
    "  c.rgb = scan_gamma(c.rgb, v_uv.y);\n"
    "  frag = c;\n"
    "}\n";

// Temporal blending of the previous and current frame; mode 1 snaps
// strongly changed pixels to the nearer frame instead of ghosting them.
const char* const kGlBlendFragmentSource = VT_GLSL_VERSION
    "uniform sampler2D u_prev;\n"
    "uniform sampler2D u_curr;\n"
    "uniform float u_alpha;\n"
    "uniform int u_blend_mode;\n" VT_GLSL_SCAN_GAMMA
    "in vec2 v_uv;\n"
    "out vec4 frag;\n"
    "void main() {\n"
    "  vec4 prev = texture(u_prev, v_uv);\n"
    "  vec4 curr = texture(u_curr, v_uv);\n"
    "  float alpha = u_alpha;\n"
    "  if (u_blend_mode == 1) {\n"
    "    vec3 d = abs(prev.rgb - curr.rgb);\n"
    "    float change = max(d.r, max(d.g, d.b));\n"
    "    float safe = 1.0 - smoothstep(0.08, 0.20, change);\n"
    "    alpha = mix(step(0.5, u_alpha), u_alpha, safe);\n"
    "  }\n"
    "  vec4 o = mix(prev, curr, alpha);\n"
    "  o.rgb = scan_gamma(o.rgb, v_uv.y);\n"
    "  frag = o;\n"
    "}\n";

// ---- primitive stages -------------------------------------------------------

// Untextured vertex: a_pos in native VRAM pixels, a_col = (r, g, b, code).
const char* const kGlFlatVertexSource = VT_GLSL_VERSION
    "layout(location = 0) in vec2 a_pos;\n"
    "layout(location = 1) in vec4 a_col;\n" VT_GLSL_PRIMITIVE_COMMON
    "noperspective out vec4 v_col;\n"
    "smooth out vec3 v_col_p;\n"
    "noperspective out vec2 v_npos;\n"
    "flat out int v_cp;\n"
    "flat out int v_dith;\n"
    "noperspective out float v_b3d;\n"
    "void main() {\n"
    "  float a = a_col.a;\n"
    "  float code = floor(a / 2.0);\n"
    "  float mask = a - 2.0 * code;\n"
    "  float dith = 0.0;\n"
    "  if (a >= 0.0 && code >= 131072.0) { dith = 1.0; code -= 131072.0; }\n"
    "  float cp = code >= 65536.0 ? 1.0 : 0.0;\n"
    "  float sz = code - 65536.0 * cp;\n"
    "  float w = 1.0;\n"
    "  float zn = 0.0;\n"
    "  if (a < 0.0) {\n"
    "    mask = 0.0; zn = 0.9999; sz = 0.0; cp = 0.0;\n"
    "  } else if (sz > 0.5) {\n"
    "    zn = pgxp_depth(sz);\n"
    "    if (cp == 1.0) w = sz / 1024.0;\n"
    "  }\n"
    "  v_npos = a_pos;\n"
    "  v_col = vec4(a_col.rgb, mask);\n"
    "  v_col_p = a_col.rgb;\n"
    "  v_cp = int(cp);\n"
    "  v_dith = int(dith);\n"
    "  v_b3d = (a >= 0.0 && sz > 0.5) ? 1.0 : 0.0;\n"
    "  gl_Position = vec4(native_ndc(a_pos) * w, zn * w, w);\n"
    "}\n";

// u_bcls: bloom-source passes (1 marks 3D or additive pixels, 2 clears);
// the draw code routes them into stencil with colour writes off.
const char* const kGlFlatFragmentSource = VT_GLSL_VERSION
    "uniform int u_bcls;\n"
    "uniform int u_badd;\n" VT_GLSL_DITHER
    "noperspective in vec4 v_col;\n"
    "smooth in vec3 v_col_p;\n"
    "noperspective in vec2 v_npos;\n"
    "flat in int v_cp;\n"
    "flat in int v_dith;\n"
    "noperspective in float v_b3d;\n"
    "out vec4 frag;\n"
    "void main() {\n"
    "  if (u_bcls != 0) {\n"
    "    if (u_bcls == 1 && !(v_b3d > 0.999 || u_badd != 0)) discard;\n"
    "    frag = vec4(0.0);\n"
    "    return;\n"
    "  }\n"
    "  vec4 c = v_cp != 0 ? vec4(v_col_p, v_col.a) : v_col;\n"
    "  c.rgb = dither(c.rgb, v_npos, v_dith);\n"
    "  frag = c;\n"
    "}\n";

// Textured vertex (108 bytes): integer attributes arrive as floats and are
// rounded; a_col.a < 0 carries -(sz + 65536 cp) of a PGXP 3D vertex;
// a_q > 0 is the perspective weight (clip coordinates pre-multiplied, so
// v_uv_p interpolates hyperbolically while positions stay put).
const char* const kGlTexturedVertexSource = VT_GLSL_VERSION
    "layout(location = 0) in vec2 a_pos;\n"
    "layout(location = 1) in vec2 a_uv;\n"
    "layout(location = 2) in vec4 a_col;\n"
    "layout(location = 3) in vec2 a_tpage;\n"
    "layout(location = 4) in vec2 a_clut;\n"
    "layout(location = 5) in float a_depth;\n"
    "layout(location = 6) in float a_raw;\n"
    "layout(location = 7) in vec4 a_limits;\n"
    "layout(location = 8) in float a_semi;\n"
    "layout(location = 9) in float a_q;\n"
    "layout(location = 10) in float a_twin;\n"
    "layout(location = 11) in vec4 a_hd_source;\n"
    "layout(location = 12) in float a_hd_mode;\n"
    "layout(location = 13) in float a_filter;\n" VT_GLSL_PRIMITIVE_COMMON
    "noperspective out vec2 v_uv;\n"
    "smooth out vec2 v_uv_p;\n"
    "noperspective out vec4 v_col;\n"
    "smooth out vec3 v_col_p;\n"
    "noperspective out vec2 v_npos;\n"
    "flat out int v_persp;\n"
    "flat out ivec2 v_tpage;\n"
    "flat out ivec2 v_clut;\n"
    "flat out int v_depth;\n"
    "flat out int v_raw;\n"
    "flat out int v_semi;\n"
    "flat out int v_dith;\n"
    "flat out int v_twin;\n"
    "flat out int v_filter;\n"
    "flat out int v_hd_mode;\n"
    "flat out vec4 v_hd_source;\n"
    "flat out ivec4 v_limits;\n"
    "flat out int v_cp;\n"
    "noperspective out float v_b3d;\n"
    "int rint(float x) { return int(x + 0.5); }\n"
    "void main() {\n"
    "  v_uv = a_uv;\n"
    "  v_uv_p = a_uv;\n"
    "  v_col = a_col;\n"
    "  v_col_p = a_col.rgb;\n"
    "  v_npos = a_pos;\n"
    "  v_persp = a_q > 0.0 ? 1 : 0;\n"
    "  v_tpage = ivec2(rint(a_tpage.x), rint(a_tpage.y));\n"
    "  v_clut = ivec2(rint(a_clut.x), rint(a_clut.y));\n"
    "  v_depth = rint(a_depth);\n"
    "  v_raw = rint(a_raw);\n"
    "  int semi = rint(a_semi);\n"
    "  v_dith = semi >> 3;\n"
    "  v_semi = semi & 7;\n"
    "  v_twin = rint(a_twin);\n"
    "  v_filter = rint(a_filter);\n"
    "  v_hd_mode = rint(a_hd_mode);\n"
    "  v_hd_source = a_hd_source;\n"
    "  v_limits = ivec4(floor(a_limits + 0.5));\n"
    "  float w = a_q > 0.0 ? 1.0 / a_q : 1.0;\n"
    "  float pz = a_col.a < 0.0 ? -a_col.a : 0.0;\n"
    "  float cp = pz >= 65536.0 ? 1.0 : 0.0;\n"
    "  float sz = pz - 65536.0 * cp;\n"
    "  float zn = 0.0;\n"
    "  if (sz > 0.5) {\n"
    "    zn = pgxp_depth(sz);\n"
    "    if (a_q <= 0.0 && cp == 1.0) w = sz / 1024.0;\n"
    "  }\n"
    "  v_cp = int(cp);\n"
    "  v_b3d = sz > 0.5 ? 1.0 : 0.0;\n"
    "  gl_Position = vec4(native_ndc(a_pos) * w, zn * w, w);\n"
    "}\n";

// Texels come from `vram_raw` (16-bit words) with the console's page,
// CLUT, texture-window and limit rules; filters 1-3 and the LOD footprint
// never let a transparent texel darken an edge.  The second output is the
// per-fragment destination factor of the dual-source semi-transparency plan.
const char* const kGlTexturedFragmentSource = VT_GLSL_VERSION
    "uniform usampler2D u_vram;\n"
    "uniform usampler2D u_palette;\n"
    "uniform sampler2D u_hd_texture;\n"
    "uniform int u_semipass;\n"
    "uniform int u_semimode;\n"
    "uniform int u_maskset;\n"
    "uniform int u_aniso;\n"
    "uniform int u_bcls;\n"
    "uniform float u_shift;\n" VT_GLSL_DITHER
    "noperspective in vec2 v_uv;\n"
    "smooth in vec2 v_uv_p;\n"
    "noperspective in vec4 v_col;\n"
    "smooth in vec3 v_col_p;\n"
    "noperspective in vec2 v_npos;\n"
    "flat in int v_persp;\n"
    "flat in ivec2 v_tpage;\n"
    "flat in ivec2 v_clut;\n"
    "flat in int v_depth;\n"
    "flat in int v_raw;\n"
    "flat in int v_semi;\n"
    "flat in int v_dith;\n"
    "flat in int v_twin;\n"
    "flat in int v_filter;\n"
    "flat in int v_hd_mode;\n"
    "flat in vec4 v_hd_source;\n"
    "flat in ivec4 v_limits;\n"
    "flat in int v_cp;\n"
    "noperspective in float v_b3d;\n"
    "out vec4 frag;\n"
    "out vec4 blend_factor;\n"
    "vec3 col5(uint w) { return basis5(vec3(float(w & 31u), float((w >> 5) & 31u), float((w >> 10) & 31u))); }\n"
    "uint vram(ivec2 p) { return texelFetch(u_vram, ivec2(p.x & 1023, p.y & 511), 0).r; }\n"
    "uint palette(ivec2 p) { return texelFetch(u_palette, ivec2(p.x & 1023, p.y & 511), 0).r; }\n"
    "ivec2 window_uv(ivec2 t) {\n"
    "  int u = t.x & 255;\n"
    "  int v = t.y & 255;\n"
    "  int mx = v_twin & 31, my = (v_twin >> 5) & 31, ox = (v_twin >> 10) & 31, oy = (v_twin >> 15) & 31;\n"
    "  if (mx != 0 || my != 0) {\n"
    "    u = (u & ~(mx * 8)) | ((ox & mx) * 8);\n"
    "    v = (v & ~(my * 8)) | ((oy & my) * 8);\n"
    "  } else {\n"
    "    u = clamp(u, v_limits.x, v_limits.z);\n"
    "    v = clamp(v, v_limits.y, v_limits.w);\n"
    "  }\n"
    "  return ivec2(u, v);\n"
    "}\n"
    "uint fetch(ivec2 t) {\n"
    "  ivec2 uv = window_uv(t);\n"
    "  if (v_depth == 0) {\n"
    "    uint w = vram(v_tpage + ivec2(uv.x >> 2, uv.y));\n"
    "    int index = int((w >> (4u * uint(uv.x & 3))) & 15u);\n"
    "    return palette(v_clut + ivec2(index, 0));\n"
    "  }\n"
    "  if (v_depth == 1) {\n"
    "    uint w = vram(v_tpage + ivec2(uv.x >> 1, uv.y));\n"
    "    int index = int((w >> (8u * uint(uv.x & 1))) & 255u);\n"
    "    return palette(v_clut + ivec2(index, 0));\n"
    "  }\n"
    "  return vram(v_tpage + uv);\n"
    "}\n"
    // A footprint left of u = 0 must not wrap to u = 255 when no window
    // repeats the page.
    "uint stable(ivec2 p) {\n"
    "  if ((v_twin & 1023) == 0) p = clamp(p, v_limits.xy, v_limits.zw);\n"
    "  return fetch(p);\n"
    "}\n"
    "float ydist(uint a, uint b) {\n"
    "  vec3 d = col5(a) - col5(b);\n"
    "  float y = dot(d, vec3(0.299, 0.587, 0.114));\n"
    "  float u = dot(d, vec3(-0.169, -0.331, 0.5));\n"
    "  float v = dot(d, vec3(0.5, -0.419, -0.081));\n"
    "  return 48.0 * abs(y) + 7.0 * abs(u) + 6.0 * abs(v) + (((a == 0u) != (b == 0u)) ? 64.0 : 0.0);\n"
    "}\n"
    "void main() {\n"
    "  vec2 uv = v_persp != 0 ? v_uv_p : v_uv;\n"
    "  vec2 dx = dFdx(uv);\n"
    "  vec2 dy = dFdy(uv);\n"
    "  vec3 rgb;\n"
    "  uint stp;\n"
    "  int mode = v_filter & 15;\n"
    "  if (v_hd_mode != 0) {\n"
    "    ivec2 p = window_uv(ivec2(floor(uv)) & 255);\n"
    "    vec2 t = (vec2(p) + fract(uv) - v_hd_source.xy) / v_hd_source.zw;\n"
    "    ivec2 size = textureSize(u_hd_texture, 0);\n"
    "    vec4 hd = texelFetch(u_hd_texture, clamp(ivec2(floor(t * vec2(size))), ivec2(0), size - 1), 0);\n"
    "    rgb = hd.rgb;\n"
    "    if (v_hd_mode == 1) {\n"
    "      uint native = fetch(ivec2(floor(uv)));\n"
    "      if (hd.a == 0.0 || native == 0u) discard;\n"
    "      stp = native >> 15;\n"
    "    } else if (v_hd_mode == 2) {\n"
    "      if (hd.a < 128.0 / 255.0) discard;\n"
    "      stp = 0u;\n"
    "    } else if (v_hd_mode == 4) {\n"
    "      if (hd.a == 0.0) discard;\n"
    "      stp = hd.a < 1.0 ? 1u : 0u;\n"
    "    } else {\n"
    "      stp = hd.a <= 242.0 / 255.0 ? 1u : 0u;\n"
    "      if (hd == vec4(0.0) || (stp == 0u && hd.rgb == vec3(0.0))) discard;\n"
    "    }\n"
    "  } else if (mode == 1) {\n"
    "    vec2 q = uv + u_shift;\n"
    "    ivec2 i = ivec2(floor(q));\n"
    "    vec2 f = q - vec2(i) - 0.5;\n"
    "    ivec2 s = ivec2(f.x < 0.0 ? -1 : 1, f.y < 0.0 ? -1 : 1);\n"
    "    f = abs(f);\n"
    "    uint c00 = fetch(i);\n"
    "    if (c00 == 0u) discard;\n"
    "    uint c10 = fetch(i + ivec2(s.x, 0));\n"
    "    uint c01 = fetch(i + ivec2(0, s.y));\n"
    "    uint c11 = fetch(i + s);\n"
    "    float w00 = (1.0 - f.x) * (1.0 - f.y);\n"
    "    float w10 = c10 == 0u ? 0.0 : f.x * (1.0 - f.y);\n"
    "    float w01 = c01 == 0u ? 0.0 : (1.0 - f.x) * f.y;\n"
    "    float w11 = c11 == 0u ? 0.0 : f.x * f.y;\n"
    "    float sum = w00 + w10 + w01 + w11;\n"
    "    rgb = (col5(c00) * w00 + col5(c10) * w10 + col5(c01) * w01 + col5(c11) * w11) / sum;\n"
    "    float m = (float(c00 >> 15) * w00 + float(c10 >> 15) * w10 + float(c01 >> 15) * w01 +\n"
    "               float(c11 >> 15) * w11) / sum;\n"
    "    stp = m >= 0.5 ? 1u : 0u;\n"
    "  } else if (mode == 2) {\n"
    "    vec2 q = uv + u_shift;\n"
    "    uint word = stable(ivec2(floor(q)));\n"
    "    if (word == 0u) discard;\n"
    "    stp = word >> 15;\n"
    "    float lx = length(dx);\n"
    "    float ly = length(dy);\n"
    "    vec2 ddx = dx * min(1.0, 8.0 / max(lx, 0.001));\n"
    "    vec2 ddy = dy * min(1.0, 8.0 / max(ly, 0.001));\n"
    "    int nx = int(clamp(ceil(lx), 1.0, 4.0));\n"
    "    int ny = int(clamp(ceil(ly), 1.0, 4.0));\n"
    "    vec4 acc = vec4(0.0);\n"
    "    for (int y = 0; y < ny; ++y)\n"
    "      for (int x = 0; x < nx; ++x) {\n"
    "        vec2 sp = q + ddx * ((float(x) + 0.5) / float(nx) - 0.5) + ddy * ((float(y) + 0.5) / float(ny) - 0.5) - 0.5;\n"
    "        ivec2 b = ivec2(floor(sp));\n"
    "        vec2 f = sp - vec2(b);\n"
    "        for (int j = 0; j < 2; ++j)\n"
    "          for (int i = 0; i < 2; ++i) {\n"
    "            uint t = stable(b + ivec2(i, j));\n"
    "            if (t == 0u || (t >> 15) != stp) continue;\n"
    "            float w = (i == 0 ? 1.0 - f.x : f.x) * (j == 0 ? 1.0 - f.y : f.y);\n"
    "            acc += vec4(col5(t) * w, w);\n"
    "          }\n"
    "      }\n"
    "    rgb = acc.a > 0.00001 ? acc.rgb / acc.a : col5(word);\n"
    "  } else if (mode == 3) {\n"
    "    ivec2 e = ivec2(floor(uv));\n"
    "    uint E = stable(e);\n"
    "    if (E == 0u) discard;\n"
    "    stp = E >> 15;\n"
    "    rgb = col5(E);\n"
    "    vec2 fw = abs(dx) + abs(dy);\n"
    "    if (max(fw.x, fw.y) < 0.5) {\n"
    "      vec2 f = fract(uv);\n"
    "      ivec2 s = ivec2(f.x < 0.5 ? -1 : 1, f.y < 0.5 ? -1 : 1);\n"
    "      vec2 l = vec2(s.x > 0 ? f.x : 1.0 - f.x, s.y > 0 ? f.y : 1.0 - f.y);\n"
    "      uint F = stable(e + ivec2(s.x, 0));\n"
    "      uint H = stable(e + ivec2(0, s.y));\n"
    "      if (E != F && E != H) {\n"
    "        uint I = stable(e + s);\n"
    "        uint B = stable(e + ivec2(0, -s.y));\n"
    "        uint J = stable(e + ivec2(s.x, -s.y));\n"
    "        uint D = stable(e + ivec2(-s.x, 0));\n"
    "        uint G = stable(e + ivec2(-s.x, s.y));\n"
    "        uint F4 = stable(e + ivec2(2 * s.x, 0));\n"
    "        uint I4 = stable(e + ivec2(2 * s.x, s.y));\n"
    "        uint H5 = stable(e + ivec2(0, 2 * s.y));\n"
    "        uint I5 = stable(e + ivec2(s.x, 2 * s.y));\n"
    "        float we = ydist(E, J) + ydist(E, G) + ydist(I, H5) + ydist(I, F4) + 4.0 * ydist(H, F);\n"
    "        float wi = ydist(H, D) + ydist(H, I5) + ydist(F, I4) + ydist(F, B) + 4.0 * ydist(E, I);\n"
    "        if (we < wi) {\n"
    "          uint px = ydist(E, F) <= ydist(E, H) ? F : H;\n"
    "          if (px != 0u) {\n"
    "            float a = clamp((l.x + l.y - 1.5) / max(fw.x + fw.y, 0.001) + 0.5, 0.0, 1.0);\n"
    "            rgb = mix(col5(E), col5(px), a);\n"
    "          }\n"
    "        }\n"
    "      }\n"
    "    }\n"
    "  } else {\n"
    "    uint word = fetch(ivec2(floor(uv)));\n"
    "    if (word == 0u) discard;\n"
    "    stp = word >> 15;\n"
    "    rgb = col5(word);\n"
    "  }\n"
    // Texture LOD: an anisotropic box footprint over native texels.
    "  if ((v_filter & 16) != 0 && v_hd_mode == 0) {\n"
    "    float lx = length(dx);\n"
    "    float ly = length(dy);\n"
    "    vec2 ax = lx >= ly ? dx : dy;\n"
    "    float major = max(lx, ly);\n"
    "    float minor = max(min(lx, ly), 1.0);\n"
    "    if (major > 1.0) {\n"
    "      int n = clamp(int(ceil(major / minor)), 1, max(u_aniso, 1));\n"
    "      float box = max(minor, major / float(n));\n"
    "      int k = clamp(int(ceil(box)), 1, 8);\n"
    "      while (k > 1 && n * k * k > 64) --k;\n"
    "      vec2 bx = lx < 1e-6 ? vec2(box, 0.0) : normalize(dx) * box;\n"
    "      vec2 by = ly < 1e-6 ? vec2(0.0, box) : normalize(dy) * box;\n"
    "      vec3 acc = vec3(0.0);\n"
    "      int count = 0;\n"
    "      for (int t = 0; t < n; ++t) {\n"
    "        vec2 ctr = uv + ax * ((float(t) + 0.5) / float(n) - 0.5);\n"
    "        for (int i = 0; i < k; ++i)\n"
    "          for (int j = 0; j < k; ++j) {\n"
    "            vec2 sp = ctr + bx * ((float(i) + 0.5) / float(k) - 0.5) + by * ((float(j) + 0.5) / float(k) - 0.5);\n"
    "            uint w = stable(ivec2(floor(sp)));\n"
    "            if (w != 0u && (w >> 15) == stp) { acc += col5(w); ++count; }\n"
    "          }\n"
    "      }\n"
    "      if (count > 0) rgb = acc / float(count);\n"
    "    }\n"
    "  }\n"
    "  if (u_bcls != 0) {\n"
    "    if (u_bcls == 1 && !(v_b3d > 0.999 || ((v_semi == 2 || v_semi == 4) && stp == 1u))) discard;\n"
    "    if (u_bcls == 2 && v_semi != 0 && stp == 1u) discard;\n"
    "    frag = vec4(0.0);\n"
    "    blend_factor = vec4(0.0);\n"
    "    return;\n"
    "  }\n"
    "  if (u_semipass == 1 && stp == 1u) discard;\n"
    "  if (u_semipass == 2 && stp == 0u) discard;\n"
    "  if (v_raw == 0) rgb = clamp(rgb * (v_cp != 0 ? v_col_p : v_col.rgb) * 2.0, 0.0, 1.0);\n"
    "  rgb = dither(rgb, v_npos, v_dith);\n"
    "  float dst = 0.0;\n"
    "  if (u_semimode == 4 && v_semi != 0 && stp != 0u) {\n"
    "    dst = v_semi == 1 ? 0.5 : 1.0;\n"
    "    if (v_semi == 1) rgb *= 0.5;\n"
    "    else if (v_semi == 4) rgb *= 0.25;\n"
    "  }\n"
    "  frag = vec4(rgb, (stp == 1u || u_maskset == 1) ? 1.0 : 0.0);\n"
    "  blend_factor = vec4(0.0, 0.0, 0.0, dst);\n"
    "}\n";

// ---- VRAM-space stages ------------------------------------------------------

const char* const kGlCopyVertexSource = VT_GLSL_VERSION
    "layout(location = 0) in vec2 a_pos;\n"
    "uniform float u_shift;\n"
    "void main() {\n"
    "  gl_Position = vec4((a_pos.x + u_shift) / 512.0 - 1.0, (a_pos.y + u_shift) / 256.0 - 1.0, 0.0, 1.0);\n"
    "}\n";

const char* const kGlWideCopyVertexSource = VT_GLSL_VERSION
    "layout(location = 0) in vec2 a_pos;\n"
    "uniform float u_shift;\n"
    "uniform float u_xoff;\n"
    "uniform float u_xhalf;\n"
    "void main() {\n"
    "  gl_Position = vec4((a_pos.x + u_shift + u_xoff) / u_xhalf - 1.0, (a_pos.y + u_shift) / 256.0 - 1.0, 0.0, 1.0);\n"
    "}\n";

// Exact texel copy: u_src_div is the scale for a native-resolution source,
// 1 for a high-resolution one; u_stp_pass keeps only STP 0 (1) or 1 (2).
const char* const kGlCopyFragmentSource = VT_GLSL_VERSION
    "uniform sampler2D u_src;\n"
    "uniform int u_stp_pass;\n"
    "uniform int u_maskset;\n"
    "uniform int u_src_div;\n"
    "uniform ivec2 u_src_off;\n"
    "out vec4 frag;\n"
    "void main() {\n"
    "  ivec2 p = ivec2(gl_FragCoord.xy);\n"
    "  vec4 t = texelFetch(u_src, p / max(u_src_div, 1) + u_src_off, 0);\n"
    "  bool stp = t.a >= 0.5;\n"
    "  if (u_stp_pass == 1 && stp) discard;\n"
    "  if (u_stp_pass == 2 && !stp) discard;\n"
    "  frag = vec4(t.rgb, (stp || u_maskset != 0) ? 1.0 : 0.0);\n"
    "}\n";

// One native word per fragment from the first surface pixel of its s x s
// block.
const char* const kGlPackFragmentSource = VT_GLSL_VERSION
    "uniform sampler2D u_hr;\n"
    "uniform int u_scale;\n"
    "out uint frag;\n"
    "void main() {\n"
    "  vec4 t = texelFetch(u_hr, ivec2(gl_FragCoord.xy) * u_scale, 0);\n"
    "  uvec3 c = uvec3(t.rgb * 255.0 + 0.5) >> 3u;\n"
    "  frag = c.r | (c.g << 5u) | (c.b << 10u) | (t.a >= 0.5 ? 0x8000u : 0u);\n"
    "}\n";

const char* const kGlMaskFragmentSource = VT_GLSL_VERSION
    "uniform sampler2D u_src;\n"
    "uniform ivec2 u_off;\n"
    "out vec4 frag;\n"
    "void main() {\n"
    "  vec4 t = texelFetch(u_src, ivec2(gl_FragCoord.xy) - u_off, 0);\n"
    "  if (t.a < 0.5) discard;\n"
    "  frag = vec4(0.0);\n"
    "}\n";

// Each target pixel reads the old-scale pixel at the same sub-position of
// its native pixel, all in integers, so a level change loses no edges.
const char* const kGlResampleFragmentSource = VT_GLSL_VERSION
    "uniform sampler2D u_src;\n"
    "uniform int u_old;\n"
    "uniform int u_new;\n"
    "uniform ivec2 u_off;\n"
    "uniform ivec2 u_src_off;\n"
    "out vec4 frag;\n"
    "void main() {\n"
    "  ivec2 d = ivec2(gl_FragCoord.xy) - u_off;\n"
    "  ivec2 b = d / u_new;\n"
    "  ivec2 r = d - b * u_new;\n"
    "  frag = texelFetch(u_src, u_src_off + b * u_old + (r * u_old) / u_new, 0);\n"
    "}\n";
