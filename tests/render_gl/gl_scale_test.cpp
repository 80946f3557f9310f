// The internal-scale decision as pure functions: the GL limit with its
// environment override, the budget text, the clamp with its reasons, the
// high-resolution window rule and the line printed about them.
#include "render_gl/gl_scale.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string line_of(const GlScaleDecision& d, int32_t dim, uint64_t budget) {
  char buf[512];
  gl_scale_line(d, dim, budget, buf, sizeof buf);
  return buf;
}

}  // namespace

TEST(GlScale, LimitIsSmallestPositiveAndEnvOnlyLowers) {
  struct Case {
    int32_t tex, rb, vw, vh;
    const char* env;
    int32_t expected;
  } const cases[] = {
      {16384, 8192, 16384, 16384, nullptr, 8192},
      {16384, 16384, 16384, 16384, "4096", 4096},
      {8192, 8192, 8192, 8192, "20000", 8192},  // larger than the limit: ignored
      {8192, 8192, 8192, 8192, "0", 8192},
      {8192, 8192, 8192, 8192, "-512", 8192},
      {0, -1, 0, 0, nullptr, 0},                // nothing reported
      {0, 0, 0, 0, "3000", 3000},               // no limit: the variable sets one
      {0, 4096, 0, 0, nullptr, 4096},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gl_limit_decide(c.tex, c.rb, c.vw, c.vh, c.env), c.expected) << (c.env ? c.env : "unset");
}

TEST(GlScale, BudgetText) {
  struct Case {
    const char* text;
    uint64_t mib;
  } const cases[] = {
      {nullptr, 2048}, {"", 2048},      {"0", 0},         {"512", 512},     {"512MB", 2048}, {"64 ", 2048},
      {"-5", 2048},    {"+5", 2048},    {"16777216", 16777216}, {"16777217", 16777217},
      {"167772170", 2048},  // a digit after the stop
  };
  for (const Case& c : cases) EXPECT_EQ(gl_budget_from_text(c.text), c.mib * kMiB) << (c.text ? c.text : "unset");
}

TEST(GlScale, ClampAndWindowTable) {
  const uint64_t b2048 = 2048 * kMiB;
  struct Case {
    int32_t r, dim;
    uint64_t budget;
    char env;
    int32_t n, w, reasons;
    bool windowed;
    int32_t effective, hr, clamp_reason;
  } const cases[] = {
      // The worked example: 8 fits at 8192; 16 clamps to 8 by the texture
      // limit, or takes the window at 16 when the variable allows it.
      {8, 8192, b2048, 0, 8, 8, 0, false, 8, 8, 0},
      {16, 8192, b2048, '0', 8, 16, kGlClampTextureLimit, false, 8, 8, kGlClampTextureLimit},
      {16, 8192, b2048, 0, 8, 16, kGlClampTextureLimit, true, 16, 1, 0},
      // Above 32: the ceiling is reported although 32 fits.
      {40, 0, 0, 0, 32, 32, kGlClampCeiling, false, 32, 32, kGlClampCeiling},
      // Every limit 0 and no budget: the request stands.
      {12, 0, 0, 0, 12, 12, 0, false, 12, 12, 0},
      // "1" forces the window even when the scale fits.
      {4, 8192, b2048, '1', 4, 4, 0, true, 4, 1, 0},
      // The budget: 24^2 x 4 MiB > 2048 MiB; 22^2 x 4 = 1936 fits.
      {24, 0, b2048, '0', 22, 24, kGlClampMemoryBudget, false, 22, 22, kGlClampMemoryBudget},
      // Scale 1: nothing to decide.
      {1, 512, b2048, '1', 1, 1, 0, false, 1, 1, 0},
      // Nothing fits the whole VRAM; the window fits at 2.
      {2, 1024, b2048, 0, 1, 2, kGlClampTextureLimit, true, 2, 1, 0},
      // The window smaller than the request reports the texture limit.
      {8, 2048, b2048, 0, 2, 4, kGlClampTextureLimit, true, 4, 1, kGlClampTextureLimit},
  };
  for (const Case& c : cases) {
    GlScaleDecision d = gl_scale_decide(c.r, c.dim, c.budget, c.env);
    SCOPED_TRACE(testing::Message() << "r=" << c.r << " dim=" << c.dim << " env=" << (c.env ? c.env : '-'));
    EXPECT_EQ(d.clamped, c.n);
    EXPECT_EQ(d.window_scale, c.w);
    EXPECT_EQ(d.reasons, c.reasons);
    EXPECT_EQ(d.windowed, c.windowed);
    EXPECT_EQ(d.effective_scale, c.effective);
    EXPECT_EQ(d.hr_scale, c.hr);
    EXPECT_EQ(d.clamp_reason, c.clamp_reason);
  }
}

TEST(GlScale, Lines) {
  const uint64_t b2048 = 2048 * kMiB;
  EXPECT_EQ(line_of(gl_scale_decide(16, 8192, b2048, '0'), 8192, b2048),
            "vantorine: GL internal scale 16x clamped to 8x (texture limit ; GPU max texture 8192, budget 2048 MiB)\n");
  EXPECT_EQ(line_of(gl_scale_decide(16, 8192, b2048, 0), 8192, b2048),
            "vantorine: GL internal scale 16x: the full-VRAM surface stops at 8x here (GPU max texture 8192, budget "
            "2048 MiB); keeping VRAM at 1x and the displayed area at 16x (high-resolution window)\n");
  EXPECT_EQ(line_of(gl_scale_decide(40, 0, 0, 0), 0, 0),
            "vantorine: GL internal scale 40x clamped to 32x (ceiling ; GPU max texture 0, budget 0 MiB)\n");
  EXPECT_EQ(line_of(gl_scale_decide(8, 8192, b2048, 0), 8192, b2048), "");
  char tiny[8];
  EXPECT_EQ(gl_scale_line(gl_scale_decide(40, 0, 0, 0), 0, 0, tiny, sizeof tiny), 7u);
}

TEST(GlScale, SampleShift) {
  EXPECT_FLOAT_EQ(gl_sample_shift(1), 0.484375f);
  EXPECT_FLOAT_EQ(gl_sample_shift(2), 0.234375f);
  EXPECT_FLOAT_EQ(gl_sample_shift(8), 0.046875f);
}
