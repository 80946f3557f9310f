// Perspective transform of RTPS/RTPT, one vertex at a time, with what the
// runtime adds to the console's arithmetic: the render passes' view
// transform and projection override, the field-of-view scale of H, the
// widescreen squeeze and dome stretch of screen X, the far statistics and
// dome probe, and the hand-over of full-precision results to PGXP and the
// screen-vertex cache.  Also the setters of GteViewState and the fov_scale
// reader.
//
// Sections: state and setters; fov_scale reader; projection.
#include "devices/gte_view.h"

#include <cmath>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "devices/gte_caches.h"
#include "devices/gte_internal.h"
#include "devices/pgxp.h"
#include "gpu/widescreen.h"
#include "netplay/netplay.h"
#include "platform/host_fs.h"
#include "platform/toml_read.h"

// ---- state and setters ----------------------------------------------------

namespace {

constexpr GteViewState view_defaults() {
  GteViewState v{};
  v.aspect_mul = v.aspect_div = 1;
  v.fov_mul = v.fov_div = 1;
  v.dome_mul = v.dome_div = 1;
  v.far_threshold = 900;
  v.far_min = 0x7FFFFFFF;
  v.dome_probe_threshold = 4000;
  return v;
}

bool is_identity(const int32_t m[9]) {
  for (int k = 0; k < 9; ++k)
    if (m[k] != (k % 4 == 0 ? 4096 : 0)) return false;
  return true;
}

}  // namespace

constinit GteViewState g_gte_view = view_defaults();

void psx_gte_view_reset() { g_gte_view = view_defaults(); }

uint32_t psx_gte_effective_h(uint32_t h) {
  h &= 0xFFFF;
  const GteViewState& v = g_gte_view;
  if (v.fov_mul == v.fov_div || h == 0) return h;
  if (netplay_library_present() != 0) {
    if (!g_gte_view.netplay_note_printed) {
      g_gte_view.netplay_note_printed = true;
      std::fputs("vantorine: fov_scale ignored while netplay is active\n", stderr);
    }
    return h;
  }
  int64_t p = int64_t(h) * v.fov_mul;
  if (p < v.fov_div) return 1;
  int64_t q = p / v.fov_div;
  return q > 0xFFFF ? 0xFFFF : uint32_t(q);
}

int psx_gte_set_aspect_ratio(int width, int height) {
  GteViewState& v = g_gte_view;
  if (width <= 0 || height <= 0) {
    v.aspect_mul = v.aspect_div = 1;
    return width > 0;
  }
  int64_t a = 4 * int64_t(height), b = 3 * int64_t(width);
  int64_t g = std::gcd(a, b);
  v.aspect_mul = int32_t(a / g);
  v.aspect_div = int32_t(b / g);
  return v.aspect_div;
}

void psx_gte_set_fov_ratio(int multiplier, int divisor) {
  if (multiplier <= 0 || divisor <= 0) multiplier = divisor = 1;
  g_gte_view.fov_mul = multiplier;
  g_gte_view.fov_div = divisor;
}

void psx_gte_set_far_threshold(int32_t threshold) { g_gte_view.far_threshold = threshold; }
int32_t psx_gte_far_threshold() { return g_gte_view.far_threshold; }

void psx_gte_far_stats(int32_t* min, int32_t* max, int32_t* tested, int32_t* far_count) {
  GteViewState& v = g_gte_view;
  if (min != nullptr) *min = v.far_tested == 0 ? 0 : v.far_min;
  if (max != nullptr) *max = v.far_max;
  if (tested != nullptr) *tested = v.far_tested;
  if (far_count != nullptr) *far_count = v.far_count;
  v.far_min = 0x7FFFFFFF;
  v.far_max = v.far_tested = v.far_count = 0;
}

void psx_gte_set_dome(int on, int32_t num, int32_t den) {
  GteViewState& v = g_gte_view;
  v.dome_on = on != 0;
  if (den > 0 && num > 0 && int64_t(den) * 4 < int64_t(num) * 3) {
    v.dome_mul = num * 3;
    v.dome_div = den * 4;
  } else {
    v.dome_mul = v.dome_div = 1;
  }
}

