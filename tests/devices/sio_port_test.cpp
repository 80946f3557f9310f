// SIO0 port through the memory bus, with guest time passing.
// Groups: byte time, ACK delay, IRQ7 and ACK visibility; buffered and
// dropped bytes; shift and ACK on one cycle; the next-event query; TX gate,
// reset and register decode; synchronous controller bytes; card and pad
// sharing the port (a 0x01 inside a card transfer, dropping select); the
// card activity hold; a whole pad poll as a guest driver does it.
#include "devices/sio.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/memory_bus.h"
#include "core/memory_map.h"
#include "core/scheduler.h"
#include "devices/irq_controller.h"
#include "devices/memcard.h"
#include "devices/pad.h"
#include "devices/sio_state.h"
#include "devices/sio_trace.h"
#include "platform/host_env.h"
#include "tests/devices/sio_test_util.h"
#include "tests/support/guest_program.h"
#include "tests/support/machine.h"

namespace {

constexpr uint32_t kData = 0x1F801040, kStat = 0x1F801044, kMode = 0x1F801048, kCtrl = 0x1F80104A,
                   kBaud = 0x1F80104E, kIStat = 0x1F801070, kIMask = 0x1F801074;
constexpr uint16_t kGo = 0x1003;  // TX enable, select, ACK interrupt enable

class SioPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_reset_machine();
    psx_pad_reset_all();
    psx_mem_write32(kIMask, 0x80);
  }
  void TearDown() override { host_env_unset("PSX_SIO_PAD_SYNC_RX"); }
  static uint32_t istat7() { return psx_mem_read32(kIStat) & 0x80; }
  static void acknowledge() {
    psx_mem_write16(kCtrl, kGo | 0x10);
    psx_mem_write32(kIStat, ~0x80u);
  }
};

TEST_F(SioPortTest, ByteTimeAckDelayAndVisibility) {
  psx_mem_write16(kCtrl, kGo);
  psx_mem_write8(kData, 0x01);
  sio_run_cycles(1088 + 170);
  ASSERT_EQ(istat7(), 0x80u);
  acknowledge();

  psx_mem_write8(kData, 0x42);
  EXPECT_EQ(psx_mem_read16(kStat) & 0x05, 0u) << "shifting: not ready, not finished";
  sio_run_cycles(1087);
  EXPECT_EQ(g_sio.rx_byte, 0xFF) << "one cycle before the byte time";
  sio_run_cycles(1);
  EXPECT_EQ(g_sio.rx_byte, 0x41);
  EXPECT_EQ(g_sio.status & (kSioStatAck | kSioStatRxNotEmpty | kSioStatTxReady), 0x03u);
  sio_run_cycles(169);
  EXPECT_EQ(istat7(), 0u);
  sio_run_cycles(1);
  EXPECT_EQ(istat7(), 0x80u);
  // Two status reads show the ACK bit, the third does not; IRQ stays.
  EXPECT_EQ(psx_mem_read16(kStat) & 0x280, 0x280u);
  EXPECT_EQ(psx_mem_read16(kStat) & 0x280, 0x280u);
  EXPECT_EQ(psx_mem_read16(kStat) & 0x280, 0x200u);
  // Reading data twice gives the same byte; only the RX bit changes.
  EXPECT_EQ(psx_mem_read16(kStat) & 2, 2u);
  EXPECT_EQ(psx_mem_read8(kData), 0x41u);
  EXPECT_EQ(psx_mem_read16(kStat) & 2, 0u);
  EXPECT_EQ(psx_mem_read8(kData), 0x41u);
  psx_mem_write16(kCtrl, kGo | 0x10);
  EXPECT_EQ(psx_mem_read16(kStat) & 0x280, 0u);
}

TEST_F(SioPortTest, AckWithoutInterruptEnable) {
  psx_mem_write16(kCtrl, 0x0003);
  psx_mem_write8(kData, 0x01);
  sio_run_cycles(1258);
  EXPECT_EQ(istat7(), 0u);
  EXPECT_EQ(g_sio.status & 0x280, 0x080u);
  EXPECT_EQ(g_sio.timing_active, 1) << "nothing clears it on this path";
  EXPECT_EQ(psx_sio_cycles_to_next_event(0xFFFFFFFF), 0xFFFFFFFFu);
}

