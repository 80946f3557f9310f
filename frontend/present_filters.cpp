// The CPU picture's filters of the presentation step: FMV start blanking,
// the 24-bit picture with its right-edge trim, 60 FPS smoothing of games
// that repeat every other frame, and the frame blend.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devices/mdec.h"
#include "frontend/present_step.h"
#include "platform/host_env.h"

namespace {

// 60 FPS smoothing: the previous distinct frame and whether the frame
// before this one repeated it.
struct SmoothState {
  uint32_t* prev;   // previous frame, prev_w x prev_h pixels
  uint32_t prev_w, prev_h;
  uint64_t hash;    // psx_smooth60_hash of prev
  uint8_t valid;    // prev holds a frame
  uint8_t prev_was_duplicate;
  uint8_t announced;  // the one-time message was printed
  uint8_t forced;     // psx_smoothing_set: 0 none, 1 on, 2 off
};
SmoothState g_smooth;

// Frame blend: the held frame and its pixel count.
constexpr uint32_t kBlendMaxPixels = 0x50000;
struct BlendState {
  uint32_t* held;
  uint32_t count;
  int8_t enabled;  // -1 until PSX_FRAME_BLEND was read
};
BlendState g_blend = {nullptr, 0, -1};

constexpr uint32_t kRightEdgeTrim = 8;
constexpr uint64_t kFnvPrime = 0x100000001B3ull;

uint32_t half_sum(uint32_t a, uint32_t b) { return 0xFF000000u | (((a >> 1) & 0x7F7F7F) + ((b >> 1) & 0x7F7F7F)); }

int channel_distance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int shift = 0; shift < 24; shift += 8) d += std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
  return d;
}

}  // namespace

bool psx_smoothing_enabled() {
  if (g_smooth.forced != 0) return g_smooth.forced == 1;
  return host_env_rule_on(EnvRule::kNonEmptyNotZero, host_env_get("PSX_SMOOTH_60FPS"), false);
}

namespace {

bool store_frame(const uint32_t* pixels, uint32_t w, uint32_t h) {
  SmoothState& s = g_smooth;
  const size_t n = size_t(w) * h;
  if (s.prev == nullptr || size_t(s.prev_w) * s.prev_h != n) {
    auto* grown = static_cast<uint32_t*>(std::realloc(s.prev, n * 4));
    if (grown == nullptr) {
      s.valid = 0;
      return false;
    }
    s.prev = grown;
  }
  std::memcpy(s.prev, pixels, n * 4);
  s.prev_w = w;
  s.prev_h = h;
  return true;
}

}  // namespace

void psx_fmv_blank_update(uint32_t is_24bit) {
  PresentState& p = g_present;
  if (is_24bit == 0) {
    p.fmv_prev_active = 0;
    p.blank_frames = 0;
    p.fmv_armed = 1;
    return;
  }
  const bool recent = psx_mdec_recently_active(3) != 0;
  if (psx_mdec_recently_active(30) == 0) p.fmv_armed = 1;
  if (recent && p.fmv_armed != 0 && p.fmv_prev_active == 0) {
    p.blank_frames = 2;
    p.fmv_armed = 0;
  }
  p.fmv_prev_active = recent ? 1 : 0;
}

void psx_present_24bit(const DisplayInfo* info, uint32_t* out, uint32_t width) {
  const uint32_t full = info->frame_height;
  for (size_t i = 0; i < size_t(full) * width; i++) out[i] = 0xFF000000u;
  if (info->first_line >= full) return;
  const uint32_t lines = info->height < full - info->first_line ? info->height : full - info->first_line;
  for (uint32_t i = 0; i < lines; i++) {
    psx_gpu_display_row_24bit(info, int(info->clipped_top_lines + i), out + size_t(info->first_line + i) * width,
                              int(width));
  }
  if (width < kRightEdgeTrim) return;
  uint32_t* first = out + size_t(info->first_line) * width;
  if (g_present.blank_frames > 0) {
    g_present.blank_frames--;
    for (size_t i = 0; i < size_t(lines) * width; i++) first[i] = 0xFF000000u;
    return;
  }
  if (width <= kRightEdgeTrim) return;
  uint32_t c = width - kRightEdgeTrim;
  const uint32_t visible = psx_gpu_fmv_visible_width(info->x, width);
  if (visible > 0 && visible < c) c = visible;
  for (uint32_t i = 0; i < lines; i++) {
    for (uint32_t x = c; x < width; x++) first[size_t(i) * width + x] = 0xFF000000u;
  }
}

