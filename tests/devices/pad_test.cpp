// Controller protocol: whole transcripts for each pad kind and mode.
// Groups: digital and analog reads; configuration mode, mode switch and
// lock; rumble mapping; NeGcon; JogCon; refusals (toggle, disconnected,
// unknown command); legacy configuration; host requests; host setters.
#include "devices/pad.h"

#include <gtest/gtest.h>

#include "devices/sio.h"
#include "tests/devices/sio_test_util.h"
#include "tests/support/machine.h"

namespace {

using Bytes = std::vector<uint8_t>;

class PadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_reset_machine();
    psx_pad_reset_all();
  }
  // Bytes after the select byte, zero parameters.
  static Bytes cmd(uint8_t command, size_t params, Bytes head = {}) {
    Bytes b{0x01, command};
    for (uint8_t h : head) b.push_back(h);
    while (b.size() < params + 2) b.push_back(0);
    return b;
  }
  static void enter_config(uint32_t port = 0) {
    SioTranscript t = sio_transfer(port, {0x01, 0x43, 0x00, 0x01, 0x00});
    ASSERT_EQ(g_pad.config_mode[port], 1);
    (void)t;
  }
  static void leave_config(uint32_t port = 0) {
    sio_transfer(port, cmd(0x43, 7, {0x00, 0x00}));
    ASSERT_EQ(g_pad.config_mode[port], 0);
  }
};

TEST_F(PadTest, DigitalReadIsFiveBytes) {
  psx_pad_set_buttons(0, 0x7FBE);
  SioTranscript t = sio_transfer(0, {0x01, 0x42, 0x00, 0x00, 0x00});
  EXPECT_EQ(t.rx, (Bytes{0xFF, 0x41, 0x5A, 0xBE, 0x7F}));
  EXPECT_EQ(t.ack, acks_all_but_last(5));
  EXPECT_EQ(g_pad.state, 0);
}

TEST_F(PadTest, AnalogReadSendsRightStickFirst) {
  psx_pad_set_analog(0, 1, 0x10, 0x20, 0x30, 0x40);
  psx_pad_set_buttons(0, 0xFFF7);
  SioTranscript t = sio_transfer(0, cmd(0x42, 7));
  EXPECT_EQ(t.rx, (Bytes{0xFF, 0x73, 0x5A, 0xF7, 0xFF, 0x30, 0x40, 0x10, 0x20}));
  EXPECT_EQ(t.ack, acks_all_but_last(9));
}

