// The netplay pad record (normalising, reading a port, delivering to the pad
// emulation), the admit wait without a library, and the Start-button
// diagnostics with their switches.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>
#include <string>

#include "core/guest_threads.h"
#include "devices/pad.h"
#include "netplay/netplay.h"
#include "netplay/netplay_pad.h"
#include "netplay/start_diag.h"

namespace {

TEST(NetplayPad, Normalize) {
  struct Row {
    NetplayPadFrame in;
    NetplayPadFrame want;
  } rows[] = {
      {{0x1234, {110, 152, 105, 151}, 1, 0}, {0x1234, {128, 152, 128, 128}, 1, 1}},
      {{0xFFFF, {104, 10, 250, 0}, 2, 0}, {0xFFFF, {104, 10, 250, 0}, 2, 1}},
      {{0xFFFF, {110, 110, 110, 110}, 3, 0}, {0xFFFF, {128, 110, 110, 110}, 3, 1}},
      {{0xFFFF, {1, 2, 3, 4}, 0, 0}, {0xFFFF, {128, 128, 128, 128}, 0, 1}},
      {{0xFFFF, {1, 2, 3, 4}, 4, 0}, {0xFFFF, {128, 128, 128, 128}, 0, 1}},
  };
  for (Row& r : rows) {
    psx_netplay_normalize_pad(&r.in);
    EXPECT_EQ(std::memcmp(&r.in, &r.want, sizeof r.in), 0)
        << "type " << int(r.want.type) << " got " << int(r.in.analog[0]) << "," << int(r.in.analog[1]) << ","
        << int(r.in.analog[2]) << "," << int(r.in.analog[3]) << " type " << int(r.in.type);
  }
  psx_netplay_normalize_pad(nullptr);
}

TEST(NetplayPad, ReadPortWithoutDeviceGivesTheNeutralFrame) {
  NetplayPadFrame f{0x0000, {1, 2, 3, 4}, 2, 1};
  EXPECT_EQ(psx_input_read_port(0, &f), 0);
  const NetplayPadFrame neutral{0xFFFF, {128, 128, 128, 128}, 0, 0};
  EXPECT_EQ(std::memcmp(&f, &neutral, sizeof f), 0);
}

TEST(NetplayPad, DeliverFrame) {
  psx_pad_reset_all();
  NetplayPadFrame analog{0xFFF7, {10, 20, 30, 40}, 1, 1};
  psx_pad_deliver_frame(1, &analog);
  EXPECT_EQ(psx_pad_get_buttons(1), 0xFFF7);
  uint8_t sticks[4], extra[3];
  psx_pad_get_sticks(1, sticks);
  EXPECT_EQ(std::vector<uint8_t>(sticks, sticks + 4), (std::vector<uint8_t>{10, 20, 30, 40}));
  psx_pad_get_negcon(1, extra);
  EXPECT_EQ(std::vector<uint8_t>(extra, extra + 3), (std::vector<uint8_t>{0, 0, 0}));
  EXPECT_EQ(g_pad.pending_type[1], kPadAnalog);

  // Type 3: the first byte on the sticks, the third, fourth and second on
  // the second channel.
  NetplayPadFrame two{0xFFFE, {11, 22, 33, 44}, 3, 1};
  psx_pad_deliver_frame(0, &two);
  psx_pad_get_sticks(0, sticks);
  EXPECT_EQ(std::vector<uint8_t>(sticks, sticks + 4), (std::vector<uint8_t>{11, 128, 128, 128}));
  psx_pad_get_negcon(0, extra);
  EXPECT_EQ(std::vector<uint8_t>(extra, extra + 3), (std::vector<uint8_t>{33, 44, 22}));
  EXPECT_EQ(g_pad.pending_type[0], kPadNeGcon);

  // Other ports and null frames change nothing.
  psx_pad_deliver_frame(2, &analog);
  psx_pad_deliver_frame(0, nullptr);
  EXPECT_EQ(psx_pad_get_buttons(0), 0xFFFE);
}

TEST(NetplayPad, AdmitWaitReturnsAtOnceWithoutALibrary) {
  ASSERT_EQ(netplay_library_present(), 0);
  psx_pad_reset_all();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  netplay_admit_wait(-1);
  netplay_admit_wait(0x1234);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(psx_pad_get_buttons(0), 0xFFFF);
}

// Each switch is on only for exactly "1".
TEST(StartDiag, SwitchesAndAnnouncements) {
  for (const char* value : {"1x", "2", "", "0"}) {
    psx_start_diag_reset_for_tests();
    setenv("PSX_START_BISECT", value, 1);
    setenv("PSX_START_CONSUMER", value, 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(psx_start_bisect_enabled(), 0) << value;
    EXPECT_EQ(psx_start_consumer_enabled(), 0) << value;
    psx_start_bisect_log("cap", 1, 1, 1, 1, 1, 1, 0, 0);
    psx_start_consumer_log(0, 1, 0xFFF7);
    EXPECT_EQ(psx_start_consumer_next_sim(), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << value;
  }
  struct Row {
    const char* variable;
    int (*query)();
    const char* announcement;
  } rows[] = {
      {"PSX_START_BISECT", psx_start_bisect_enabled,
       "vantorine: start-bisect ON (PSX_START_BISECT=1 \xE2\x80\x94 every SDL/cap/stage/sio Start sample; hold Start "
       "1s offline + online; compare streams)\n"},
      {"PSX_START_BISECT_NO_GC_UPDATE_IN_ADMIT", psx_start_bisect_no_gc_update,
       "vantorine: start-bisect NO GameControllerUpdate in admit spin\n"},
      {"PSX_START_BISECT_NO_TIPHOLD_CAPTURE", psx_start_bisect_no_tiphold_capture,
       "vantorine: start-bisect NO TipHold capture refresh\n"},
      {"PSX_START_BISECT_NO_CATCHUP", psx_start_bisect_no_catchup, "vantorine: start-bisect NO catch-up budget\n"},
      {"PSX_START_BISECT_NO_REPLAY_PRODUCE", psx_start_bisect_no_replay_produce,
       "vantorine: start-bisect NO Replay tip produce\n"},
      {"PSX_START_BISECT_SPIN", psx_start_bisect_spin, ""},
      {"PSX_START_CONSUMER", psx_start_consumer_enabled,
       "vantorine: start-consumer ON (PSX_START_CONSUMER=1 \xE2\x80\x94 per-sim Start bit at SIO apply; hold Start "
       "offline + online; compare game-visible timelines)\n"},
  };
  psx_start_diag_reset_for_tests();
  for (const Row& r : rows) {
    setenv(r.variable, "1", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(r.query(), 1) << r.variable;
    EXPECT_EQ(r.query(), 1) << r.variable;
    unsetenv(r.variable);  // read once: the cached answer holds
    EXPECT_EQ(r.query(), 1) << r.variable;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), r.announcement);
  }
}

std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> out;
  size_t at = 0;
  for (size_t nl; (nl = s.find('\n', at)) != std::string::npos; at = nl + 1) out.push_back(s.substr(at, nl - at));
  return out;
}

// The fields of a line from "start=" to just before " wall_ms=".
std::string consumer_fields(const std::string& line) {
  size_t a = line.find(" sim="), b = line.find(" wall_ms=");
  return a == std::string::npos || b == std::string::npos ? line : line.substr(a + 1, b - a - 1);
}

TEST(StartDiag, ConsumerEdges) {
  setenv("PSX_START_CONSUMER", "1", 1);
  ASSERT_EQ(psx_start_consumer_enabled(), 1);
  testing::internal::CaptureStderr();
  const uint16_t up = 0xFFFF, held = 0xFFF7;
  const uint16_t frames[] = {up, held, held, held, up};
  for (uint16_t b : frames) {
    uint32_t sim = psx_start_consumer_next_sim();
    psx_start_consumer_log(0, sim, b);
    if (sim == 2) psx_start_consumer_log(0, sim, b);  // again in the same sim: nothing
  }
  psx_start_consumer_log(2, 9, held);  // port 2's first sample
  psx_start_consumer_log(3, 9, held);  // no such port
  std::vector<std::string> lines = lines_of(testing::internal::GetCapturedStderr());
  ASSERT_EQ(lines.size(), 6u);
  const char* want[] = {
      "sim=1 slot=0 start=0 edge=- buttons=ffff",         "sim=2 slot=0 start=1 edge=\xE2\x86\x93 buttons=fff7",
      "sim=3 slot=0 start=1 edge=- buttons=fff7",         "sim=4 slot=0 start=1 edge=- buttons=fff7",
      "sim=5 slot=0 start=0 edge=\xE2\x86\x91 buttons=ffff", "sim=9 slot=2 start=1 edge=- buttons=fff7",
  };
  for (size_t i = 0; i < lines.size(); i++) {
    EXPECT_EQ(lines[i].rfind("vantorine: start-consumer n=" + std::to_string(i + 1) + " mode=offline ", 0), 0u)
        << lines[i];
    EXPECT_EQ(consumer_fields(lines[i]), want[i]);
    EXPECT_NE(lines[i].find(" resim=0"), std::string::npos) << lines[i];
  }
}

TEST(StartDiag, BisectLineAndCaptureProbe) {
  setenv("PSX_START_BISECT", "1", 1);
  ASSERT_EQ(psx_start_bisect_enabled(), 1);
  testing::internal::CaptureStderr();
  psx_start_bisect_log(nullptr, 7, -1, 5, 0, -3, 1, 0, 2);
  NetplayPadFrame f{0xFFF7, {128, 128, 128, 128}, 0, 1};
  psx_netplay_start_capture_probe(&f, 0);
  std::vector<std::string> lines = lines_of(testing::internal::GetCapturedStderr());
  ASSERT_EQ(lines.size(), 2u);
  auto without_wall = [](const std::string& l) {
    size_t a = l.find(" wall_ms="), b = l.find(' ', a + 1);
    return l.substr(0, a) + l.substr(b);
  };
  EXPECT_EQ(without_wall(lines[0]),
            "vantorine: start-bisect n=1 mode=offline path=? sim=7 sdl=na cap=1 deb=0 sio=na latch=1 tip_hold=0 "
            "resim=1");
  EXPECT_EQ(without_wall(lines[1]),
            "vantorine: start-bisect n=2 mode=offline path=cap sim=0 sdl=0 cap=1 deb=na sio=na latch=0 tip_hold=0 "
            "resim=0");
}

}  // namespace
