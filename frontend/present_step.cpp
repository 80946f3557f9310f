// The presentation step: blank frames, the direct OpenGL present, and the
// CPU picture with its SDL present (letterbox, screenshot, slow-present
// watchdog).  Main thread only, except the shot counter.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/config_layers.h"
#include "app/user_settings.h"
#include "debug/png_writer.h"
#include "debug/rings/frame_latency.h"
#include "debug/rings/gpu_timeline.h"
#include "devices/mdec.h"
#include "frontend/present_step.h"
#include "gpu/renderer_dispatch.h"
#include "gpu/widescreen.h"
#include "platform/host_env.h"
#include "render_gl/gl_settings.h"
#include "render_gl/vulkan_backend.h"
#include "platform/host_time.h"
#include "present/present_layer.h"

PresentFlags g_present_flags;
PresentState g_present = {0, 0, 0, 0, -1, 0, {}, {}, 0, 1, 0};

namespace {

struct PresentRing {
  PresentRingEntry entries[kPresentRingSize];
  uint64_t count;
};
PresentRing g_ring;

uint64_t host_clock_ns() { return host_time_us() * 1000; }
uint64_t (*g_clock)() = host_clock_ns;

constexpr uint64_t kSlowPresentNs = 250000000;
constexpr int32_t kBlackRowMax = 640 * 8;

// One display width of opaque black, for the texture row under the picture.
uint32_t* black_row() {
  static uint32_t* row = nullptr;
  if (row == nullptr) {
    row = static_cast<uint32_t*>(std::malloc(size_t(kBlackRowMax) * 4));
    if (row != nullptr) std::fill(row, row + kBlackRowMax, 0xFF000000u);
  }
  return row;
}

// "16:9" and the like; false for anything else.
bool parse_aspect(const char* text, uint32_t* a, uint32_t* b) {
  if (text == nullptr) return false;
  if (std::strcmp(text, "16:9") == 0) {
    *a = 16;
    *b = 9;
    return true;
  }
  if (std::strcmp(text, "21:9") == 0) {
    *a = 21;
    *b = 9;
    return true;
  }
  return false;
}

void draw_black_frame() {
  if (g_run_video_state.opengl_active) {
    present_blank();
    return;
  }
  if (g_run_video_state.vulkan_active) {
    psx_vulkan_present_blank();
    return;
  }
  if (psx_video_netplay_sw_present_init() != 0) return;
  SDL_Renderer* r = psx_video_sdl_renderer();
  sdl_host_renderer_clear_black(r);
  sdl_host_renderer_present(r);
}

void take_present_shot(SDL_Renderer* renderer) {
  char path[512];
  if (!psx_video_take_present_shot(path, sizeof path)) return;
  int w = 0, h = 0;
  uint8_t* rgb = nullptr;
  bool ok = sdl_host_renderer_output_size(renderer, &w, &h) && w > 0 && h > 0;
  if (ok) {
    rgb = static_cast<uint8_t*>(std::malloc(size_t(w) * size_t(h) * 3));
    ok = rgb != nullptr && sdl_host_renderer_read_rgb24(renderer, rgb, w, h);
  }
  if (ok) {
    std::FILE* f = std::fopen(path, "wb");
    ok = f != nullptr && screenshot_png_write(f, rgb, uint32_t(w), uint32_t(h));
    if (f != nullptr && std::fclose(f) != 0) ok = false;
  }
  std::free(rgb);
  psx_video_store_shot_result(ok ? 1 : 0);
}

void sdl_present(const uint32_t* pixels, uint32_t out_w, uint32_t out_h, uint32_t h_eff, bool fit_4_3,
                 const DisplayInfo& info, int32_t scale) {
  PresentState& p = g_present;
  if (psx_video_netplay_sw_present_init() != 0) return;
  if (psx_video_ensure_texture(int32_t(std::max(out_w, 1u)), int32_t(std::max(out_h, 1u))) != 0) return;
  SDL_Renderer* r = psx_video_sdl_renderer();
  SDL_Texture* t = psx_video_sdl_texture();
  const SdlHostRect src{0, 0, int(out_w), int(out_h)};
  (void)sdl_host_texture_update(t, &src, pixels, int(out_w) * 4);
  psx_gputimeline_record(6, 3, info.y * 65536 + info.x);

  // A spare black row under the picture keeps linear scaling from pulling
  // in stale texels at the bottom edge.
  if (out_h < uint32_t(scale) * 576 && psx_video_texture_height() > int32_t(out_h) &&
      out_w <= uint32_t(kBlackRowMax) && black_row() != nullptr) {
    const SdlHostRect row{0, int(out_h), int(out_w), 1};
    (void)sdl_host_texture_update(t, &row, black_row(), int(out_w) * 4);
  }

  int ow = 0, oh = 0;
  const bool known = sdl_host_renderer_output_size(r, &ow, &oh) && ow > 0 && oh > 0;
  bool logical = false;
  const SdlHostRect dst = psx_present_destination(scale, psx_video_logical_width(), fit_4_3, h_eff, known ? ow : 0,
                                                  known ? oh : 0, uint32_t(psx_video_logical_width()), 480, &logical);
  sdl_host_renderer_set_logical_size(r, logical ? psx_video_logical_width() * scale : 0, logical ? scale * 480 : 0);

  const int32_t linear = g_present_flags.display_filter && info.is_24bit == 0 ? 1 : 0;
  if (linear != p.texture_scale_cached) {
    (void)sdl_host_texture_set_linear(t, linear == 1);
    p.texture_scale_cached = linear;
  }
  sdl_host_renderer_clear_black(r);
  psx_sdl_draw_texture(r, t, &src, &dst);
  take_present_shot(r);
  p.last_src = src;
  p.last_dst = dst;
  p.frame_drawn = 1;

  psx_latency_mark(2);
  const uint64_t before = g_clock();
  sdl_host_renderer_present(r);
  const uint64_t took = g_clock() - before;
  psx_latency_mark(3);
  psx_netplay_present_sample();
  if (took > kSlowPresentNs) {
    p.slow_present_count++;
    // A driver whose vsync stalls the present for whole seconds plays
    // better unsynchronised.
    if (p.slow_present_count >= 3 && p.vsync_off_done == 0 && sdl_host_renderer_set_vsync(r, 0)) {
      p.vsync_off_done = 1;
    }
  }
}

}  // namespace