TEST_F(SioPortTest, SecondByteWaitsThirdIsDropped) {
  psx_mem_write16(kCtrl, kGo);
  psx_mem_write8(kData, 0x01);
  psx_mem_write8(kData, 0x42);
  EXPECT_EQ(g_sio.tx_buffered, 1);
  psx_mem_write8(kData, 0x00);
  SioPaceRecord pace;
  psx_sio_pace_snapshot(&pace);
  EXPECT_EQ(pace.tx_writes_buffered, 1u);
  EXPECT_EQ(pace.tx_writes_dropped_busy, 1u);
  sio_run_cycles(1088);
  EXPECT_EQ(psx_sio_trace_total(), 1u);
  EXPECT_EQ(g_sio.shift_byte, 0x42) << "starts the moment the first is exchanged";
  EXPECT_EQ(g_sio.shift_remaining, 1088);
  sio_run_cycles(1088);
  EXPECT_EQ(psx_sio_trace_total(), 2u);
  EXPECT_EQ(g_sio.rx_byte, 0x41);
  sio_run_cycles(5000);
  EXPECT_EQ(psx_sio_trace_total(), 2u) << "the third byte went nowhere";
  psx_sio_pace_snapshot(&pace);
  EXPECT_EQ(pace.tx_buffer_promoted, 1u);
  EXPECT_EQ(pace.timing_active, 0);
}

TEST_F(SioPortTest, ShiftCompletesBeforeAckOnSameCycle) {
  psx_mem_write16(kCtrl, kGo);
  psx_mem_write8(kData, 0x01);
  sio_run_cycles(1258);
  acknowledge();
  // A restored state with a shifting byte (one the pad refuses, so it arms
  // no ACK of its own) and an ACK both 100 cycles away.
  uint8_t chunk[kSioStateBytes];
  psx_sio_save_state(chunk);
  auto put32 = [&](size_t off, int32_t v) { std::memcpy(chunk + off, &v, 4); };
  put32(475, 1);              // timing_active
  put32(479, 1);              // shift_active
  chunk[483] = 0x00;          // shift_byte: an unknown command
  put32(484, 100);            // shift_remaining
  put32(501, 1);              // ack_active
  put32(505, 100);            // ack_remaining
  put32(509, 1);              // ack_irq_enabled
  ASSERT_EQ(psx_sio_load_state(chunk, sizeof chunk), 1);
  uint32_t seq = psx_sio_trace_total();
  EXPECT_EQ(psx_sio_cycles_to_next_event(0x80), 100u);
  psx_sio_advance_paced(100);
  const SioIrqRecord* ring = nullptr;
  uint32_t total = psx_sio_irq_ring_snapshot(&ring, nullptr);
  ASSERT_EQ(total, 2u);
  EXPECT_EQ(ring[1].byte_seq, seq + 1) << "the IRQ saw the byte already exchanged";
  EXPECT_EQ(g_sio.rx_byte, 0xFF);
  EXPECT_EQ(g_sio.ack_active, 0);
  EXPECT_EQ(g_sio.timing_active, 0);
}

TEST_F(SioPortTest, NextEventFollowsMaskShiftAndAck) {
  EXPECT_EQ(psx_sio_cycles_to_next_event(0xFFFFFFFF), 0xFFFFFFFFu);
  psx_mem_write16(kCtrl, kGo);
  psx_mem_write8(kData, 0x01);
  EXPECT_EQ(psx_sio_cycles_to_next_event(0), 0xFFFFFFFFu) << "IRQ7 masked";
  EXPECT_EQ(psx_sio_cycles_to_next_event(0x80), 1088u);
  sio_run_cycles(1088);
  EXPECT_EQ(psx_sio_cycles_to_next_event(0x80), 170u);
  psx_mem_write8(kData, 0x42);
  sio_run_cycles(100);
  EXPECT_EQ(psx_sio_cycles_to_next_event(0x80), 70u) << "the ACK is nearer than the shift";
  sio_run_cycles(70);
  EXPECT_EQ(psx_sio_cycles_to_next_event(0x80), 1088u - 170u);
}

