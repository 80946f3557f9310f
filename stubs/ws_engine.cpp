// Stand-in for the GPU's widescreen engine (state, site tables, site hooks,
// backdrop edge) until the GPU widescreen issue builds it.  The tables and
// hooks behave as the engine's do; what needs the display, the per-draw
// hysteresis, mods or the GTE's precise NCLIP is absent: the display is 320
// wide, nothing vetoes, the view-cone and branch-override tables are empty.
// Loading any table or auto switch opens the interpreter's widescreen gate.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/function_trace.h"
#include "core/interp_widescreen.h"
#include "gpu/widescreen.h"
#include "gpu/ws_sites.h"
#include "stubs/netplay_stand_ins.h"

uint32_t psx_ws_clip_adjusted;
WsBackdropRange psx_ws_backdrop_range;

namespace {

constexpr int kSetCap = 256;
constexpr int kDisplayWidth = 320;

struct SiteSet {
  uint32_t a[kSetCap];
  int32_t n;
};

struct KeyedSite {
  uint32_t address, expected;
  int32_t value;  // reject mask, keep result, scale operand
  int32_t extra;  // scale half extent
};
struct KeyedTable {
  KeyedSite e[kSetCap];
  int32_t n;
};

struct RingRecord {
  uint32_t f, pc;
  int32_t o, fin;
  uint32_t base, dl;
  int32_t k, wc, ext, cam, cnt;
};

struct StubWidescreen {
  int32_t mode = 0;
  int32_t aspect_w = 4, aspect_h = 3;
  int32_t wide_units = 1, base_units = 1;
  int32_t side_override = -1;
  int32_t guard_px = 0, activation_guard_px = 0;
  SiteSet bias, bias_lower, range, slti, slti_lower, negsub, vxrange, depth, plane_nx, xclip_load, bltz, bgez,
      branch_keep, clip_edge;
  int32_t clip_edge_width = 320;
  KeyedTable masked_reject, keep, scale, angle, signed_x;
  uint32_t x_store[16];
  int32_t x_store_n;
  uint32_t screen_w[8] = {320, 321};
  int32_t screen_w_n = 2;
  uint32_t screen_h[8] = {224, 241};
  int32_t screen_h_n = 2;
  uint32_t half_width[16];
  int32_t half_width_n;
  int32_t auto_screen_x, auto_backdrop;
  int32_t side_mode;
  int32_t clear_reveal;
  RingRecord ring[512];
  uint32_t ring_seq;
};
StubWidescreen g_stub_ws;

void refresh_interp_gate() {
  const StubWidescreen& s = g_stub_ws;
  int32_t any = s.bias.n | s.bias_lower.n | s.range.n | s.slti.n | s.slti_lower.n | s.negsub.n | s.vxrange.n |
                s.depth.n | s.plane_nx.n | s.xclip_load.n | s.bltz.n | s.bgez.n | s.branch_keep.n | s.clip_edge.n |
                s.masked_reject.n | s.keep.n | s.scale.n | s.angle.n | s.signed_x.n | s.x_store_n |
                s.half_width_n | s.auto_screen_x | s.auto_backdrop;
  psx_interp_ws_enabled = any != 0 ? 1 : 0;
}

int load_set(SiteSet& set, const uint32_t* values, int n, const char* name) {
  if (values == nullptr || n < 0) n = 0;
  if (n > kSetCap) {
    if (name != nullptr)
      std::fprintf(stderr,
                   "[widescreen] %s: %d sites exceed the interpreter cap of %d; sites past the cap stay vanilla in "
                   "interpreted code\n",
                   name, n, kSetCap);
    n = kSetCap;
  }
  for (int i = 0; i < n; i++) set.a[i] = values[i] & 0x1FFFFFFFu;
  std::sort(set.a, set.a + n);
  set.n = int32_t(std::unique(set.a, set.a + n) - set.a);
  refresh_interp_gate();
  return set.n;
}

int in_set(const SiteSet& set, uint32_t pc) {
  pc &= 0x1FFFFFFFu;
  return std::binary_search(set.a, set.a + set.n, pc) ? 1 : 0;
}

void load_keyed(KeyedTable& t, const uint32_t* addresses, const uint32_t* expected, const int32_t* values,
                const int32_t* extras, int n, int cap) {
  if (addresses == nullptr || expected == nullptr || n < 0) n = 0;
  n = std::min(n, cap);
  for (int i = 0; i < n; i++)
    t.e[i] = {addresses[i] & 0x1FFFFFFFu, expected[i], values != nullptr ? values[i] : 0,
              extras != nullptr ? extras[i] : 0};
  t.n = n;
  refresh_interp_gate();
}

const KeyedSite* find_keyed(const KeyedTable& t, uint32_t pc, uint32_t insn) {
  pc &= 0x1FFFFFFFu;
  for (int i = 0; i < t.n; i++)
    if (t.e[i].address == pc && t.e[i].expected == insn) return &t.e[i];
  return nullptr;
}

bool wider_than_43() { return 3 * g_stub_ws.aspect_w > 4 * g_stub_ws.aspect_h; }

int side_margin() {
  const StubWidescreen& s = g_stub_ws;
  if (s.mode != 2 || !wider_than_43()) return 0;
  int64_t w = s.aspect_w, h = s.aspect_h;
  return int(((3 * w - 4 * h) * kDisplayWidth + 4 * h) / (8 * h));
}

// To the nearest integer, halves away from zero (d > 0).
int64_t div_nearest(int64_t n, int64_t d) { return n >= 0 ? (n + d / 2) / d : -((d / 2 - n) / d); }

int e_positive() { return std::max(psx_ws_extension_raw(), 0); }

bool is_slt_imm(uint32_t w) { return w >= 0x28000000u && w <= 0x2FFFFFFFu; }

bool in_small(const uint32_t* list, int32_t n, uint32_t v) {
  for (int32_t i = 0; i < n; i++)
    if (list[i] == v) return true;
  return false;
}

int fov_widen_angle(int angle, int h) {
  if (h <= 0) return angle;
  if (angle == 0) return 0;
  if (uint32_t(angle) > 1023) return 1023;
  constexpr double kTwoPi = 6.283185307179586;
  double r = std::atan(std::tan(angle * kTwoPi / 4096.0) * (h + 160) / 160.0) * 4096.0 / kTwoPi;
  long v = std::lround(r);
  return int(std::clamp(v, 1L, 1023L));
}

}  // namespace