void psx_gte_set_dome_sites(const uint32_t* list, int count) {
  GteViewState& v = g_gte_view;
  if (count <= 0 || list == nullptr) count = 0;
  if (count > kGteDomeSitesMax) count = kGteDomeSitesMax;
  for (int i = 0; i < count; ++i) v.dome_sites[i] = list[i] & 0x1FFFFFFF;
  v.dome_site_count = count;
}

void psx_gte_set_dome_probe(int on, int32_t threshold) {
  GteViewState& v = g_gte_view;
  v.dome_probe_on = on != 0;
  if (threshold > 0) v.dome_probe_threshold = threshold;
  if (v.dome_probe_on)
    for (auto& e : v.dome_probe) e = GteDomeProbeEntry{};
}

int psx_gte_dome_probe_read(uint32_t* addresses, uint32_t* counts, int32_t* max_sz3, int capacity) {
  int n = 0;
  for (const auto& e : g_gte_view.dome_probe) {
    if (n >= capacity) break;
    if (e.count == 0) continue;
    if (addresses != nullptr) addresses[n] = e.return_address;
    if (counts != nullptr) counts[n] = e.count;
    if (max_sz3 != nullptr) max_sz3[n] = e.max_sz3;
    ++n;
  }
  return n;
}

void psx_gte_set_view_transform(const GteViewRecord* record) {
  GteViewState& v = g_gte_view;
  v.record = *record;
  v.matrix_active = record->size != 0 && !is_identity(record->matrix);
  for (int i = 0; i < 3; ++i) v.view_translation[i] = record->translation[i];
}

void psx_gte_get_view_transform(GteViewRecord* out) { *out = g_gte_view.record; }

void psx_gte_set_view_translation(int32_t x, int32_t y, int32_t z) {
  GteViewState& v = g_gte_view;
  v.record.translation[0] = v.view_translation[0] = x;
  v.record.translation[1] = v.view_translation[1] = y;
  v.record.translation[2] = v.view_translation[2] = z;
}

void psx_gte_get_view_translation(int32_t* x, int32_t* y, int32_t* z) {
  if (x != nullptr) *x = g_gte_view.view_translation[0];
  if (y != nullptr) *y = g_gte_view.view_translation[1];
  if (z != nullptr) *z = g_gte_view.view_translation[2];
}

// ---- fov_scale reader -----------------------------------------------------

namespace {

double fov_scale_ignored(const std::string& why) {
  std::string line = why.substr(0, why.find('\n'));
  std::fprintf(stderr, "vantorine: [video] fov_scale ignored (%s); using 1.0 (faithful)\n", line.c_str());
  return 1.0;
}

}  // namespace

double psx_gte_read_fov_scale(const char* path) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!host_file_read_all(path, &bytes, 16u << 20, &error)) return fov_scale_ignored(error);
  TomlTable root;
  try {
    root = toml_parse_text(std::string(bytes.begin(), bytes.end()), path);
  } catch (const std::exception& e) {
    return fov_scale_ignored(e.what());
  }
  const TomlValue* video = toml_child(&root, "video");
  if (video == nullptr) return 1.0;
  if (!video->is_table()) return fov_scale_ignored("[video] is not a table");
  const TomlValue* scale = toml_child(video, "fov_scale");
  if (scale == nullptr) return 1.0;
  double x;
  if (scale->is_integer()) x = double(toml_int(*scale));
  else if (scale->is_floating_point()) x = toml_float(*scale);
  else return fov_scale_ignored("must be a number");
  if (!(x > 0.0) || !std::isfinite(x) || x > 8.0) return fov_scale_ignored("must be > 0 and <= 8");
  return x;
}

// ---- projection -----------------------------------------------------------