PresentRingEntry* psx_present_ring_record(uint8_t kind, uint32_t width, uint32_t height, uint32_t present_width) {
  PresentRingEntry& e = g_ring.entries[g_ring.count % kPresentRingSize];
  g_ring.count++;
  e = PresentRingEntry{};
  e.kind = kind;
  e.width = uint16_t(std::min(width, 0xFFFFu));
  e.height = uint16_t(std::min(height, 0xFFFFu));
  e.present_width = uint16_t(std::min(present_width, 0xFFFFu));
  return &e;
}

uint64_t psx_present_ring_count() { return g_ring.count; }

int psx_present_ring_get(uint64_t number, PresentRingEntry* out) {
  if (number >= g_ring.count || g_ring.count - number > kPresentRingSize) return 0;
  *out = g_ring.entries[number % kPresentRingSize];
  return 1;
}

SdlHostRect psx_present_destination(int32_t scale, int32_t logical_width, bool fit_4_3, uint32_t h_eff,
                                    int32_t output_w, int32_t output_h, uint32_t display_aspect_w,
                                    uint32_t display_aspect_h, bool* logical) {
  SdlHostRect d{};
  if (output_w <= 0 || output_h <= 0) {
    *logical = true;
    const int32_t lw = logical_width * scale;
    d.h = scale * 480;
    d.w = fit_4_3 ? scale * 640 : lw;
    d.x = (lw - d.w) / 2;
    if (fit_4_3 && h_eff >= 1 && h_eff <= 239) {
      d.h = std::max(1, int(int64_t(scale) * 480 * h_eff / 240));
      d.y = (scale * 480 - d.h) / 2;
    }
    return d;
  }
  *logical = false;
  uint32_t a = fit_4_3 ? 4 : display_aspect_w, b = fit_4_3 ? 3 : display_aspect_h;
  (void)parse_aspect(host_env_get("PS1_DORVASK_OUTPUT_ASPECT"), &a, &b);
  const char* fill_env = host_env_get("PS1_DORVASK_FILL_SCREEN");
  const bool fill = fill_env != nullptr && fill_env[0] == '1';
  if (fill || a == 0 || b == 0) {
    d = SdlHostRect{0, 0, output_w, output_h};
  } else if (int64_t(output_w) * b > int64_t(output_h) * a) {  // wider than a:b: bars left and right
    d.h = output_h;
    d.w = int(int64_t(output_h) * a / b);
    d.x = (output_w - d.w) / 2;
  } else {
    d.w = output_w;
    d.h = int(int64_t(output_w) * b / a);
    d.y = (output_h - d.h) / 2;
  }
  if (fit_4_3 && !fill && h_eff >= 1 && h_eff <= 191) {
    const int full = d.h;
    d.h = std::max(1, int(int64_t(h_eff) * full / 240));
    d.y += (full - d.h) / 2;
  }
  return d;
}

