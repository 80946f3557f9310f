// SIO0 save-state chunk.
// Groups: size and section layout; round trip of a busy state; older sizes
// and their defaults; refusal; normalisation on load; what a load leaves
// alone (card images, host input); hostile values in an accepted chunk.
#include "devices/sio_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "devices/memcard.h"
#include "devices/pad.h"
#include "devices/sio.h"
#include "tests/devices/sio_test_util.h"
#include "tests/support/machine.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes save() {
  Bytes b(kSioStateBytes, 0xEE);
  psx_sio_save_state(b.data());
  return b;
}

class SioStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_reset_machine();
    psx_pad_reset_all();
    dir = test_temp_dir();
    memcard_open(dir.c_str(), nullptr);
  }
  std::string dir;
};

TEST_F(SioStateTest, SizeAndLayout) {
  EXPECT_EQ(psx_sio_state_size(), 565u);
  uint32_t ends[5];
  psx_sio_state_layout(ends);
  EXPECT_EQ(std::vector<uint32_t>(ends, ends + 5), (std::vector<uint32_t>{10, 38, 475, 533, 565}));
  // The writer's sections end where the layout says.
  SioStateCursor c{nullptr, nullptr, 0, false};
  sio_state_io_pad(&c);
  EXPECT_EQ(c.count, 28u);
  c.count = 0;
  sio_state_io_card(&c);
  EXPECT_EQ(c.count, 437u);
  c.count = 0;
  sio_state_io_card_context(&c, 0);
  EXPECT_EQ(c.count, kCardContextBytes);
  c.count = 0;
  sio_state_io_timing(&c);
  EXPECT_EQ(c.count, 58u);
  EXPECT_EQ(psx_sio_check_state(nullptr, 565), 0);
  for (size_t n : {565, 561, 557, 541}) {
    Bytes b(n);
    EXPECT_EQ(psx_sio_check_state(b.data(), n), 1) << n;
  }
}

TEST_F(SioStateTest, BusyStateRoundTrips) {
  // Mid card read on slot 1, a pad in configuration mode with a mapping.
  psx_pad_set_type(0, kPadJogCon, 0x90, 0x80, 0x80, 0x80);
  sio_transfer(0, {0x01, 0x43, 0x00, 0x01, 0x00});
  sio_transfer(0, {0x01, 0x4D, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05});
  sio_write_register(0x1F80104A, 0x3003);
  for (uint8_t b : Bytes{0x81, 'R', 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00}) sio_exchange_byte(b);
  sio_write_register(0x1F801040, 0x00);  // a byte shifting
  Bytes a = save();
  EXPECT_EQ(a[10], kPadJogCon);
  EXPECT_EQ(a[32], 1) << "config mode of port 1";
  EXPECT_EQ(a[34], 0xFF);
  EXPECT_EQ(a[35], 0xFF) << "no pending type saved as 0xFFFF";
  EXPECT_EQ(a[38], 10) << "card state";
  EXPECT_EQ(a[42], 1) << "card slot";
  EXPECT_EQ(a[471], 2) << "device";
  EXPECT_EQ(a[479], 1) << "shift active";
  EXPECT_EQ(Bytes(a.begin() + 541, a.begin() + 547), (Bytes{0x00, 0x01, 0x02, 0x03, 0x04, 0x05}));
  EXPECT_EQ(a[563], kPadJogCon);

  test_reset_machine();
  psx_pad_reset_all();
  ASSERT_EQ(psx_sio_load_state(a.data(), a.size()), 1);
  EXPECT_EQ(save(), a);
  EXPECT_EQ(g_pad.pending_type[0], kPadNoRequest);
  EXPECT_EQ(g_pad.active_port, 1) << "the port of the last select byte";
  EXPECT_EQ(g_sio.byte_seq, g_sio.arm_byte_seq);
}