namespace {

bool is_dome_site(const GteViewState& v, uint32_t site) {
  for (int i = 0; i < v.dome_site_count; ++i)
    if (v.dome_sites[i] == site) return true;
  return false;
}

// The far test; only the dome path makes it.
bool far_test(GteViewState& v, int32_t sz3, bool native) {
  bool far = sz3 >= v.far_threshold;
  if (!native) {
    if (sz3 < v.far_min) v.far_min = sz3;
    if (sz3 > v.far_max) v.far_max = sz3;
    ++v.far_tested;
    if (far) ++v.far_count;
  }
  return far;
}

void dome_probe_note(GteViewState& v, uint32_t return_address, int32_t sz3) {
  GteDomeProbeEntry* slot = nullptr;
  for (auto& e : v.dome_probe) {
    if (e.count != 0 && e.return_address == return_address) {
      slot = &e;
      break;
    }
  }
  if (slot == nullptr) {
    for (auto& e : v.dome_probe) {
      if (e.count == 0) {
        slot = &e;
        break;
      }
    }
  }
  if (slot == nullptr) return;
  slot->return_address = return_address;
  ++slot->count;
  if (sz3 > slot->max_sz3) slot->max_sz3 = sz3;
}

inline int32_t clamp_precise(int64_t v) {
  return v < -0x10000000 ? -0x10000000 : v > 0x0FFFFFFF ? 0x0FFFFFFF : int32_t(v);
}

}  // namespace