// ---- State ----

void psx_ws_configure(int w, int h, int sprite_anchor_addr, int hud_sprite_squash, int mode) {
  (void)sprite_anchor_addr;
  (void)hud_sprite_squash;
  StubWidescreen& s = g_stub_ws;
  s.aspect_w = w > 0 ? w : 4;
  s.aspect_h = h > 0 ? h : 3;
  s.mode = mode;
  s.wide_units = s.base_units = 1;
  if (mode == 1) {
    int a = 3 * s.aspect_w, b = 4 * s.aspect_h;
    int x = a, y = b;
    while (y != 0) {
      int t = x % y;
      x = y;
      y = t;
    }
    s.wide_units = a / x;
    s.base_units = b / x;
  }
}

void psx_ws_set_scale_override(int pixels) { g_stub_ws.side_override = pixels; }
void psx_ws_set_bias_px(int pixels) { g_stub_ws.guard_px = std::clamp(pixels, 0, 256); }
void psx_ws_set_bias_px_alt(int pixels) { g_stub_ws.activation_guard_px = std::clamp(pixels, 0, 256); }

int psx_ws_extension_raw() {
  const StubWidescreen& s = g_stub_ws;
  if (s.side_override >= 0) return s.side_override;
  if (s.mode == 2 && wider_than_43()) return side_margin() + s.guard_px;
  if (s.wide_units == s.base_units || psx_ws_draw_suppressed() != 0) return 0;
  return ((s.wide_units - s.base_units) * 160 + s.base_units / 2) / s.base_units + s.guard_px;
}

