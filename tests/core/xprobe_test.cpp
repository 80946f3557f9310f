// xprobe: the watch list's parse rules, per-frame crossing statistics and
// their summary, the untripped default and the JSON report's layout.
#include <gtest/gtest.h>

#include <string>

#include "core/dispatch.h"
#include "core/function_trace.h"
#include "core/guest_context.h"
#include "core/xprobe.h"
#include "platform/host_env.h"
#include "tests/support/machine.h"

namespace {

struct XprobeTest : ::testing::Test {
  void SetUp() override { test_reset_machine(); }
  void TearDown() override { host_env_unset("PSX_XPROBE_WATCH"); }
};

TEST_F(XprobeTest, WatchListFromTheVariable) {
  std::string list = "0x8001A954; 80010000";
  for (int i = 0; i < 31; i++) list += ",0x" + std::to_string(100 + i);
  list += "\t0x999";  // the 34th: ignored
  host_env_set("PSX_XPROBE_WATCH", list.c_str());
  EXPECT_EQ(psx_xprobe_watch_count(), 32u);
  uint32_t a = 0;
  ASSERT_TRUE(psx_xprobe_watch_get(1, &a));
  EXPECT_EQ(a, 80010000u) << "no prefix reads decimal";
  EXPECT_TRUE(psx_xprobe_is_watched(0x8001A954u));
  EXPECT_TRUE(psx_xprobe_is_watched(0x0001A954u)) << "compared physically";
  EXPECT_FALSE(psx_xprobe_is_watched(0x999u));
  EXPECT_FALSE(psx_xprobe_watch_get(32, &a));
  psx_xprobe_watch_set("0x80020000 017");
  EXPECT_EQ(psx_xprobe_watch_count(), 2u);
  ASSERT_TRUE(psx_xprobe_watch_get(1, &a));
  EXPECT_EQ(a, 15u) << "leading 0 reads octal";
}

TEST_F(XprobeTest, CrossingsCountPerFrameAndNeverTripUnarmed) {
  psx_xprobe_watch_set("0x8001A954 0x80020000");
  GuestCpuContext ctx{};
  ctx.gpr[4] = 0x44;
  ctx.gpr[2] = 0x22;
  psx_xprobe_cross(&ctx, 0x80030000u, 0x80040000u, 0);  // not watched
  EXPECT_EQ(g_xprobe.ring_count, 0u);
  g_dispatch.mixed_depth = 3;
  for (int i = 0; i < 100; i++) {
    psx_xprobe_cross(&ctx, 0x8001A954u, 0x80040000u, 0);
    psx_xprobe_cross(&ctx, 0x8001A954u, 0x80040000u, 1);
  }
  EXPECT_EQ(g_xprobe.tripped, 0);
  EXPECT_EQ(g_xprobe.cr, 200u);
  EXPECT_EQ(g_xprobe.a954, 200u);
  EXPECT_EQ(g_xprobe.dmax, 0) << "a new frame resets the mixed depth";
  const XprobeCrossing& last = g_xprobe_ring[(g_xprobe.ring_count - 1) % kXprobeRingSize];
  EXPECT_EQ(last.site, 21);
  EXPECT_EQ(last.op, 6);
  EXPECT_EQ(last.ds, 0x22u);
  EXPECT_EQ(last.src, 0x80040000u);

  char json[1 << 16];
  size_t n = psx_xprobe_write_json(json, sizeof json);
  std::string s(json, n);
  EXPECT_EQ(s.rfind("{\n    \"tripped\": 0,", 0), 0u) << s.substr(0, 80);
  EXPECT_EQ(s.substr(s.size() - 5), "]\n  }");
  EXPECT_NE(s.find("\"summary\": [{\"f\":"), std::string::npos);
  EXPECT_NE(s.find("\"op\":\"RES\",\"site\":20"), std::string::npos);
  EXPECT_NE(s.find("\"op\":\"?\",\"site\":21"), std::string::npos) << "detail names only JAL..BR";
  EXPECT_LT(n, sizeof json);
}

}  // namespace
