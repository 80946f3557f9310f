// SIO0 diagnostics: exchange ring wrap, card transaction log, handoff log,
// IRQ records, counters.
#include "devices/sio_trace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codegen_abi/current_function.h"
#include "core/memory_bus.h"
#include "devices/memcard.h"
#include "devices/pad.h"
#include "devices/sio.h"
#include "tests/devices/sio_test_util.h"
#include "tests/support/machine.h"

namespace {

class SioTraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_reset_machine();
    psx_pad_reset_all();
    dir = test_temp_dir();
    memcard_open(dir.c_str(), nullptr);
  }
  std::string dir;
};

TEST_F(SioTraceTest, ExchangeRingWraps) {
  sio_write_register(0x1F80104A, 0x0003);
  for (uint32_t i = 0; i < kSioTraceRingSize + 1; i++) sio_exchange_byte(0x00);
  const SioTraceRecord* ring = nullptr;
  uint32_t next = 99;
  EXPECT_EQ(psx_sio_trace_snapshot(&ring, &next), kSioTraceRingSize + 1);
  EXPECT_EQ(next, 1u);
  EXPECT_EQ(ring[0].seq, kSioTraceRingSize);
  EXPECT_EQ(ring[1].seq, 1u);
  EXPECT_EQ(ring[0].ctrl, 0x0003);
  EXPECT_EQ(ring[0].rx, 0xFF);
}

TEST_F(SioTraceTest, CompleteReadIsOneSuccessfulTransaction) {
  psx_current_function = 0x80012340;
  std::vector<uint8_t> tx{0x81, 'R', 0x00, 0x00, 0x00, 0x21};
  tx.resize(140, 0);
  SioTranscript t = sio_transfer(0, tx);
  const CardTransaction* ring = nullptr;
  int32_t open = 1;
  ASSERT_EQ(psx_card_txn_snapshot(&ring, nullptr, &open), 1u);
  EXPECT_EQ(open, 0);
  const CardTransaction& r = ring[0];
  EXPECT_EQ(r.end_reason, kTxnSuccess);
  EXPECT_EQ(r.bytes, 140);
  EXPECT_EQ(r.cmd, 0x52);
  EXPECT_EQ(r.sector, 0x21);
  EXPECT_EQ(r.terminal_state, 12);
  EXPECT_EQ(r.acks, 1);
  EXPECT_EQ(r.start_func, 0x80012340u);
  EXPECT_EQ(r.rx[139], 'G');
  EXPECT_EQ(r.tx[5], 0x21);
  EXPECT_EQ(psx_memcard_probe_count(), 1u);
  EXPECT_EQ(psx_memcard_ack_count(), 1u);
  EXPECT_EQ(psx_memcard_last_caller(), 0x80012340u);
  // The exchange ring saw the card states.
  const SioTraceRecord* tr = nullptr;
  psx_sio_trace_snapshot(&tr, nullptr);
  EXPECT_EQ(tr[0].dev_pre, 0);
  EXPECT_EQ(tr[0].dev_post, 2);
  EXPECT_EQ(tr[139].mc_pre, 12);
  EXPECT_EQ(tr[139].mc_post, 0);
}

TEST_F(SioTraceTest, ProbeCutOffByDeselectRecordsHandoff) {
  SioTranscript t = sio_transfer(0, {0x81, 'R', 0x00});
  const CardTransaction* ring = nullptr;
  ASSERT_EQ(psx_card_txn_snapshot(&ring, nullptr, nullptr), 1u);
  EXPECT_EQ(ring[0].end_reason, kTxnAbortOther);
  EXPECT_EQ(ring[0].bytes, 3);
  EXPECT_EQ(psx_card_handoff_armed(), 1);
  uint32_t total = 0;
  const CardHandoffRecord* h = psx_card_handoff_snapshot(nullptr, &total);
  ASSERT_EQ(total, 1u);
  EXPECT_EQ(h[0].kind, kHandoffProbeAbort);
  EXPECT_EQ(h[0].byte, 0x52);
  // Once armed: data writes of card bytes and I_MASK bit 7 changes are logged.
  psx_mem_write32(0x1F801074, 0x80);
  psx_mem_write32(0x1F801074, 0x00);
  sio_write_register(0x1F80104A, 0x0002);
  sio_write_register(0x1F801040, 0x57);
  sio_write_register(0x1F801040, 0x42);
  h = psx_card_handoff_snapshot(nullptr, &total);
  ASSERT_EQ(total, 4u);
  EXPECT_EQ(h[1].kind, kHandoffB7Set);
  EXPECT_EQ(h[2].kind, kHandoffB7Clear);
  EXPECT_EQ(h[3].kind, kHandoffTx);
  EXPECT_EQ(h[3].byte, 0x57);
  EXPECT_EQ(psx_sio_tx_gated_count(), 2u);
}