int psx_ws_activation_extension() {
  int e = psx_ws_extension_raw();
  return e > 0 ? e + g_stub_ws.activation_guard_px : 0;
}

int psx_ws_scale_x(int x) {
  if (psx_ws_extension_raw() <= 0 || g_stub_ws.aspect_h <= 0) return x;
  return int(div_nearest(int64_t(x) * g_stub_ws.aspect_w * 3, 4 * int64_t(g_stub_ws.aspect_h)));
}

int psx_ws_squash_x(int x) {
  int64_t d = 3 * int64_t(g_stub_ws.aspect_w);
  if (psx_ws_extension_raw() <= 0 || d <= 0) return x;
  return int(div_nearest(int64_t(x) * 4 * g_stub_ws.aspect_h, d));
}

// No split-screen viewport exists yet, so no half width is widened.
int psx_ws_widen_half_width(int v) { return v; }

int psx_ws_mode() { return g_stub_ws.mode; }
int psx_ws_side_margin() { return side_margin(); }
void psx_ws_set_flag_mode2(int on) { g_stub_ws.clear_reveal = on != 0; }
int psx_ws_clear_reveal() { return g_stub_ws.clear_reveal; }
// The renderer step only counts its calls: no side buffer is laid out
// until the engine knows the display.
uint32_t g_stub_ws_apply_renderer_calls;
void psx_ws_apply_renderer() { g_stub_ws_apply_renderer_calls++; }

// No primitive tag cache exists yet: no packet has an anchor.
int psx_ws_prim_anchor_lookup() { return 0; }

// ---- Site tables ----

void psx_ws_set_bias_sites(const uint32_t* bias, int n_bias, const uint32_t* slti, int n_slti,
                           const uint32_t* range, int n_range) {
  load_set(g_stub_ws.bias, bias, n_bias, "bias_sites");
  load_set(g_stub_ws.slti, slti, n_slti, "slti_sites");
  load_set(g_stub_ws.range, range, n_range, "range_sites");
}
void psx_ws_set_slti_lower_sites(const uint32_t* v, int n) { load_set(g_stub_ws.slti_lower, v, n, "slti_lower_sites"); }
void psx_ws_set_negsub_sites(const uint32_t* v, int n) { load_set(g_stub_ws.negsub, v, n, "negsub_sites"); }
void psx_ws_set_vxrange_sites(const uint32_t* v, int n) { load_set(g_stub_ws.vxrange, v, n, "vxrange_sites"); }
void psx_ws_set_depth_sites(const uint32_t* v, int n) { load_set(g_stub_ws.depth, v, n, "depth_sites"); }
void psx_ws_set_plane_nx_sites(const uint32_t* v, int n) { load_set(g_stub_ws.plane_nx, v, n, "plane_nx_sites"); }
void psx_ws_set_xclip_load_sites(const uint32_t* v, int n) { load_set(g_stub_ws.xclip_load, v, n, "xclip_load_sites"); }
void psx_ws_set_branch_sites(const uint32_t* bltz, int n_bltz, const uint32_t* bgez, int n_bgez,
                             const uint32_t* keep, int n_keep) {
  load_set(g_stub_ws.bltz, bltz, n_bltz, "bltz_sites");
  load_set(g_stub_ws.bgez, bgez, n_bgez, "bgez_sites");
  load_set(g_stub_ws.branch_keep, keep, n_keep, "branch_keep_sites");
}
int psx_ws_set_clip_edge_sites(const uint32_t* v, int n, int width) {
  load_set(g_stub_ws.clip_edge, v, n, "clip_edge_x_load_sites");
  g_stub_ws.clip_edge_width = width != 0 ? width : 320;
  return g_stub_ws.clip_edge_width;
}
int psx_ws_clip_edge_width() { return g_stub_ws.clip_edge_width; }
void psx_ws_set_patch_sites(const uint32_t* v, int n) { load_set(g_stub_ws.bias_lower, v, n, nullptr); }