bool psx_present_capture_rect(const DisplayInfo* info, int32_t*, int32_t*, int32_t*, int32_t*) {
  if (info->disabled != 0 || info->width == 0 || info->height == 0) return false;
  return false;  // the netplay library names no capture rectangle in this build
}

void psx_sdl_draw_texture(SDL_Renderer* renderer, SDL_Texture* texture, const SdlHostRect* src,
                          const SdlHostRect* dst) {
  sdl_host_renderer_draw_texture(renderer, texture, src, dst);
}

int psx_netplay_split_half() { return -1; }
void psx_netplay_split_crop(uint32_t*, uint32_t*, uint32_t, int) {}
void psx_netplay_present_sample() {}

int psx_present_step() {
  PresentState& p = g_present;
  const bool gl = g_run_video_state.opengl_active;
  if (p.repaint_pending != 0 && gl) flush_cpu_uploads();
  DisplayInfo info{};
  psx_gpu_get_display_info(&info);
  psx_fmv_blank_update(info.is_24bit);

  if (info.width == 0 || info.height == 0 || info.disabled != 0) {
    psx_smooth60_invalidate();
    (void)psx_present_ring_record(0, info.width, info.height, 0);
    if (p.blank_shown == 0 || p.repaint_pending != 0) {
      p.blank_shown = 1;
      p.repaint_pending = 0;
      draw_black_frame();
    }
    return 1;
  }
  p.blank_shown = 0;
  p.repaint_pending = 0;
  const bool d24 = info.is_24bit != 0;
  const uint32_t h_eff = d24 && info.frame_height != 0 ? info.frame_height : info.height;

  const bool held = d24 || psx_ws_draw_suppressed() != 0;
  if (gl) psx_gl_set_present_history(held || psx_mdec_recently_active(2) != 0 ? 1 : 0);
  int32_t cx = 0, cy = 0, cw = 0, ch = 0;
  const int half = psx_present_capture_rect(&info, &cx, &cy, &cw, &ch) ? -1 : psx_netplay_split_half();

  const bool wide = !d24 && !held && psx_ws_native_active() != 0 && psx_gpu_has_wide_display() != 0;
  const uint32_t present_w = wide ? info.width + uint32_t(std::max(psx_ws_extra_width(), 0)) : info.width;
  const int32_t scale = std::clamp(std::max(psx_gpu_get_scale(), g_run_video_state.internal_scale), 1, 4);
  if (!psx_video_reserve_pixels(uint64_t(scale) * scale * std::max(h_eff, info.height) * present_w)) return 1;
  const bool native_wide_present = g_present_flags.native_wide;
  PresentRingEntry* entry = psx_present_ring_record(held ? 1 : wide ? 2 : 3, info.width, h_eff, present_w);

  if (gl && !g_present_flags.force_cpu_present && !d24) {
    const int32_t filter = g_present_flags.display_filter ? 1 : 0;
    if (!wide) {
      present_oversize(int32_t(info.x), int32_t(info.y), int32_t(present_w), int32_t(info.height), filter,
                       held || native_wide_present ? 1 : 0);
      return 1;
    }
    const int32_t wx = half >= 0 ? psx_ws_wide_center_x() : int32_t(info.x);
    if (psx_gl_present_oversize_wide(wx, int32_t(info.y), int32_t(info.height), filter)) return 1;
  }

  if (gl && !d24) sync_cpu();
  if (g_run_video_state.vulkan_active) {
    (void)psx_vulkan_present_display(int32_t(info.x), int32_t(info.y), int32_t(info.width), int32_t(info.height));
    return 1;
  }
  uint32_t* buf = psx_video_present_pixels();
  // The buffer was reserved for at most `scale`: an internal scale above it
  // would draw past its end.
  const int32_t cpu_scale =
      gl || d24 || g_run_video_state.internal_scale < 2 ? 1 : std::min(g_run_video_state.internal_scale, scale);
  bool wide_frame = false;
  uint32_t out_w = info.width, out_scale = uint32_t(cpu_scale);
  if (wide) {
    const uint64_t need = uint64_t(scale) * info.height * uint64_t(scale) * present_w;
    const uint64_t have = uint64_t(scale) * scale * std::max(h_eff, info.height) * present_w;
    if (need <= have && psx_gpu_render_wide_display(buf, int(uint32_t(scale) * present_w * 4), int(info.x),
                                                    int(info.y), int(info.height)) > 0) {
      wide_frame = true;
      out_w = present_w;
      out_scale = uint32_t(scale);
    } else {
      entry->kind = 3;
      entry->fallback = 1;
      entry->present_width = uint16_t(info.width);
    }
  }
  if (!wide_frame) {
    if (cpu_scale == 1) {
      if (d24) {
        psx_present_24bit(&info, buf, info.width);
      } else {
        for (uint32_t y = 0; y < info.height; y++) {
          for (uint32_t x = 0; x < info.width; x++) {
            buf[size_t(y) * info.width + x] = psx_gpu_display_pixel_argb(&info, int(x), int(y));
          }
        }
      }
    } else {
      (void)psx_gpu_render_display_hires(buf, int(info.width * uint32_t(cpu_scale) * 4), int(info.x), int(info.y),
                                         int(info.width), int(info.height));
    }
  }
  uint32_t ow = out_w * out_scale;
  const uint32_t oh = h_eff * out_scale;
  if (half >= 0) psx_netplay_split_crop(buf, &ow, oh, half);
  const bool fit_4_3 = d24 || held || (native_wide_present && !wide_frame);

  const bool vulkan = g_run_video_state.vulkan_active;
  psx_smooth60_filter(buf, ow, oh, !gl && !vulkan && !d24 && !held);
  if (psx_frame_blend_enabled() && !gl && !vulkan && !wide_frame && !d24 && cpu_scale == 1 &&
      !psx_smoothing_enabled()) {
    psx_frame_blend(buf, ow * oh);
  }

  if (gl) {
    set_fmv_filter(g_present_flags.fmv_filter);
    (void)present_d24(d24 ? 1 : 0);
    present(buf, int32_t(ow), int32_t(oh), g_present_flags.display_filter ? 1 : 0, fit_4_3 ? 1 : 0, 0);
    return 1;
  }
  sdl_present(buf, ow, oh, h_eff, fit_4_3, info, std::max(g_run_video_state.internal_scale, 1));
  return 1;
}

void psx_present_configure(const UserSettings& s) {
  g_present_flags.force_cpu_present = s.gl_force_cpu_present.value;
  g_present_flags.display_filter = s.display_filter.value;
  g_present_flags.fmv_filter = s.fmv_filter.value;
  g_present_flags.native_wide = s.native_wide.value;
  psx_smoothing_set(s.smooth_60fps.value);
}

void psx_present_set_clock(uint64_t (*now_ns)()) { g_clock = now_ns != nullptr ? now_ns : host_clock_ns; }

void psx_present_reset() {
  g_present = PresentState{0, 0, 0, 0, -1, 0, {}, {}, 0, 1, 0};
  g_ring.count = 0;
  g_clock = host_clock_ns;
  psx_smooth60_reset();
  psx_frame_blend_reset();
}
