// The internal-resolution decision of the OpenGL renderer as pure
// functions: the GL size limit, the VRAM budget from its environment text,
// the scale clamp and the high-resolution window decision, and the line the
// set-up prints about them.  The pipeline set-up feeds them the driver's
// values and the environment; tests feed them tables.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int kGlMaxScale = 32;
constexpr uint64_t kMiB = 1024ull * 1024ull;
constexpr uint64_t kGlDefaultBudgetBytes = 2048ull * kMiB;

// `gl_clamp_reason` bits.
enum GlClampReason : int32_t {
  kGlClampTextureLimit = 1,
  kGlClampMemoryBudget = 2,
  kGlClampCeiling = 4,
};

// The smallest positive of the driver's three limits (the viewport gives
// two), 0 when none is positive; `env_max_dim` (PSX_GL_MAX_DIM, null when
// unset) can only lower it.
[[nodiscard]] int32_t gl_limit_decide(int32_t max_texture, int32_t max_renderbuffer, int32_t max_viewport_w,
                                      int32_t max_viewport_h, const char* env_max_dim);

// PSX_GL_VRAM_BUDGET_MB as bytes (null when unset): 0 = no budget.
[[nodiscard]] uint64_t gl_budget_from_text(const char* text);

struct GlScaleDecision {
  int32_t requested;     // r as asked
  int32_t clamped;       // n: the largest scale the whole VRAM surface fits at
  int32_t window_scale;  // w: the scale the displayed area fits at (1 when none)
  int32_t reasons;       // GlClampReason bits of the clamp
  bool windowed;         // high-resolution window mode taken
  int32_t effective_scale;  // the displayed picture's scale
  int32_t hr_scale;         // the whole-VRAM surface's scale
  int32_t clamp_reason;     // what `gl_clamp_reason` gets
};

// `hires_window`: the first character of PSX_GL_HIRES_WINDOW ('1' forces
// the window mode, '0' forbids it, anything else or 0 leaves it to the rule).
[[nodiscard]] GlScaleDecision gl_scale_decide(int32_t requested, int32_t gl_max_dim, uint64_t budget_bytes,
                                              char hires_window);

// The line the set-up prints about the decision (window mode or clamp),
// empty when there is none.  Returns the length written.
size_t gl_scale_line(const GlScaleDecision& d, int32_t gl_max_dim, uint64_t budget_bytes, char* out,
                     size_t capacity);

// 0.5/s - 1/64: shifts GL pixel centres onto the native sampling grid.
[[nodiscard]] inline float gl_sample_shift(int32_t scale) {
  return 0.5f / static_cast<float>(scale < 1 ? 1 : scale) - 0.015625f;
}
