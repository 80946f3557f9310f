// CRT colour table: profile parsing, the identity table, the black and
// white values of each profile, the wide-gamut target and lookup masking.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "gpu/crt_lut.h"

namespace {
struct LutDeleter {
  void operator()(uint8_t* t) const { psx_crt_lut_free(t); }
};
using Lut = std::unique_ptr<uint8_t, LutDeleter>;

Lut build(int32_t profile, double tweak = -1.0, int32_t wide = 0) {
  CrtLutConfig c{profile, tweak, wide};
  return Lut(psx_crt_lut_build(&c));
}

void rgb(const uint8_t* t, uint16_t colour, int* r, int* g, int* b) {
  uint8_t rr, gg, bb;
  psx_crt_lut_lookup(t, colour, &rr, &gg, &bb);
  *r = rr;
  *g = gg;
  *b = bb;
}
}  // namespace

TEST(CrtLut, ParsesExactNamesOnly) {
  int32_t code = 99;
  EXPECT_EQ(psx_crt_profile_parse("trinitron", &code), 1);
  EXPECT_EQ(code, 3);
  EXPECT_EQ(psx_crt_profile_parse("raw", &code), 1);
  EXPECT_EQ(code, 0);
  code = 42;
  EXPECT_EQ(psx_crt_profile_parse("CRT", &code), 0);
  EXPECT_EQ(psx_crt_profile_parse("crt ", &code), 0);
  EXPECT_EQ(psx_crt_profile_parse(nullptr, &code), 0);
  EXPECT_EQ(code, 42);
}

TEST(CrtLut, IdentityTableReplicatesBits) {
  Lut t(psx_crt_lut_build(nullptr));
  ASSERT_TRUE(t);
  EXPECT_EQ(psx_crt_lut_is_identity(t.get()), 1);
  int r, g, b;
  rgb(t.get(), 0x7FFF, &r, &g, &b);
  EXPECT_EQ((std::array{r, g, b}), (std::array{255, 255, 255}));
  rgb(t.get(), 0x0001, &r, &g, &b);
  EXPECT_EQ((std::array{r, g, b}), (std::array{8, 0, 0}));
  rgb(t.get(), 0x8000 | (16 << 5), &r, &g, &b);  // bit 15 ignored
  EXPECT_EQ((std::array{r, g, b}), (std::array{0, 132, 0}));
  EXPECT_EQ(psx_crt_lut_is_identity(build(kCrtRaw).get()), 1);
  EXPECT_EQ(psx_crt_lut_is_identity(nullptr), 0);
}

TEST(CrtLut, ProfileBlackAndWhite) {
  struct Case {
    int32_t profile;
    int black, white;
  } cases[] = {{kCrtCrt, 13, 246}, {kCrtComposite, 29, 244}, {kCrtTrinitron, 7, 249}};
  for (const Case& c : cases) {
    Lut t = build(c.profile);
    ASSERT_TRUE(t);
    EXPECT_EQ(psx_crt_lut_is_identity(t.get()), 0);
    int r, g, b;
    rgb(t.get(), 0, &r, &g, &b);
    EXPECT_EQ((std::array{r, g, b}), (std::array{c.black, c.black, c.black})) << c.profile;
    rgb(t.get(), 0x7FFF, &r, &g, &b);
    EXPECT_EQ((std::array{r, g, b}), (std::array{c.white, c.white, c.white})) << c.profile;
    rgb(t.get(), 0x8000, &r, &g, &b);  // lookup reads entry 0
    EXPECT_EQ(r, c.black);
  }
}

TEST(CrtLut, GammaTweakAndWideGamutChangeColours) {
  Lut base = build(kCrtCrt), dark = build(kCrtCrt, 1.0), p3 = build(kCrtCrt, -1.0, 1);
  int r0, g0, b0, r1, g1, b1;
  rgb(base.get(), 0x3DEF, &r0, &g0, &b0);  // mid grey
  rgb(dark.get(), 0x3DEF, &r1, &g1, &b1);
  EXPECT_LT(r1, r0);  // gamma 2.8 is darker than 2.4
  // Pure red: the source primaries lie inside P3, so the red channel needs
  // less drive there than on sRGB, and white stays white on both.
  rgb(base.get(), 0x001F, &r0, &g0, &b0);
  rgb(p3.get(), 0x001F, &r1, &g1, &b1);
  EXPECT_LT(r1, r0);
  rgb(p3.get(), 0x7FFF, &r1, &g1, &b1);
  EXPECT_EQ((std::array{r1, g1, b1}), (std::array{246, 246, 246}));
}
