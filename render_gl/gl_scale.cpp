// The scale clamp and the high-resolution window decision (see gl_scale.h).
// The whole-VRAM surface costs n^2 x 4 MiB at scale n (colour and
// depth-stencil, 1024n x 512n each); a displayed-area window costs
// w^2 x 1.25 MiB, which is why the window can go higher than the surface.
#include "render_gl/gl_scale.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace {
constexpr uint64_t kBudgetDigitStop = 16777216;  // MiB; digits beyond it are not taken
constexpr uint64_t kSurfaceBytesPerScale2 = 4 * kMiB;
constexpr uint64_t kWindowBytesPerScale2 = 0x140000;  // 1.25 MiB
}  // namespace

int32_t gl_limit_decide(int32_t max_texture, int32_t max_renderbuffer, int32_t max_viewport_w,
                        int32_t max_viewport_h, const char* env_max_dim) {
  int32_t limit = 0;
  for (int32_t v : {max_texture, max_renderbuffer, max_viewport_w, max_viewport_h})
    if (v > 0 && (limit == 0 || v < limit)) limit = v;
  if (env_max_dim) {
    int32_t forced = std::atoi(env_max_dim);
    if (forced > 0 && (limit == 0 || forced < limit)) limit = forced;
  }
  return limit;
}

uint64_t gl_budget_from_text(const char* text) {
  if (!text || !*text) return kGlDefaultBudgetBytes;
  uint64_t mib = 0;
  const char* p = text;
  while (*p >= '0' && *p <= '9') {
    mib = mib * 10 + static_cast<uint64_t>(*p - '0');
    ++p;
    if (mib > kBudgetDigitStop) break;
  }
  // Anything left over (a sign, a space, a letter, digits past the stop)
  // means the text was not a plain number: keep the default.
  if (*p) return kGlDefaultBudgetBytes;
  return mib * kMiB;
}

GlScaleDecision gl_scale_decide(int32_t requested, int32_t gl_max_dim, uint64_t budget_bytes, char hires_window) {
  GlScaleDecision d{};
  d.requested = requested;
  int32_t k = requested < 1 ? 1 : requested > kGlMaxScale ? kGlMaxScale : requested;
  int32_t reasons = requested > kGlMaxScale ? kGlClampCeiling : 0;
  int32_t n = k;
  if (requested >= 2) {
    n = 1;
    for (int32_t c = k; c >= 2; --c) {
      bool limit_ok = gl_max_dim == 0 || static_cast<int64_t>(c) * 1024 <= gl_max_dim;
      bool budget_ok = budget_bytes == 0 || static_cast<uint64_t>(c) * c * kSurfaceBytesPerScale2 <= budget_bytes;
      if (limit_ok && budget_ok) {
        n = c;
        break;
      }
      if (!limit_ok) reasons |= kGlClampTextureLimit;
      if (!budget_ok) reasons |= kGlClampMemoryBudget;
    }
  }
  d.clamped = n;
  d.reasons = reasons;
  d.effective_scale = n;
  d.hr_scale = n;
  d.clamp_reason = reasons;

  int32_t w = 1;
  for (int32_t c = k; c >= 2; --c) {
    bool limit_ok = gl_max_dim == 0 || static_cast<int64_t>(c) * 512 <= gl_max_dim;
    bool budget_ok = budget_bytes == 0 || static_cast<uint64_t>(c) * c * kWindowBytesPerScale2 <= budget_bytes;
    if (limit_ok && budget_ok) {
      w = c;
      break;
    }
  }
  d.window_scale = w;
  if (w >= 2 && hires_window != '0' && (hires_window == '1' || w > n)) {
    d.windowed = true;
    d.effective_scale = w;
    d.hr_scale = 1;
    d.clamp_reason = w < requested ? kGlClampTextureLimit : 0;
  }
  return d;
}

size_t gl_scale_line(const GlScaleDecision& d, int32_t gl_max_dim, uint64_t budget_bytes, char* out,
                     size_t capacity) {
  if (capacity == 0) return 0;
  out[0] = 0;
  unsigned long long mib = budget_bytes / kMiB;
  int len = 0;
  if (d.windowed) {
    len = std::snprintf(out, capacity,
                        "vantorine: GL internal scale %dx: the full-VRAM surface stops at %dx here (GPU max texture "
                        "%d, budget %llu MiB); keeping VRAM at 1x and the displayed area at %dx (high-resolution "
                        "window)\n",
                        d.requested, d.clamped, gl_max_dim, mib, d.window_scale);
  } else if (d.clamped != d.requested) {
    len = std::snprintf(out, capacity, "vantorine: GL internal scale %dx clamped to %dx (%s%s%s; GPU max texture %d, budget %llu MiB)\n",
                        d.requested, d.clamped, (d.reasons & kGlClampTextureLimit) ? "texture limit " : "",
                        (d.reasons & kGlClampMemoryBudget) ? "memory budget " : "",
                        (d.reasons & kGlClampCeiling) ? "ceiling " : "", gl_max_dim, mib);
  }
  if (len < 0) return 0;
  return static_cast<size_t>(len) < capacity ? static_cast<size_t>(len) : capacity - 1;
}