int psx_ws_is_bias_site(uint32_t pc) { return in_set(g_stub_ws.bias, pc); }
int psx_ws_is_patch_site(uint32_t pc) { return in_set(g_stub_ws.bias_lower, pc); }
int psx_ws_is_range_site(uint32_t pc) { return in_set(g_stub_ws.range, pc); }
int psx_ws_is_slti_site(uint32_t pc) { return in_set(g_stub_ws.slti, pc); }
int psx_ws_is_slti_lower_site(uint32_t pc) { return in_set(g_stub_ws.slti_lower, pc); }
int psx_ws_is_negsub_site(uint32_t pc) { return in_set(g_stub_ws.negsub, pc); }
int psx_ws_is_vxrange_site(uint32_t pc) { return in_set(g_stub_ws.vxrange, pc); }
int psx_ws_is_depth_site(uint32_t pc) { return in_set(g_stub_ws.depth, pc); }
int psx_ws_is_plane_nx_site(uint32_t pc) { return in_set(g_stub_ws.plane_nx, pc); }
int psx_ws_is_xclip_load_site(uint32_t pc) { return in_set(g_stub_ws.xclip_load, pc); }
int psx_ws_is_bltz_site(uint32_t pc) { return in_set(g_stub_ws.bltz, pc); }
int psx_ws_is_bgez_site(uint32_t pc) { return in_set(g_stub_ws.bgez, pc); }
int psx_ws_is_branch_keep_site(uint32_t pc) { return in_set(g_stub_ws.branch_keep, pc); }
int psx_ws_is_clip_edge_site(uint32_t pc) { return in_set(g_stub_ws.clip_edge, pc); }

void psx_ws_set_masked_reject_sites(const uint32_t* addresses, const uint32_t* expected, const uint32_t* masks,
                                    uint32_t n) {
  int32_t m[kSetCap];
  uint32_t count = std::min<uint32_t>(n, kSetCap);
  for (uint32_t i = 0; i < count && masks != nullptr; i++) m[i] = int32_t(masks[i]);
  load_keyed(g_stub_ws.masked_reject, addresses, expected, masks != nullptr ? m : nullptr, nullptr, int(count),
             kSetCap);
}
void psx_ws_set_keep_sites(const uint32_t* addresses, const uint32_t* expected, const int32_t* results, int n) {
  load_keyed(g_stub_ws.keep, addresses, expected, results, nullptr, n, kSetCap);
  for (int32_t i = 0; i < g_stub_ws.keep.n; i++) g_stub_ws.keep.e[i].value = g_stub_ws.keep.e[i].value != 0;
}
void psx_ws_set_scale_sites(const uint32_t* addresses, const uint32_t* expected, const int32_t* operands,
                            const int32_t* half_extents, int n) {
  load_keyed(g_stub_ws.scale, addresses, expected, operands, half_extents, n, kSetCap);
  for (int32_t i = 0; i < g_stub_ws.scale.n; i++) g_stub_ws.scale.e[i].value = g_stub_ws.scale.e[i].value != 0;
}
void psx_ws_set_angle_sites(const uint32_t* addresses, const uint32_t* expected, int n) {
  load_keyed(g_stub_ws.angle, addresses, expected, nullptr, nullptr, n, kSetCap);
}
void psx_ws_set_signed_x_bounds(const uint32_t* addresses, const uint32_t* expected, int n) {
  load_keyed(g_stub_ws.signed_x, addresses, expected, nullptr, nullptr, n, 64);
}
int psx_ws_is_signed_x_bound(uint32_t pc, uint32_t insn) {
  return find_keyed(g_stub_ws.signed_x, pc, insn) != nullptr ? 1 : 0;
}