TEST_F(SioPortTest, TxGateResetAndRegisterDecode) {
  psx_mem_write16(kCtrl, 0x0002);
  psx_mem_write8(kData, 0x01);
  EXPECT_EQ(psx_sio_tx_gated_count(), 1u);
  EXPECT_EQ(psx_sio_tx_write_count(), 1u);
  EXPECT_EQ(g_sio.timing_active, 0);
  psx_mem_write16(kMode, 0x000D);
  psx_mem_write16(kBaud, 0x0088);
  psx_mem_write16(kStat, 0xFFFF);  // ignored
  EXPECT_EQ(psx_mem_read16(kMode), 0x0Du);
  EXPECT_EQ(psx_mem_read16(kBaud), 0x88u);
  EXPECT_EQ(psx_mem_read16(kStat), 0x05u);
  for (uint32_t a : {0x1F801042u, 0x1F801046u, 0x1F80104Cu, 0x1F801050u, 0x1F801054u, 0x1F80105Eu})
    EXPECT_EQ(psx_sio_read_register(a), 0u) << std::hex << a;
  EXPECT_EQ(psx_sio_read_register(0x1F801041), 0u) << "odd offsets decode outside the file";

  psx_mem_write16(kCtrl, kGo);
  psx_mem_write8(kData, 0x01);
  psx_mem_write16(kCtrl, kGo | 0x40);
  EXPECT_EQ(g_sio.status, 0x05);
  EXPECT_EQ(psx_mem_read16(kCtrl), 0u) << "reset clears control whatever was written";
  EXPECT_EQ(psx_mem_read16(kMode), 0u);
  EXPECT_EQ(g_sio.timing_active, 0);
  EXPECT_EQ(g_sio.device, 0);
  sio_run_cycles(5000);
  EXPECT_EQ(psx_sio_trace_total(), 0u);

  // Disabling TX in flight drops the shift.
  psx_mem_write16(kCtrl, kGo);
  psx_mem_write8(kData, 0x01);
  psx_mem_write16(kCtrl, 0x1002);
  EXPECT_EQ(g_sio.shift_active, 0);
  EXPECT_EQ(g_sio.status & 5, 5);
  EXPECT_EQ(g_sio.bus_byte_index, 1) << "select still up";
}

TEST_F(SioPortTest, SyncRxAnswersInsideTheWrite) {
  host_env_set("PSX_SIO_PAD_SYNC_RX", "1");
  host_env_forget_all();
  psx_pad_set_buttons(0, 0xFFFE);
  psx_mem_write16(kCtrl, kGo);
  psx_mem_write8(kData, 0x01);
  psx_mem_write8(kData, 0x42);
  EXPECT_EQ(g_sio.rx_byte, 0x41) << "valid at once";
  EXPECT_EQ(g_sio.status & 0x85, 0u) << "ACK and ready wait for the ACK";
  sio_run_cycles(1257);
  EXPECT_EQ(istat7(), 0u);
  sio_run_cycles(1);
  EXPECT_EQ(istat7(), 0x80u);
  SioArmAudit audit[3];
  psx_sio_arm_audit_snapshot(audit);
  EXPECT_EQ(audit[1].tx_total, 2u);
  EXPECT_EQ(audit[1].armed, 2u);
  // Without the ACK interrupt enable no ACK is armed.
  psx_mem_write16(kCtrl, 0x0003);
  psx_mem_write8(kData, 0x00);
  EXPECT_EQ(g_sio.rx_byte, 0x5A);
  EXPECT_EQ(g_sio.status & 0x85, 0x85u);
  psx_sio_arm_audit_snapshot(audit);
  EXPECT_EQ(audit[1].no_ackirqen, 1u);
}

