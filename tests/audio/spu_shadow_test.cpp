// SPU float shadow mix.  Case groups: the switch ("PSX_AUDIO_SHADOW" and the
// configured flag); the monitor on silence and on a steadily louder shadow
// (calibration); real voices making it active, then CD audio dominating
// until it falls back with one DEGRADED line.
#include "audio/spu_shadow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/host_env.h"
#include "tests/audio/spu_test_util.h"
#include "tests/support/machine.h"

namespace {

using namespace spu_test;

class SpuShadow : public ::testing::Test {
 protected:
  void SetUp() override {
    host_env_unset("PSX_AUDIO_SHADOW");
    test_reset_machine();
  }
  void TearDown() override { host_env_unset("PSX_AUDIO_SHADOW"); }
  static SpuShadowMonitor fresh() {
    SpuShadowMonitor m{};
    m.gain = 1.0f;
    m.required = 1;
    return m;
  }
};

TEST_F(SpuShadow, Switch) {
  const struct {
    const char* value;
    int configured, enabled;
  } cases[] = {{nullptr, 0, 0}, {nullptr, 1, 1}, {"off", 0, 1}, {"On", 0, 1}, {"true", 0, 1}, {"yes", 0, 1},
               {"1", 0, 1},     {"0", 1, 0},     {"no", 1, 0},  {"", 1, 0},   {"false", 1, 0}};
  for (const auto& c : cases) {
    if (c.value != nullptr) host_env_set("PSX_AUDIO_SHADOW", c.value);
    else host_env_unset("PSX_AUDIO_SHADOW");
    psx_spu_shadow_configure(c.configured);
    EXPECT_EQ(psx_spu_shadow_enabled(), c.enabled) << (c.value ? c.value : "unset") << " " << c.configured;
  }
  // The decision is cached until the next configure.
  host_env_set("PSX_AUDIO_SHADOW", "1");
  EXPECT_EQ(psx_spu_shadow_enabled(), 0);
}

TEST_F(SpuShadow, SilenceNeverChangesTheState) {
  for (uint8_t active : {0, 1}) {
    SpuShadowMonitor m = fresh();
    m.active = active;
    m.bad = 1;
    for (int i = 0; i < 3 * 65536; i++) ASSERT_EQ(spu_shadow_monitor_frame(&m, 0, 0, 0.1f, 0.1f), 0);
    EXPECT_EQ(m.active, active);
    EXPECT_EQ(m.bad, 1u);
    EXPECT_EQ(m.calibrated, 0);
    EXPECT_EQ(m.good_streak, 0u);
    EXPECT_EQ(m.degrades, 0u);
  }
}

TEST_F(SpuShadow, SteadilyLouderShadowIsCalibrated) {
  SpuShadowMonitor m = fresh();
  std::vector<int> results;
  for (int i = 0; i < 5 * 65536; i++) {
    // A slowly swelling tone; the shadow is 1.3 times louder and partly
    // follows a swell of its own.
    double swell = 0.2 * (1 + 0.6 * std::sin(2 * M_PI * i / 30000.0));
    float x = float(swell * std::sin(2 * M_PI * i / 90.0));
    float own = float(1 + 0.35 * std::sin(2 * M_PI * i / 11000.0 + 1));
    float y = 1.3f * x * own * m.gain;
    int r = spu_shadow_monitor_frame(&m, x, x, y, y);
    if ((i + 1) % 65536 == 0) {
      results.push_back(r);
      if (results.size() == 1) {
        EXPECT_GT(m.correlation, 0.7f);
        EXPECT_LT(m.correlation, 0.99f);
        EXPECT_NEAR(m.level_ratio, 1.3f, 0.05f);
      }
    }
  }
  // Three calibration samples, then judged at the corrected level.
  EXPECT_EQ(results, (std::vector<int>{0, 0, 0, 1, 1}));
  EXPECT_EQ(m.calibrated, 1);
  EXPECT_NEAR(m.gain, 1 / 1.3f, 0.03f);
  EXPECT_NEAR(m.level_ratio, 1.0f, 0.05f);
  EXPECT_EQ(m.active, 1);
}

TEST_F(SpuShadow, RealVoicesActivateItAndCdAudioMakesItFallBack) {
  psx_spu_shadow_configure(1);
  psx_spu_init();
  key_on_sine_voice(12000, 0x8001);
  advance(2 * 65536ull * 768);
  SpuShadowStatus st;
  psx_spu_shadow_status(&st);
  EXPECT_EQ(st.enabled, 1u);
  EXPECT_EQ(st.active, 1u);
  EXPECT_GT(st.correlation, 0.9f);
  EXPECT_NEAR(st.level_ratio, 1.0f, 0.05f);
  // The voice goes quiet and CD audio, which the shadow leaves out, takes over.
  wr(voice_reg(0, 5), 0x0000);
  wr(kKoffLo, 1);
  wr(0x1F801DB0, 0x7FFF);
  wr(0x1F801DB2, 0x7FFF);
  std::vector<int16_t> cd(2 * 300000);
  for (size_t i = 0; i < cd.size(); i++) cd[i] = int16_t(8000 * std::sin(2 * M_PI * double(i / 2) / 63));
  psx_spu_cd_audio_push(cd.data(), 300000);
  testing::internal::CaptureStderr();
  advance(4 * 65536ull * 768 + 768 * 100);
  std::string err = testing::internal::GetCapturedStderr();
  const std::string line = "[spu_shadow] DEGRADED: reverting to canon SPU mix — shadow/canon correlation ";
  ASSERT_NE(err.find(line), std::string::npos) << err;
  EXPECT_EQ(err.find(line, err.find(line) + 1), std::string::npos) << err;
  psx_spu_shadow_status(&st);
  EXPECT_EQ(st.active, 0u);
  EXPECT_EQ(st.degrades, 1u);
  EXPECT_NE(std::string(st.reason).find("driver variant or unsupported feature"), std::string::npos);
  EXPECT_EQ(g_spu_shadow_monitor.required, 2u);
  // Back on the canonical mix: the CD audio is heard again.
  std::vector<int16_t> pcm = render(200);
  int peak = 0;
  for (int16_t s : pcm) peak = std::max(peak, std::abs(int(s)));
  EXPECT_GT(peak, 4000);
}

}  // namespace