TEST_F(PadTest, ConfigModeSwitchesToAnalogAndLocks) {
  enter_config();
  // In configuration mode a digital pad answers 0xF3 and 8 bytes.
  SioTranscript t = sio_transfer(0, cmd(0x42, 7));
  EXPECT_EQ(t.rx, (Bytes{0xFF, 0xF3, 0x5A, 0xFF, 0xFF, 0x80, 0x80, 0x80, 0x80}));
  t = sio_transfer(0, cmd(0x45, 7));
  EXPECT_EQ(t.rx, (Bytes{0xFF, 0xF3, 0x5A, 0x03, 0x00, 0x01, 0x02, 0x01, 0x00}));
  t = sio_transfer(0, cmd(0x44, 7, {0x00, 0x01, 0x03}));
  EXPECT_EQ(t.rx, (Bytes{0xFF, 0xF3, 0x5A, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(t.ack, acks_all_but_last(9));
  EXPECT_EQ(g_pad.type[0], kPadAnalog);
  EXPECT_EQ(psx_pad_mode_locked(0), 1u);
  t = sio_transfer(0, cmd(0x45, 7));
  EXPECT_EQ(t.rx[5], 0x01) << "A byte: not digital any more";
  leave_config();

  // Locked: a request for digital waits, one for a NeGcon applies at the
  // next idle byte.
  psx_pad_request_type(0, kPadDigital);
  EXPECT_EQ(sio_transfer(0, cmd(0x42, 7)).rx[1], 0x73);
  EXPECT_EQ(g_pad.pending_type[0], kPadDigital);
  psx_pad_request_type(0, kPadNeGcon);
  EXPECT_EQ(sio_transfer(0, cmd(0x42, 7)).rx[1], 0x23);
  EXPECT_EQ(g_pad.mode_lock[0], 0) << "a change of NeGcon-ness forgets the lock";
}

TEST_F(PadTest, ConfigCommandsOutsideConfigModeEndTransfer) {
  for (uint8_t c : {0x44, 0x45, 0x46, 0x47, 0x4C, 0x4D, 0x4F, 0x40, 0x41}) {
    SioTranscript t = sio_transfer(0, cmd(c, 2));
    EXPECT_EQ(t.rx, (Bytes{0xFF, 0xFF, 0xFF, 0xFF})) << std::hex << int(c);
    EXPECT_EQ(t.ack[1], false);
  }
  enter_config();
  SioTranscript t = sio_transfer(0, cmd(0x40, 2));
  EXPECT_EQ(t.rx[1], 0xFF) << "unknown command in configuration mode";
  EXPECT_FALSE(t.ack[1]);
  t = sio_transfer(0, cmd(0x46, 7));
  EXPECT_EQ(t.rx, (Bytes{0xFF, 0xF3, 0x5A, 0x00, 0x00, 0x01, 0x02, 0x00, 0x0A}));
  t = sio_transfer(0, cmd(0x47, 7));
  EXPECT_EQ(t.rx, (Bytes{0xFF, 0xF3, 0x5A, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00}));
  t = sio_transfer(0, cmd(0x4C, 7));
  EXPECT_EQ(t.rx, (Bytes{0xFF, 0xF3, 0x5A, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00}));
  // Bytes beyond the reply end the transfer.
  t = sio_transfer(0, cmd(0x4F, 8));
  EXPECT_EQ(t.rx.back(), 0xFF);
  EXPECT_FALSE(t.ack[8]);
}

TEST_F(PadTest, RumbleMappingDrivesMotors) {
  psx_pad_set_analog(0, 1, 0x80, 0x80, 0x80, 0x80);
  enter_config();
  SioTranscript t = sio_transfer(0, {0x01, 0x4D, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(t.rx, (Bytes{0xFF, 0xF3, 0x5A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})) << "the old mapping";
  leave_config();
  sio_transfer(0, {0x01, 0x42, 0x00, 0x40, 0xC0, 0, 0, 0, 0});
  uint8_t small = 0, large = 0;
  EXPECT_EQ(psx_pad_get_rumble(0, &small, &large), 0x40);
  EXPECT_EQ(large, 0xC0);
  psx_pad_set_connected(0, 0);
  EXPECT_EQ(psx_pad_get_rumble(0, &small, &large), 0);
  EXPECT_EQ(large, 0);
}

TEST_F(PadTest, NegconAnswersOnlyRead) {
  psx_pad_set_type(0, kPadNeGcon, 0x90, 0x80, 0x80, 0x80);
  psx_pad_set_negcon(0, 0x11, 0x22, 0x33);
  SioTranscript t = sio_transfer(0, cmd(0x42, 7));
  EXPECT_EQ(t.rx, (Bytes{0xFF, 0x23, 0x5A, 0xFF, 0xFF, 0x90, 0x11, 0x22, 0x33}));
  EXPECT_EQ(t.ack, acks_all_but_last(9));
  t = sio_transfer(0, {0x01, 0x43, 0x00});
  EXPECT_EQ(t.rx, (Bytes{0xFF, 0x23, 0xFF}));
  EXPECT_EQ(t.ack, (std::vector<bool>{true, false, false}));
}

TEST_F(PadTest, JogconPositionAndConfigReplies) {
  psx_pad_set_type(0, kPadJogCon, 0x80, 0x80, 0x80, 0x80);
  EXPECT_EQ(g_pad.analog_kind[0], kPadJogCon);
  SioTranscript t = sio_transfer(0, cmd(0x42, 7));
  EXPECT_EQ(t.rx, (Bytes{0xFF, 0xE3, 0x5A, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}));
  psx_pad_set_sticks(0, 0x90, 0x80, 0x80, 0x80);
  t = sio_transfer(0, cmd(0x42, 7));
  EXPECT_EQ(t.rx, (Bytes{0xFF, 0xE3, 0x5A, 0xFF, 0xFF, 0x10, 0x00, 0x01, 0x00}));
  psx_pad_set_sticks(0, 0x70, 0x80, 0x80, 0x80);
  t = sio_transfer(0, cmd(0x42, 7));
  EXPECT_EQ(t.rx, (Bytes{0xFF, 0xE3, 0x5A, 0xFF, 0xFF, 0xF0, 0xFF, 0x02, 0x00}));

  enter_config();
  t = sio_transfer(0, cmd(0x45, 7));
  EXPECT_EQ(t.rx, (Bytes{0xFF, 0xF3, 0x5A, 0x01, 0x02, 0x01, 0x01, 0x01, 0x00}));
  t = sio_transfer(0, cmd(0x46, 7, {0x00, 0x01}));
  EXPECT_EQ(t.rx, (Bytes{0xFF, 0xF3, 0x5A, 0x00, 0x00, 0x01, 0x01, 0x01, 0x14}));
  t = sio_transfer(0, cmd(0x46, 7, {0x00, 0x00}));
  EXPECT_EQ(t.rx, (Bytes{0xFF, 0xF3, 0x5A, 0x00, 0x00, 0x01, 0x02, 0x00, 0x0A}));
  t = sio_transfer(0, cmd(0x47, 7, {0x00, 0x01}));
  EXPECT_EQ(t.rx, (Bytes{0xFF, 0xF3, 0x5A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
  t = sio_transfer(0, cmd(0x4C, 7, {0x00, 0x01}));
  EXPECT_EQ(t.rx, (Bytes{0xFF, 0xF3, 0x5A, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00}));
  t = sio_transfer(0, cmd(0x4C, 7, {0x00, 0x00}));
  EXPECT_EQ(t.rx, (Bytes{0xFF, 0xF3, 0x5A, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00}));
  // Force: the parameter mapped to the small motor sets the force nibble.
  sio_transfer(0, {0x01, 0x4D, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  leave_config();
  t = sio_transfer(0, {0x01, 0x42, 0x00, 0x70, 0, 0, 0, 0, 0});
  EXPECT_EQ(g_pad.jog_force[0], 7);
  EXPECT_EQ(g_pad.motor_small[0], 0);
  t = sio_transfer(0, cmd(0x42, 7));
  EXPECT_EQ(t.rx[7], 0x70) << "force nibble, no movement";
}

TEST_F(PadTest, RefusalsEndWithFFAndNoAck) {
  psx_pad_set_analog_toggle(0, 0);
  SioTranscript t = sio_transfer(0, {0x01, 0x43, 0x00});
  EXPECT_EQ(t.rx, (Bytes{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(t.ack, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(sio_transfer(0, cmd(0x42, 3)).rx[1], 0x41) << "the read still works";

  psx_pad_set_connected(1, 0);
  t = sio_transfer(1, {0x01, 0x42, 0x00});
  EXPECT_EQ(t.rx, (Bytes{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(t.ack, (std::vector<bool>{false, false, false}));
  // A select byte other than 0x01 or 0x81 finds no device.
  t = sio_transfer(0, {0x02, 0x42});
  EXPECT_EQ(t.ack, (std::vector<bool>{false, false}));
}

TEST_F(PadTest, LegacyConfigAnswersFixedReplies) {
  psx_pad_set_legacy_config(1);
  SioTranscript t = sio_transfer(0, cmd(0x45, 7));
  EXPECT_EQ(t.rx, (Bytes{0xFF, 0xF3, 0x5A, 0x03, 0x00, 0x01, 0x02, 0x01, 0x00})) << "outside config mode";
  t = sio_transfer(0, cmd(0x43, 7, {0x00, 0x01}));
  EXPECT_EQ(t.rx, (Bytes{0xFF, 0xF3, 0x5A, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(g_pad.config_mode[0], 0) << "never entered";
  t = sio_transfer(0, {0x01, 0x4D, 0x00, 0x01, 0x00, 0x02, 0x03, 0x04, 0x05});
  EXPECT_EQ(t.rx, (Bytes{0xFF, 0xF3, 0x5A, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(g_pad.rumble_map[0][0], 0x01) << "parameters still stored";
  EXPECT_EQ(g_pad.rumble_map[0][5], 0x05);
  for (uint8_t c : {0x44, 0x4F}) EXPECT_FALSE(sio_transfer(0, cmd(c, 2)).ack[1]) << std::hex << int(c);
}

TEST_F(PadTest, TypeRequestWaitsForIdleOutsideConfigMode) {
  enter_config();
  psx_pad_request_type(0, kPadAnalog);
  EXPECT_EQ(sio_transfer(0, cmd(0x42, 7)).rx[1], 0xF3);
  EXPECT_EQ(g_pad.type[0], kPadDigital);
  leave_config();
  EXPECT_EQ(sio_transfer(0, cmd(0x42, 7)).rx[1], 0x73);
  // Requesting the current type clears the request.
  psx_pad_request_type(0, kPadDigital);
  psx_pad_request_type(0, kPadAnalog);
  EXPECT_EQ(g_pad.pending_type[0], kPadNoRequest);
  psx_pad_request_type(0, 9);
  EXPECT_EQ(g_pad.pending_type[0], kPadDigital) << "types above 3 mean digital";
}

TEST_F(PadTest, HostSettersIgnoreBadPortsAndGettersDefault) {
  psx_pad_set_buttons(2, 0x1234);
  psx_pad_set_sticks(5, 1, 2, 3, 4);
  psx_pad_set_type(2, kPadAnalog, 0, 0, 0, 0);
  EXPECT_EQ(psx_pad_get_buttons(2), 0xFFFF);
  uint8_t s[4] = {};
  psx_pad_get_sticks(2, s);
  EXPECT_EQ(s[0], 0x80);
  uint8_t n[3] = {9, 9, 9};
  psx_pad_get_negcon(2, n);
  EXPECT_EQ(n[0], 0);
  EXPECT_EQ(psx_pad_get_type(2), 0u);
  EXPECT_EQ(psx_pad_connected(2), 0u);
  EXPECT_EQ(psx_pad_get_rumble(2, nullptr, nullptr), 0);
  EXPECT_EQ(psx_pad_get_buttons(0), 0xFFFF);
  EXPECT_EQ(g_pad.connected, 3);

  // Leaving NeGcon through set_analog resets the configuration.
  psx_pad_set_type(1, kPadNeGcon, 0x80, 0x80, 0x80, 0x80);
  g_pad.mode_lock[1] = 1;
  psx_pad_set_analog(1, 0, 0x80, 0x80, 0x80, 0x80);
  EXPECT_EQ(g_pad.mode_lock[1], 0);
  EXPECT_EQ(g_pad.type[1], kPadDigital);
  // Clearing the toggle leaves configuration mode and stops the motors.
  enter_config(1);
  g_pad.motor_small[1] = 5;
  psx_pad_set_analog_toggle(1, 0);
  EXPECT_EQ(g_pad.config_mode[1], 0);
  EXPECT_EQ(g_pad.motor_small[1], 0);
}

}  // namespace
