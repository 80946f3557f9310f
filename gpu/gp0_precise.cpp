// Precise vertices on the GP0 path (gpu/gp0_precise.h).  The software
// renderer draws VRAM from the integer coordinates, so it never recovers an
// oversize triangle; the OpenGL renderer in native-wide mode does, from the
// precise positions.  The projected hand-off, the frame-generation motion
// data and the per-vertex depths wait for the OpenGL renderer.
#include "gpu/gp0_precise.h"

#include <algorithm>

#include "devices/gte_caches.h"
#include "devices/pgxp.h"
#include "gpu/gp0_ws_hooks.h"
#include "gpu/gpu_pgxp.h"
#include "gpu/gpu_history.h"
#include "gpu/gpu_state.h"
#include "gpu/widescreen.h"
#include "gpu/renderer_dispatch.h"

namespace {

struct TexcorrCounters {
  uint64_t attempts, armed, no_correction, no_source, no_depth;
};
TexcorrCounters g_texcorr;

constexpr uint32_t kNoSource = 0xFFFFFFFFu;

// Wide triangles may be recovered from their precise positions only by the
// OpenGL renderer in native-wide mode with projection correction on.
bool recovery_allowed() {
  return psx_gpu_projection_state(nullptr) != 0 && psx_ws_mode() == 2 && psx_ws_draw_suppressed() == 0 &&
         psx_ws_side_margin() > 0 && psx_gpu_renderer_kind() == 1 && g_gpu.gp0_cmd_source_addr != kNoSource;
}

// A precise x the recovery may use (about |x| < 4096 pixels).
bool precise_x_sane(int32_t qx) { return qx > -0x10000000 && qx < 0x0FFFFFFF; }

}  // namespace

int psx_gp0_oversize_test(const int* xs, const int* ys, int a, int b) {
  int hx = std::max({xs[a], xs[1], xs[b]}) - std::min({xs[a], xs[1], xs[b]});
  int hy = std::max({ys[a], ys[1], ys[b]}) - std::min({ys[a], ys[1], ys[b]});
  if (hx < 1024 && hy < 512) return 0;
  if (!recovery_allowed()) return 1;
  uint32_t word0 = g_gpu.gp0_cmd_buf[0];
  int stride = 1 + int((word0 >> 26) & 1) + int((word0 >> 28) & 1);
  for (int k : {a, 1, b}) {
    uint32_t i = uint32_t(k * stride + 1);
    uint32_t word = g_gpu.gp0_cmd_buf[i];
    int x = 0, y = 0;
    psx_gpu_decode_vertex(word, &x, &y);
    int32_t qx = 0, qy = 0;
    uint16_t z = 0;
    if (psx_pgxp_word_lookup(g_gpu.gp0_cmd_source_addr + 4 * i, word, &qx, &qy, &z) == 0 || z == 0) return 1;
    if ((qy >> 16) != y || !precise_x_sane(qx) || y == 1023 || y == -1024) return 1;
    bool ok = x == 1023 ? qx > 0x03FEFFFF : x == -1024 ? qx < -0x03FF0000 : (qx >> 16) == x;
    if (!ok) return 1;
  }
  return 0;
}

void psx_gp0_precise_setup(int i0, int i1, int i2, const int* fx, const int* fy) {
  (void)psx_gpu_set_vertex_w(0, 0, 0, 0);
  bool geometry = psx_gte_geometry_correction_enabled();
  bool projection = psx_gpu_projection_state(nullptr) != 0;
  if (!geometry && !projection) {
    psx_gpu_set_precise_vertices(0, 0, 0, 0, 0, 0, 0);
    return;
  }
  bool widen = projection && psx_ws_mode() == 2 && psx_ws_draw_suppressed() == 0 && psx_ws_side_margin() > 0;
  const int idx[3] = {i0, i1, i2};
  uint32_t source = g_gpu.gp0_cmd_source_addr;
  int32_t q[6];
  int precise = 0;
  for (int k = 0; k < 3; k++) {
    uint32_t word = g_gpu.gp0_cmd_buf[idx[k]];
    int x = 0, y = 0;
    psx_gpu_decode_vertex(word, &x, &y);
    int32_t px = int32_t(uint32_t(x) << 16), py = int32_t(uint32_t(y) << 16);
    int16_t z = 0;
    uint32_t address = source == kNoSource ? kNoSource : source + 4u * uint32_t(idx[k]);
    if (geometry && psx_pgxp_vertex_lookup(address, word, x, y, &px, &py, &z) != 0) precise++;
    // A vertex the coordinate range clamped takes its precise x from beyond
    // the clamp.
    if (widen && (x == -1024 || x == 1023) && address != kNoSource) {
      int32_t qx = 0, qy = 0;
      uint16_t qz = 0;
      if (psx_pgxp_word_lookup(address, word, &qx, &qy, &qz) != 0 && qz != 0 && (qy >> 16) == y &&
          precise_x_sane(qx) && (x == -1024 ? qx < -0x04000000 : qx >= 0x04000000)) {
        px = qx;
        psx_gpu_count_projection_vertex();
        precise++;
      }
    }
    // The precise position moves by exactly the integer vertex's displacement.
    q[2 * k] = px + int32_t(uint32_t(fx[k] - x) << 16);
    q[2 * k + 1] = py + int32_t(uint32_t(fy[k] - y) << 16);
  }
  if (geometry) psx_pgxp_count_triangle(precise);
  if (precise > 0) psx_gpu_set_precise_vertices(1, q[0], q[1], q[2], q[3], q[4], q[5]);
  else psx_gpu_set_precise_vertices(0, 0, 0, 0, 0, 0, 0);
}

void psx_gp0_vertex_w_setup(int i0, int i1, int i2) {
  TexcorrCounters& c = g_texcorr;
  (void)psx_gpu_set_vertex_w(0, 0, 0, 0);
  c.attempts++;
  if (psx_gpu_pgxp_forced() == 0) {
    c.no_correction++;
    return;
  }
  uint32_t source = g_gpu.gp0_cmd_source_addr;
  if (source == kNoSource) {
    c.no_source++;
    return;
  }
  const int idx[3] = {i0, i1, i2};
  float w[3];
  for (int k = 0; k < 3; k++) {
    uint32_t word = g_gpu.gp0_cmd_buf[idx[k]];
    int32_t qx = 0, qy = 0;
    uint16_t z = 0;
    if (psx_pgxp_word_lookup(source + 4u * uint32_t(idx[k]), word, &qx, &qy, &z) == 0 || z == 0) {
      c.no_depth++;
      return;
    }
    w[k] = 1.0f / float(z);
  }
  float t = std::max({w[0], w[1], w[2]});
  if (t > 0.0f) {
    c.armed++;
    (void)psx_gpu_set_vertex_w(1, w[0] / t, w[1] / t, w[2] / t);
  } else {
    c.no_depth++;
  }
}

// The projected path belongs to the OpenGL renderer in native-wide mode.
int psx_gp0_projected_oversize() { return 0; }

void psx_gpu_texcorr_counts(uint64_t* attempts, uint64_t* armed, uint64_t* no_correction, uint64_t* no_source,
                            uint64_t* no_depth) {
  const TexcorrCounters& c = g_texcorr;
  if (attempts != nullptr) *attempts = c.attempts;
  if (armed != nullptr) *armed = c.armed;
  if (no_correction != nullptr) *no_correction = c.no_correction;
  if (no_source != nullptr) *no_source = c.no_source;
  if (no_depth != nullptr) *no_depth = c.no_depth;
}

void psx_gp0_precise_reset_for_tests() { g_texcorr = TexcorrCounters{}; }