void psx_gte_project_vertex(GteWork& w, const int16_t vector[3], bool last, uint32_t command) {
  GteViewState& view = g_gte_view;
  const int shift = gte_shift_of(command);
  const int32_t lower = gte_lower_of(command);
  const bool native = psx_gte_native_suspended();

  // 1-3: rotation and translation, then the optional view transform.
  int64_t t[3];
  for (int i = 0; i < 3; ++i)
    t[i] = int64_t(w.tr[i]) + (view.matrix_active ? 0 : int64_t(view.view_translation[i]));
  int64_t s[3];
  for (int i = 0; i < 3; ++i) {
    int64_t sum = gte_check44(w, i, (t[i] << 12) + int64_t(w.rt[i][0]) * vector[0]);
    sum = gte_check44(w, i, sum + int64_t(w.rt[i][1]) * vector[1]);
    s[i] = sum + int64_t(w.rt[i][2]) * vector[2];
  }
  if (view.matrix_active) {
    const int32_t* m = view.record.matrix;
    int64_t r[3];
    for (int i = 0; i < 3; ++i)
      r[i] = ((int64_t(m[3 * i]) * s[0] + int64_t(m[3 * i + 1]) * s[1] + int64_t(m[3 * i + 2]) * s[2]) >> 12) +
             (int64_t(view.view_translation[i]) << 12);
    s[0] = r[0], s[1] = r[1], s[2] = r[2];
  }
  for (int i = 0; i < 3; ++i) gte_flag44(w, i, s[i]);

  // 4: MAC and IR; IR3's flag comes from the unshifted depth.
  for (int i = 0; i < 3; ++i) w.mac[i + 1] = int32_t(s[i] >> shift);
  w.ir[1] = int16_t(gte_clamp(w, w.mac[1], lower, 0x7FFF, kGteFlagIrSat[0]));
  w.ir[2] = int16_t(gte_clamp(w, w.mac[2], lower, 0x7FFF, kGteFlagIrSat[1]));
  w.ir[3] = int16_t(w.mac[3] < lower ? lower : w.mac[3] > 0x7FFF ? 0x7FFF : w.mac[3]);
  const int64_t depth = s[2] >> 12;
  if (depth < -0x8000 || depth > 0x7FFF) w.flag |= kGteFlagIrSat[2];

  // 5-6: SZ FIFO and the division.
  w.sz[0] = w.sz[1], w.sz[1] = w.sz[2], w.sz[2] = w.sz[3];
  w.sz[3] = uint16_t(gte_clamp(w, depth, 0, 0xFFFF, kGteFlagSzOtz));
  const int32_t sz3 = w.sz[3];
  const uint32_t h_eff = psx_gte_effective_h(w.h);
  const int64_t q = gte_divide(w, h_eff, uint32_t(sz3));

  // 7: horizontal scale: widescreen squeeze, or the dome stretch for far
  // geometry at dome sites and when not widened.
  int64_t num = 1, den = 1;
  const bool aspect_wide = view.aspect_mul != view.aspect_div;
  const bool widen = aspect_wide && psx_ws_draw_suppressed() == 0;
  const uint32_t site = (w.ra - 8) & 0x1FFFFFFF;
  if (!is_dome_site(view, site) && widen) {
    num = view.aspect_mul, den = view.aspect_div;
  } else if (view.dome_on && view.dome_mul != view.dome_div && psx_ws_draw_suppressed() == 0) {
    if (far_test(view, sz3, native)) num = view.dome_mul, den = view.dome_div;
  }
  const int64_t sx = num == den ? int64_t(w.ir[1]) * q : int64_t(w.ir[1]) * q * num / den;

  // 8: dome probe.
  if (!native && view.dome_probe_on && sz3 >= view.dome_probe_threshold)
    dome_probe_note(view, w.ra & 0x1FFFFFFF, sz3);

  // 9-11: screen position, its flags and the SXY FIFO.
  int64_t x, y;
  const bool override_used = view.record.projection_override != 0 && sz3 != 0;
  if (override_used) {
    int64_t px = int64_t(w.ir[1]) * view.record.scale_x / sz3;
    int64_t py = int64_t(w.ir[2]) * view.record.scale_y / sz3;
    if (view.record.reference_h != 0) {
      px = px * int64_t(h_eff) / view.record.reference_h;
      py = py * int64_t(h_eff) / view.record.reference_h;
    }
    x = int64_t(w.ofx) + view.record.offset_x + px;
    y = int64_t(w.ofy) + view.record.offset_y + py;
  } else {
    x = int64_t(w.ofx) + sx;
    y = int64_t(w.ofy) + int64_t(w.ir[2]) * q;
  }
  gte_flag_mac0(w, x);
  gte_flag_mac0(w, y);
  w.sx[0] = w.sx[1], w.sx[1] = w.sx[2];
  w.sy[0] = w.sy[1], w.sy[1] = w.sy[2];
  w.sx[2] = int16_t(gte_clamp(w, x >> 16, -0x400, 0x3FF, kGteFlagSx2));
  w.sy[2] = int16_t(gte_clamp(w, y >> 16, -0x400, 0x3FF, kGteFlagSy2));
  const uint32_t sxy2 = uint32_t(uint16_t(w.sx[2])) | uint32_t(uint16_t(w.sy[2])) << 16;

  // 12: full precision to PGXP.
  if (!native) {
    int32_t px = clamp_precise(x), py = clamp_precise(y);
    if (override_used) {
      psx_pgxp_sxy_push(px, py, uint16_t(sz3), sxy2);
    } else {
      if (psx_pgxp_preserve_projection() != 0 && psx_pgxp_is_active() != 0) {
        int32_t ppx, ppy;
        if (psx_pgxp_project_precise(s[0], s[1], s[2], shift, w.ir[1], w.ir[2], sz3, h_eff, w.ofx, w.ofy, num, den,
                                     &ppx, &ppy) != 0 &&
            psx_pgxp_projection_agrees(ppx, ppy, sxy2) != 0)
          px = ppx, py = ppy;
      }
      psx_pgxp_sxy_push(px, py, uint16_t(sz3), sxy2);
      if (psx_pgxp_projection_correction() != 0 && shift == 12 && lower != 0) {
        const double d = double(depth);
        const double r = double(w.mac[1]) * double(h_eff) * double(num) / double(den);
        const float record[4] = {float(d * w.ofx / 65536.0 + r),
                                 float(d * w.ofy / 65536.0 + double(w.mac[2]) * double(h_eff)), float(d),
                                 float(double(h_eff) * 0.5)};
        psx_pgxp_sxy_attach_perspective(record);
      }
    }
  }

  // 13: the screen-vertex cache.
  psx_gte_write_screen_vertex(int32_t(x), int32_t(y), sxy2);

  // 14: depth cue after the last vertex, from the unscaled quotient.
  if (last) {
    int64_t mac0 = int64_t(w.dqb) + int64_t(w.dqa) * q;
    gte_flag_mac0(w, mac0);
    w.mac[0] = int32_t(mac0);
    w.ir[0] = int16_t(gte_clamp(w, int32_t(mac0 >> 12), 0, 0x1000, kGteFlagIr0));
  }
}