void psx_ws_set_x_store_sites(const uint32_t* addresses, int n) {
  if (addresses == nullptr || n <= 0) return;
  g_stub_ws.x_store_n = std::min(n, 16);
  for (int i = 0; i < g_stub_ws.x_store_n; i++) g_stub_ws.x_store[i] = addresses[i] & 0x1FFFFFFFu;
  refresh_interp_gate();
}
int psx_ws_is_x_store_site(uint32_t pc) { return in_small(g_stub_ws.x_store, g_stub_ws.x_store_n, pc & 0x1FFFFFFFu); }

void psx_ws_set_screen_imms(const uint32_t* w, int nw, const uint32_t* h, int nh) {
  if (w != nullptr && nw > 0) {
    g_stub_ws.screen_w_n = std::min(nw, 8);
    std::copy(w, w + g_stub_ws.screen_w_n, g_stub_ws.screen_w);
  }
  if (h != nullptr && nh > 0) {
    g_stub_ws.screen_h_n = std::min(nh, 8);
    std::copy(h, h + g_stub_ws.screen_h_n, g_stub_ws.screen_h);
  }
}
int psx_ws_is_screen_w_imm(uint32_t value) { return in_small(g_stub_ws.screen_w, g_stub_ws.screen_w_n, value); }

void psx_ws_set_half_width_pcs(const uint32_t* pcs, int n) {
  g_stub_ws.half_width_n = pcs != nullptr ? std::clamp(n, 0, 16) : 0;
  for (int i = 0; i < g_stub_ws.half_width_n; i++) g_stub_ws.half_width[i] = pcs[i] & 0x1FFFFFFFu;
  refresh_interp_gate();
}
int psx_ws_is_half_width_pc(uint32_t pc) {
  return in_small(g_stub_ws.half_width, g_stub_ws.half_width_n, pc & 0x1FFFFFFFu);
}

void psx_ws_set_auto_flags(int screen_x, int backdrop) {
  g_stub_ws.auto_screen_x = screen_x != 0;
  g_stub_ws.auto_backdrop = backdrop != 0;
  refresh_interp_gate();
}
int psx_ws_auto_screen_x() { return g_stub_ws.auto_screen_x; }

int psx_ws_match_store_pattern(const uint32_t* words, int n) {
  bool width = false, height = false;
  for (int i = 0; i < n; i++) {
    if (!is_slt_imm(words[i])) continue;
    uint32_t imm = words[i] & 0xFFFF;
    if (psx_ws_is_screen_w_imm(imm)) width = true;
    else if (in_small(g_stub_ws.screen_h, g_stub_ws.screen_h_n, imm)) height = true;
    if (width && height) return 1;
  }
  return 0;
}

int psx_ws_match_clip_branch(const uint32_t* words, int n, int i) {
  auto width_compare = [&](int j) {
    return j < n && is_slt_imm(words[j]) && psx_ws_is_screen_w_imm(words[j] & 0xFFFF) != 0;
  };
  if (i < 0 || i >= n || (words[i] & 0xFC1F0000u) != 0x04000000u) return 0;
  if (width_compare(i + 1)) return 1;
  if (i == 0) return 0;
  uint32_t addu = words[i - 1];
  uint32_t bltz_rs = (words[i] >> 21) & 31;
  if ((addu >> 26) != 0 || (addu & 0x7FF) != 0x21 || ((addu >> 11) & 31) != bltz_rs) return 0;
  for (int j = i + 1; j <= i + 4 && j < n; j++) {
    uint32_t w = words[j];
    if ((w & 0xFFFF0000u) == (addu & 0xFFFF0000u) && (w & 0x7FF) == 0x23)
      return width_compare(j + 1) || width_compare(j + 2) ? 1 : 0;
  }
  return 0;
}

// ---- Site hooks ----