TEST_F(SioPortTest, PadByteInsideCardReadIsCardData) {
  std::string dir = test_temp_dir();
  memcard_open(dir.c_str(), nullptr);
  std::vector<uint8_t> tx{0x81, 'R', 0x00, 0x00, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01};
  SioTranscript t;
  sio_write_register(kCtrl, 0x0003);
  for (uint8_t b : tx) t.ack.push_back(sio_exchange_byte(b));
  EXPECT_EQ(g_sio.device, 2);
  EXPECT_EQ(g_card.live.state, 10) << "0x01 bytes went to the card as data";
  int32_t open = 0;
  EXPECT_EQ(psx_card_txn_snapshot(nullptr, nullptr, &open), 0u);
  EXPECT_EQ(open, 1);
  // Dropping select in the middle leaves the card idle; 0x81 starts afresh.
  sio_write_register(kCtrl, 0x0001);
  EXPECT_EQ(psx_sio_card_active(), 0);
  const CardTransaction* ring = nullptr;
  ASSERT_EQ(psx_card_txn_snapshot(&ring, nullptr, &open), 1u);
  EXPECT_EQ(ring[0].end_reason, kTxnAbortOther);
  SioTranscript again = sio_transfer(0, {0x81, 'S', 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(again.rx[7], 0x80);
}

TEST_F(SioPortTest, CardHoldLastsWhileBytesStall) {
  std::string dir = test_temp_dir();
  memcard_open(dir.c_str(), nullptr);
  EXPECT_EQ(psx_sio_card_hold(), 0);
  sio_write_register(kCtrl, 0x0003);
  ASSERT_TRUE(sio_exchange_byte(0x81));
  EXPECT_EQ(psx_sio_card_active(), 1);
  EXPECT_EQ(psx_sio_card_hold(), 1);
  sio_run_cycles(uint32_t(kSioCardHoldCycles - 1));
  EXPECT_EQ(psx_sio_card_hold(), 1);
  sio_run_cycles(1);
  EXPECT_EQ(psx_sio_card_hold(), 0) << "no byte for too long";
  ASSERT_TRUE(sio_exchange_byte('R'));
  EXPECT_EQ(psx_sio_card_hold(), 1) << "a new byte renews it";
  sio_write_register(kCtrl, 0);
  EXPECT_EQ(psx_sio_card_hold(), 0);
}

// The guest driver of tests/guest/pad_poll.s lands in RAM with its byte
// table; running it needs the MIPS interpreter (its run is added with it).
TEST_F(SioPortTest, GuestPadPollProgramLoads) {
  GuestProgram p = load_guest_program("pad_poll");
  ASSERT_EQ(p.base, 0x80020000u);
  install_guest_program(p);
  uint32_t tx_lo = 0;
  ASSERT_EQ(psx_mem_peek32(p.symbol("pad_tx"), &tx_lo), 1);
  EXPECT_EQ(tx_lo, 0x00004201u);
  EXPECT_EQ(p.symbol("pad_rx") % 4, 0u);
}

// The register sequence of tests/guest/pad_poll.s, performed through the
// bus: select port 1, send 01 42 00 00 00, wait for IRQ7 after every byte
// but the last, acknowledge, collect the answers.
TEST_F(SioPortTest, GuestStylePadPollThroughBus) {
  psx_pad_set_buttons(0, 0xBFEF);
  std::vector<uint8_t> rx;
  psx_mem_write16(kCtrl, kGo);
  const uint8_t tx[5] = {0x01, 0x42, 0x00, 0x00, 0x00};
  for (int i = 0; i < 5; i++) {
    psx_mem_write8(kData, tx[i]);
    // Poll status bit 1 (received) the way the driver does, 16 cycles a turn.
    int turns = 0;
    while ((psx_mem_read16(kStat) & 2) == 0 && turns < 1000) {
      psx_sched_commit(16);
      turns++;
    }
    ASSERT_LT(turns, 1000);
    rx.push_back(uint8_t(psx_mem_read8(kData)));
    if (i < 4) {
      turns = 0;
      while ((psx_mem_read32(kIStat) & 0x80) == 0 && turns < 1000) {
        psx_sched_commit(16);
        turns++;
      }
      ASSERT_LT(turns, 1000) << "byte " << i;
      acknowledge();
    }
  }
  psx_mem_write16(kCtrl, 0);
  EXPECT_EQ(rx, (std::vector<uint8_t>{0xFF, 0x41, 0x5A, 0xEF, 0xBF}));
  sio_run_cycles(2000);
  EXPECT_EQ(psx_mem_read32(kIStat) & 0x80, 0u) << "no ACK after the last byte";
}

}  // namespace