TEST_F(SioTraceTest, CardAckInterruptIsRecorded) {
  psx_mem_write32(0x1F801074, 0x80);
  psx_mem_write16(0x1F80104A, 0x1003);
  psx_mem_write8(0x1F801040, 0x81);  // arms the handoff log
  sio_run_cycles(1258);
  const SioIrqRecord* irq = nullptr;
  ASSERT_EQ(psx_sio_irq_ring_snapshot(&irq, nullptr), 1u);
  EXPECT_EQ(irq[0].src, 1);
  EXPECT_EQ(irq[0].delay, 170);
  EXPECT_EQ(irq[0].active_device, 2u);
  EXPECT_EQ(irq[0].mc_state, 1u);
  EXPECT_EQ(irq[0].i_stat_before & 0x80, 0u);
  EXPECT_EQ(irq[0].i_stat_after & 0x80, 0x80u);
  EXPECT_EQ(irq[0].byte_seq, 1u);
  uint32_t total = 0;
  const CardHandoffRecord* h = psx_card_handoff_snapshot(nullptr, &total);
  ASSERT_EQ(total, 2u);
  EXPECT_EQ(h[0].kind, kHandoffTx);
  EXPECT_EQ(h[1].kind, kHandoffCardAck);
  EXPECT_EQ(psx_sio_advance_timed_calls() > 0, true);
}

TEST_F(SioTraceTest, ReselectOfBusyCardAbortsAndOtherPortByteCloses) {
  // A restored state can leave a card busy with no device selected.
  sio_write_register(0x1F80104A, 0x0003);
  sio_exchange_byte(0x81);
  sio_exchange_byte('R');
  g_card.saved[0] = g_card.live;
  g_sio.device = 0;
  sio_exchange_byte(0x81);
  EXPECT_EQ(psx_memcard_abort_count(), 1u);
  EXPECT_EQ(psx_memcard_abort_state(), 2u);
  const CardTransaction* ring = nullptr;
  ASSERT_EQ(psx_card_txn_snapshot(&ring, nullptr, nullptr), 1u);
  EXPECT_EQ(ring[0].end_reason, kTxnAbortReselect);
  const SioTraceRecord* tr = nullptr;
  uint32_t total = psx_sio_trace_snapshot(&tr, nullptr);
  EXPECT_EQ(tr[total - 1].abort, 1);
  // A port reset while the card is busy counts an abort too.
  sio_exchange_byte('R');
  sio_write_register(0x1F80104A, 0x0043);
  EXPECT_EQ(psx_memcard_abort_count(), 2u);
  EXPECT_EQ(psx_card_txn_snapshot(&ring, nullptr, nullptr), 2u);
  EXPECT_EQ(ring[1].end_reason, kTxnAbortReset);
}

TEST_F(SioTraceTest, BurstStatsAreZero) {
  uint8_t out[kSioBurstStatsBytes];
  std::memset(out, 0xAA, sizeof out);
  psx_sio_burst_stats(out);
  for (uint8_t b : out) ASSERT_EQ(b, 0);
  SioPaceRecord p;
  psx_sio_pace_snapshot(&p);
  EXPECT_EQ(p.model, 1u);
  EXPECT_EQ(p.quantum, 64u);
}

}  // namespace