int psx_ws_widen_signed_bound(int v) {
  int64_t e = e_positive();
  return int(v < 0 ? v - e : v > 0 ? v + e : 0);
}
int psx_ws_widen_upper_bound(int v) {
  int e = e_positive();
  return e > 0 ? int((2 * int64_t(e) + 320) * v / 320) : v;
}
int psx_ws_xclip_bound(int v) { return e_positive() > 0 ? 0x7FFFFFFF : v; }
int psx_ws_widen_angle(int angle) { return fov_widen_angle(angle, e_positive()); }
// No branch-override table is loaded until the engine and the GTE's precise
// NCLIP records are joined.
int psx_ws_branch_override(uint32_t, uint32_t, int, int taken) { return taken; }

int psx_ws_store_x(int v) {
  v = int16_t(v);
  const StubWidescreen& s = g_stub_ws;
  if (e_positive() <= 0 || psx_ws_draw_suppressed() != 0) return v;
  int64_t w = kDisplayWidth, c = w / 2, d = v - c;
  if (s.mode == 2) {
    int64_t m = 2 * int64_t(side_margin());
    int64_t n = (w + m) * d;
    return int(c + (n + (d < 0 ? -w / 2 : w / 2)) / w);
  }
  if (s.wide_units == s.base_units) return v;
  int64_t n = d * s.base_units;
  return int(c + (n + (d < 0 ? -s.wide_units / 2 : s.wide_units / 2)) / s.wide_units);
}

int psx_ws_bltz_widened(int rs) { return rs < -e_positive(); }
int psx_ws_bgez_widened(int rs) { return rs >= -e_positive(); }
int psx_ws_slti_widened(int rs, int imm) { return int64_t(rs) < int64_t(imm) + e_positive(); }
int psx_ws_slti_lower_widened(int rs, uint32_t insn) { return int64_t(rs) < int64_t(int16_t(insn)) - e_positive(); }
int psx_ws_sltiu_widened(int rs, int imm) {
  int e = e_positive();
  if (e <= 0) return uint32_t(rs) < uint32_t(imm);
  return uint32_t(int16_t(rs)) + uint32_t(e) < uint32_t(imm) + 2u * uint32_t(e);
}
int psx_ws_vxrange_widened(int rs, uint32_t insn) {
  int e = e_positive();
  if (e <= 0) return uint32_t(rs) < uint32_t(int32_t(int16_t(insn)));
  return ((uint32_t(rs) + uint32_t(e)) & 0xFFFF) < uint32_t(int16_t(insn)) + 2u * uint32_t(e);
}
int psx_ws_clip_edge(int v, int width) {
  int e = e_positive();
  if (e <= 0) return v;
  return v == 0 ? -e : v == width ? width + e : v;
}
int psx_ws_scale_operand(int v, int half_extent) {
  int e = e_positive();
  if (half_extent <= 0 || e <= 0) return v;
  int64_t r = int64_t(v) * (half_extent + e) / half_extent;
  return int(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX));
}

int psx_ws_masked_reject_branch(uint32_t pc, uint32_t insn, int rs, int taken) {
  const KeyedSite* k = find_keyed(g_stub_ws.masked_reject, pc, insn);
  if (k == nullptr) return taken;
  return e_positive() > 0 ? (rs & k->value) != 0 : rs != 0;
}
int psx_ws_keep_compare(uint32_t pc, uint32_t insn, int computed, int* result) {
  const KeyedSite* k = find_keyed(g_stub_ws.keep, pc, insn);
  if (k == nullptr) return 0;
  if (result != nullptr) *result = e_positive() > 0 ? k->value : computed;
  return 1;
}
int psx_ws_scale_compare(uint32_t pc, uint32_t insn, int rs, int rt, int* result) {
  const KeyedSite* k = find_keyed(g_stub_ws.scale, pc, insn);
  if (k == nullptr) return 0;
  if (k->value == 0) rs = psx_ws_scale_operand(rs, k->extra);
  else rt = psx_ws_scale_operand(rt, k->extra);
  if (result != nullptr) *result = (insn & 63) == 0x2A ? rs < rt : uint32_t(rs) < uint32_t(rt);
  return 1;
}
int psx_ws_angle_immediate(uint32_t pc, uint32_t insn, int* result) {
  if (find_keyed(g_stub_ws.angle, pc, insn) == nullptr) return 0;
  if (result != nullptr) *result = psx_ws_widen_angle(int16_t(insn));
  return 1;
}
int psx_ws_aspect_cone_compare(const uint32_t*, uint32_t, uint32_t, int, int*) { return 0; }