TEST_F(SioStateTest, OlderSizesFillTheirDefaults) {
  psx_pad_set_type(1, kPadJogCon, 0x80, 0x80, 0x80, 0x80);
  g_pad.mode_lock[0] = 1;
  g_pad.jog_force[1] = 3;
  g_pad.motor_small[0] = 9;
  Bytes a = save();
  struct Case {
    size_t size;
    bool jog_cleared, rumble_default;
  };
  for (Case c : {Case{561, false, false}, Case{557, true, false}, Case{541, true, true}}) {
    std::memset(g_pad.rumble_map, 0x77, sizeof g_pad.rumble_map);
    g_pad.jog_force[1] = 3;
    g_pad.motor_small[0] = 9;
    ASSERT_EQ(psx_sio_load_state(a.data(), c.size), 1) << c.size;
    EXPECT_EQ(g_pad.mode_lock[0], 0) << c.size;
    EXPECT_EQ(g_pad.analog_kind[0], kPadAnalog) << c.size;
    EXPECT_EQ(g_pad.analog_kind[1], kPadJogCon) << "taken from the type, " << c.size;
    EXPECT_EQ(g_pad.jog_force[1], c.jog_cleared ? 0 : 3) << c.size;
    if (c.rumble_default) {
      EXPECT_EQ(Bytes(g_pad.rumble_map[1], g_pad.rumble_map[1] + 6), (Bytes{0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}));
      EXPECT_EQ(g_pad.motor_small[0], 0);
    } else {
      EXPECT_EQ(g_pad.rumble_map[1][0], 0xFF) << "from the payload, " << c.size;
    }
  }
}

TEST_F(SioStateTest, OtherSizesAreRefusedWhole) {
  Bytes a = save();
  g_sio.mode = 0x1234;
  Bytes before = save();
  EXPECT_EQ(psx_sio_load_state(a.data(), 560), 0);
  EXPECT_EQ(psx_sio_load_state(a.data(), 566), 0);
  EXPECT_EQ(psx_sio_load_state(nullptr, 565), 0);
  EXPECT_EQ(save(), before);
}

TEST_F(SioStateTest, LoadNormalises) {
  Bytes a = save();
  a[29] = 9;         // reply_len beyond the buffer
  a[13] = 2;         // pad state: sending
  a[17] = 7;         // selected port: none valid
  a[561] = 5;        // mode lock
  a[563] = 7;        // analog kind
  a[34] = 0x02;      // pending type 2 (low byte counts)
  a[35] = 0x7F;
  ASSERT_EQ(psx_sio_load_state(a.data(), a.size()), 1);
  EXPECT_EQ(g_pad.state, 0);
  EXPECT_EQ(g_pad.reply_len, 0);
  EXPECT_EQ(g_pad.active_port, -1);
  EXPECT_EQ(g_pad.mode_lock[0], 1);
  EXPECT_EQ(g_pad.analog_kind[0], kPadAnalog);
  EXPECT_EQ(g_pad.pending_type[0], 2);
}

TEST_F(SioStateTest, LoadLeavesCardsAndHostInputAlone) {
  psx_pad_set_buttons(0, 0x1234);
  Bytes a = save();
  uint8_t data[128];
  std::memset(data, 0x3C, sizeof data);
  ASSERT_EQ(psx_memcard_write_sector(0, 0x99, data), 0);
  psx_pad_set_buttons(0, 0x4321);
  ASSERT_EQ(psx_sio_load_state(a.data(), a.size()), 1);
  uint8_t got[128];
  ASSERT_EQ(psx_memcard_read_sector(0, 0x99, got), 0);
  EXPECT_EQ(got[0], 0x3C);
  EXPECT_EQ(psx_pad_get_buttons(0), 0x4321);
}

TEST_F(SioStateTest, HostileValuesStayInBounds) {
  Bytes a = save();
  auto put32 = [&](size_t off, uint32_t v) { std::memcpy(a.data() + off, &v, 4); };
  put32(38, 14);            // card state: receiving write data
  put32(42, 7);             // card slot out of range
  put32(179, 0x7FFFFFF0);   // data index far out
  put32(471, 2);            // device: card
  put32(17, 9);             // selected port out of range
  put32(185, 10);           // slot 0 context: sending data
  put32(185 + 137, 0xFFFFFF00);  // its data index
  ASSERT_EQ(psx_sio_load_state(a.data(), a.size()), 1);
  for (int i = 0; i < 300; i++) sio_exchange_byte(uint8_t(i));
  // A pad selected on a bad port with a sending state.
  a = save();
  std::memcpy(a.data() + 471, "\x01\x00\x00\x00", 4);
  a[13] = 2;
  a[29] = 8;
  a[30] = 2;
  put32(17, 9);
  ASSERT_EQ(psx_sio_load_state(a.data(), a.size()), 1);
  for (int i = 0; i < 20; i++) sio_exchange_byte(0x00);
  SUCCEED();
}

}  // namespace