uint64_t psx_smooth60_hash(const uint32_t* pixels, uint32_t count) {
  const uint32_t stride = count / 4096 > 0 ? count / 4096 : 1;
  uint64_t h = 0x14650FB0739D0383ull;
  for (uint32_t i = 0; i < count; i += stride) h = (h ^ pixels[i]) * kFnvPrime;
  return (h ^ count) * kFnvPrime;
}

void psx_smoothing_set(bool on) { g_smooth.forced = on ? 1 : 2; }

void psx_smooth60_filter(uint32_t* pixels, uint32_t width, uint32_t height, bool eligible) {
  SmoothState& s = g_smooth;
  if (pixels == nullptr) return;
  if (!eligible || !psx_smoothing_enabled()) {
    s.valid = 0;
    s.prev_was_duplicate = 0;
    return;
  }
  const uint32_t n = width * height;
  if (n == 0) return;
  const uint64_t h = psx_smooth60_hash(pixels, n);
  if (s.valid == 0 || s.prev_w != width || s.prev_h != height) {
    if (store_frame(pixels, width, height)) {
      s.hash = h;
      s.valid = 1;
      s.prev_was_duplicate = 0;
    }
    return;
  }
  if (h == s.hash && std::memcmp(pixels, s.prev, size_t(n) * 4) == 0) {
    s.prev_was_duplicate = 1;
    return;
  }
  const bool after_duplicate = s.prev_was_duplicate != 0;
  s.hash = h;
  s.prev_was_duplicate = 0;
  if (!after_duplicate) {
    (void)store_frame(pixels, width, height);
    return;
  }
  const uint32_t stride = n / 4096 > 0 ? n / 4096 : 1;
  uint64_t samples = 0, big = 0, total = 0;
  for (uint32_t i = 0; i < n; i += stride) {
    const int d = channel_distance(pixels[i], s.prev[i]);
    samples++;
    total += uint64_t(d);
    if (d > 320) big++;
  }
  if (big * 4 > samples * 3 && total > samples * 360) {  // a cut: no blend across it
    (void)store_frame(pixels, width, height);
    return;
  }
  if (s.announced == 0) {
    s.announced = 1;
    std::fputs("vantorine: 60 FPS smoothing active (guest timing preserved)\n", stdout);
    std::fflush(stdout);
  }
  for (uint32_t i = 0; i < n; i++) {
    const uint32_t now = pixels[i];
    pixels[i] = half_sum(now, s.prev[i]);
    s.prev[i] = now;
  }
}

void psx_smooth60_invalidate() {
  g_smooth.valid = 0;
  g_smooth.prev_was_duplicate = 0;
}

void psx_smooth60_reset() {
  std::free(g_smooth.prev);
  g_smooth = SmoothState{};
}

bool psx_frame_blend_enabled() {
  if (g_blend.enabled < 0) {
    const char* v = host_env_get("PSX_FRAME_BLEND");
    g_blend.enabled = v != nullptr && v[0] == '1' ? 1 : 0;
  }
  return g_blend.enabled == 1;
}

void psx_frame_blend(uint32_t* pixels, uint32_t count) {
  BlendState& b = g_blend;
  if (pixels == nullptr || count == 0 || count > kBlendMaxPixels) return;
  if (b.held == nullptr) {
    b.held = static_cast<uint32_t*>(std::malloc(size_t(kBlendMaxPixels) * 4));
    if (b.held == nullptr) return;
  }
  if (count != b.count) {
    std::memcpy(b.held, pixels, size_t(count) * 4);
    b.count = count;
    return;
  }
  for (uint32_t i = 0; i < count; i++) {
    const uint32_t now = pixels[i];
    pixels[i] = half_sum(now, b.held[i]);
    b.held[i] = now;
  }
}

void psx_frame_blend_reset() {
  std::free(g_blend.held);
  g_blend = BlendState{nullptr, 0, -1};
}