// ---- Backdrop edge ----

int psx_ws_auto_backdrop_active() {
  return g_stub_ws.auto_backdrop != 0 && g_stub_ws.mode == 2 && psx_ws_draw_suppressed() == 0;
}

void psx_ws_set_backdrop_side_mode(int on) { g_stub_ws.side_mode = on != 0 ? -2 : 0; }

int psx_ws_backdrop_edge(int v, int right, int mag) {
  if (!psx_ws_auto_backdrop_active()) return v;
  int result = v;
  if (g_stub_ws.side_mode == -2) {
    int64_t f = e_positive(), w = kDisplayWidth, a = std::abs(int64_t(mag));
    int64_t h = a != 0 && f >= 1 ? std::min<int64_t>((f * a + w - 1) / w, 0x3FFF) : 0;
    result = int(std::clamp<int64_t>(right != 0 ? v + h : v - h, 0, 0x7FFF));
  }
  if (psx_ws_clip_adjusted == 0)
    psx_ws_backdrop_ring_add(0, right != 0 ? 2 : 1, int(std::abs(int64_t(mag))), v, result, 0, 0, 0, 0, 0);
  psx_ws_clip_adjusted = 0;
  return result;
}

void psx_ws_backdrop_ring_add(uint32_t pc, int k, int wc, int o, int fin, int ext, int cam, int cnt, uint32_t base,
                              uint32_t dl) {
  g_stub_ws.ring[g_stub_ws.ring_seq & 511] = {psx_frame_counter(), pc, o, fin, base, dl, k, wc, ext, cam, cnt};
  g_stub_ws.ring_seq++;
}

int psx_ws_backdrop_ring_json(char* buf, int len) {
  if (buf == nullptr || len <= 0) return 0;
  uint32_t seq = g_stub_ws.ring_seq;
  uint32_t n = std::min<uint32_t>(seq, 512);
  int at = std::snprintf(buf, size_t(len), "\"seq\":%u,\"n\":%d,\"ents\":[", seq, int(n));
  for (uint32_t i = seq - n; i != seq && at >= 0 && len - at >= 200; i++) {
    const RingRecord& r = g_stub_ws.ring[i & 511];
    at += std::snprintf(buf + at, size_t(len - at),
                        "%s{\"f\":%u,\"pc\":\"%08x\",\"k\":%d,\"wc\":%d,\"o\":%d,\"fin\":%d,\"ext\":%d,\"cam\":%d,"
                        "\"cnt\":%d,\"base\":\"%08x\",\"dl\":\"%08x\"}",
                        i == seq - n ? "" : ",", r.f, r.pc, r.k, r.wc, int(int16_t(r.o)), int(int16_t(r.fin)),
                        r.ext, r.cam, r.cnt, r.base, r.dl);
  }
  if (len - at > 1) at += std::snprintf(buf + at, size_t(len - at), "]");
  return at;
}

void psx_ws_sites_reset_for_tests() {
  g_stub_ws = StubWidescreen{};
  psx_ws_clip_adjusted = 0;
  psx_ws_backdrop_range = {};
  refresh_interp_gate();
}

// ---- native-wide presentation for the netplay vertical split ----
StubWsNative g_stub_ws_native;

void psx_ws_set_native(int on, int player) { g_stub_ws_native = {on, player, g_stub_ws_native.calls + 1}; }
