// The widescreen site tables from the title configuration, each loader called
// once in the order the engine relies on: signed x bounds, guard pixels, the
// address sets, the clip edge, then the keyed tables, the auto flags, the
// screen immediates and the x-store list.
#include <vector>

#include "app/startup_internal.h"
#include "gpu/widescreen.h"
#include "gpu/ws_sites.h"

namespace {

int count(const std::vector<uint32_t>& v) { return int(v.size()); }

}  // namespace

void startup_widescreen_sites(const GameConfig& g) {
  std::vector<uint32_t> a, e, m;
  std::vector<int32_t> r, h;
  for (const WsSignedXBound& s : g.signed_x_bounds) {
    a.push_back(s.address);
    e.push_back(s.expected);
  }
  psx_ws_set_signed_x_bounds(a.data(), e.data(), count(a));
  if (g.guard_pixels) psx_ws_set_bias_px(int(*g.guard_pixels));
  if (g.activation_guard_pixels) psx_ws_set_bias_px_alt(int(*g.activation_guard_pixels));
  psx_ws_set_bias_sites(g.bias_sites.data(), count(g.bias_sites), g.slti_sites.data(), count(g.slti_sites),
                        g.range_sites.data(), count(g.range_sites));
  psx_ws_set_slti_lower_sites(g.slti_lower_sites.data(), count(g.slti_lower_sites));
  psx_ws_set_patch_sites(g.bias_lower_sites.data(), count(g.bias_lower_sites));
  psx_ws_set_negsub_sites(g.negsub_sites.data(), count(g.negsub_sites));
  psx_ws_set_vxrange_sites(g.vxrange_sites.data(), count(g.vxrange_sites));
  psx_ws_set_depth_sites(g.depth_sites.data(), count(g.depth_sites));
  psx_ws_set_plane_nx_sites(g.plane_nx_sites.data(), count(g.plane_nx_sites));
  psx_ws_set_xclip_load_sites(g.xclip_load_sites.data(), count(g.xclip_load_sites));
  psx_ws_set_branch_sites(g.bltz_sites.data(), count(g.bltz_sites), g.bgez_sites.data(), count(g.bgez_sites),
                          g.branch_keep_sites.data(), count(g.branch_keep_sites));
  int width = int(g.clip_edge_width);
  if (width == 0) width = g.screen_w_imms.empty() ? 320 : int(g.screen_w_imms.front());
  (void)psx_ws_set_clip_edge_sites(g.clip_edge_x_load_sites.data(), count(g.clip_edge_x_load_sites), width);

  a.clear();
  e.clear();
  for (const WsKeepSite& s : g.keep_sites) {
    a.push_back(s.address);
    e.push_back(s.expected);
    r.push_back(int32_t(s.result));
  }
  psx_ws_set_keep_sites(a.data(), e.data(), r.data(), count(a));
  a.clear();
  e.clear();
  for (const WsMaskedReject& s : g.masked_reject) {
    a.push_back(s.address);
    e.push_back(s.expected);
    m.push_back(s.reject_mask);
  }
  psx_ws_set_masked_reject_sites(a.data(), e.data(), m.data(), uint32_t(a.size()));
  a.clear();
  e.clear();
  r.clear();
  for (const WsScaleSite& s : g.scale_sites) {
    a.push_back(s.address);
    e.push_back(s.expected);
    r.push_back(int32_t(s.operand));
    h.push_back(int32_t(s.half_extent));
  }
  psx_ws_set_scale_sites(a.data(), e.data(), r.data(), h.data(), count(a));
  a.clear();
  e.clear();
  for (const WsAngleSite& s : g.angle_sites) {
    a.push_back(s.address);
    e.push_back(s.expected);
  }
  psx_ws_set_angle_sites(a.data(), e.data(), count(a));
  psx_ws_set_auto_flags(g.auto_screen_x ? 1 : 0, g.auto_backdrop ? 1 : 0);
  if (!g.screen_w_imms.empty() || !g.screen_h_imms.empty())
    psx_ws_set_screen_imms(g.screen_w_imms.data(), count(g.screen_w_imms), g.screen_h_imms.data(),
                           count(g.screen_h_imms));
  if (!g.backdrop_x_sites.empty()) psx_ws_set_x_store_sites(g.backdrop_x_sites.data(), count(g.backdrop_x_sites));
}
