// Precise vertices on the GP0 path (gpu/gp0_precise.h).  The software
// renderer draws VRAM from the integer coordinates, so an oversize
// triangle is always skipped here; the recovery of wide triangles from
// their precise positions and the projected hand-off are for the OpenGL
// renderer in native-wide mode, which this build cannot select yet.
#include "gpu/gp0_precise.h"

#include <algorithm>

#include "devices/gte_caches.h"
#include "devices/pgxp.h"
#include "gpu/gp0_ws_hooks.h"
#include "gpu/gpu_pgxp.h"
#include "gpu/gpu_state.h"
#include "gpu/renderer_dispatch.h"

namespace {

struct TexcorrCounters {
  uint64_t attempts, armed, no_correction, no_source, no_depth;
};
TexcorrCounters g_texcorr;

constexpr uint32_t kNoSource = 0xFFFFFFFFu;

}  // namespace

int psx_gp0_oversize_test(const int* xs, const int* ys, int a, int b) {
  int hx = std::max({xs[a], xs[1], xs[b]}) - std::min({xs[a], xs[1], xs[b]});
  int hy = std::max({ys[a], ys[1], ys[b]}) - std::min({ys[a], ys[1], ys[b]});
  return hx < 1024 && hy < 512 ? 0 : 1;
}

void psx_gp0_precise_setup(int i0, int i1, int i2, const int* fx, const int* fy) {
  (void)psx_gpu_set_vertex_w(0, 0, 0, 0);
  if (!psx_gte_geometry_correction_enabled()) {
    psx_gpu_set_precise_vertices(0, 0, 0, 0, 0, 0, 0);
    return;
  }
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
    if (psx_pgxp_vertex_lookup(address, word, x, y, &px, &py, &z) != 0) precise++;
    // The precise position moves by exactly the integer vertex's displacement.
    q[2 * k] = px + int32_t(uint32_t(fx[k] - x) << 16);
    q[2 * k + 1] = py + int32_t(uint32_t(fy[k] - y) << 16);
  }
  psx_pgxp_count_triangle(precise);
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
