// DMA controller.  Case groups: DICR flags, edge and acknowledge; DPCR
// enables and CHCR lanes; OTC; GPU and SPU transfers and their completion
// timing; the insane-length guard; paced MDEC channels (credit, readiness,
// wrong direction); the paced CD-ROM channel with its history and read log;
// stops; next-event queries; chunk 12; mod CD data delivery; register
// decoding.
#include "devices/dma.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/spu.h"
#include "cdrom/cdrom_controller.h"
#include "core/memory_bus.h"
#include "core/memory_map.h"
#include "core/scheduler.h"
#include "core/step_mode.h"
#include "debug/fatal.h"
#include "devices/irq_controller.h"
#include "devices/mdec.h"
#include "gpu/gpu_ports.h"
#include "gpu/gpu_state.h"
#include "stubs/device_script.h"
#include "stubs/gpu_stand_ins.h"
#include "tests/support/machine.h"

namespace {

constexpr uint32_t kDpcr = 0x1F8010F0u, kDicr = 0x1F8010F4u;
uint32_t madr(uint32_t n) { return 0x1F801080u + 16 * n; }
uint32_t bcr(uint32_t n) { return 0x1F801084u + 16 * n; }
uint32_t chcr(uint32_t n) { return 0x1F801088u + 16 * n; }
void wr(uint32_t address, uint32_t value) { dma_write_register(address, value, 0xFFFFFFFFu); }

uint32_t ram(uint32_t offset) {
  uint32_t v;
  std::memcpy(&v, g_ram + offset, 4);
  return v;
}
void set_ram(uint32_t offset, uint32_t v) { std::memcpy(g_ram + offset, &v, 4); }

// Starts channel n: MADR, BCR, then CHCR (with bit 24).
void start(uint32_t n, uint32_t address, uint32_t block, uint32_t control) {
  wr(madr(n), address);
  wr(bcr(n), block);
  wr(chcr(n), control);
}

struct DmaTest : ::testing::Test {
  void SetUp() override {
    test_reset_machine();
    g_dma.dpcr = 0x0FFFFFFF;  // every channel enabled
  }
};

TEST_F(DmaTest, DicrFlagsRaiseLineThreeOnlyOnTheEdge) {
  wr(kDicr, 0x00C00000);  // master enable, channel 6 enable
  start(6, 0x100, 1, 0x11000002);
  EXPECT_EQ(dma_read_register(kDicr), 0xC0C00000u);
  EXPECT_EQ(g_irq.i_stat, 0x8u);
  g_irq.i_stat = 0;
  wr(kDicr, 0x00E00000);  // channel 5 enabled too
  start(5, 0x200, 1, 0x01000000);
  EXPECT_EQ(dma_read_register(kDicr), 0xE0E00000u);
  EXPECT_EQ(g_irq.i_stat, 0u) << "bit 31 was already 1: no second raise";
  // A 1 written to a flag clears only that flag; writing 0 keeps it.
  dma_write_register(kDicr, 0x40E00000, 0xFFFFFFFFu);
  EXPECT_EQ(dma_read_register(kDicr), 0xA0E00000u);
  // Bits 7-14 are not writable; 0-6 are kept as written.
  wr(kDicr, 0x00E07FFF);
  EXPECT_EQ(dma_read_register(kDicr) & 0x7FFF, 0x7Fu);
  EXPECT_EQ(dma_read_register(kDicr) >> 24, 0xA0u);
}

TEST_F(DmaTest, ForceBitRaisesOnceOnTheEdge) {
  wr(kDicr, 0x8000);
  EXPECT_EQ(g_irq.i_stat, 0x8u);
  EXPECT_EQ(dma_read_register(kDicr), 0x80008000u);
  g_irq.i_stat = 0;
  wr(kDicr, 0x8000);
  EXPECT_EQ(g_irq.i_stat, 0u);
  // A byte write of the flags lane leaves the enables alone.
  wr(kDicr, 0x00810000);
  dma_write_register(kDicr, 0x00000000, 0xFF000000u);
  EXPECT_EQ(dma_read_register(kDicr), 0x00810000u);
}

TEST_F(DmaTest, DisabledChannelStartIsNotRemembered) {
  g_dma.dpcr = kDmaDpcrReset;  // channel 6 enable (bit 27) clear
  set_ram(0x100, 0x12345678);
  start(6, 0x100, 3, 0x11000002);
  EXPECT_EQ(ram(0x100), 0x12345678u);
  EXPECT_EQ(g_dma.chan[6].chcr, 0x11000002u);
  wr(kDpcr, 0x0F654321);
  EXPECT_EQ(ram(0x100), 0x12345678u) << "enabling afterwards does not start it";
  // A CHCR write whose lanes miss bit 24 only stores.
  dma_write_register(chcr(6), 0x00000002, 0x000000FFu);
  EXPECT_EQ(ram(0x100), 0x12345678u);
  wr(chcr(6), 0x11000002);
  EXPECT_EQ(ram(0x100), 0xFCu);
}

TEST_F(DmaTest, OrderingTableClear) {
  start(6, 0x100, 3, 0x11000002);
  EXPECT_EQ(ram(0x100), 0x0FCu);
  EXPECT_EQ(ram(0x0FC), 0x0F8u);
  EXPECT_EQ(ram(0x0F8), 0xFFFFFFu);
  EXPECT_EQ(g_dma.chan[6].madr, 0x100u) << "MADR unchanged";
  EXPECT_EQ(g_dma.chan[6].chcr, 0x00000002u) << "bits 24 and 28 cleared at completion";
  // The walk wraps within RAM below address 0.
  start(6, 0x4, 3, 0x11000002);
  EXPECT_EQ(ram(0x4), 0x0u);
  EXPECT_EQ(ram(0x0), 0xFFFFFCu);
  EXPECT_EQ(ram(0x1FFFFC), 0xFFFFFFu);
}

TEST_F(DmaTest, GpuBlockTransferMovesAtStartCompletesPerWord) {
  for (uint32_t i = 0; i < 16; i++) set_ram(0x2000 + 4 * i, 0xE6000000u + i);  // one-word GP0 commands
  wr(kDicr, 0x00840000);
  start(2, 0x80002000, 0x00020008, 0x01000201);  // 8 x 2 words from RAM, block mode
  ASSERT_EQ(psx_gpu_opcode_count(0xE6), 16u);
  EXPECT_EQ(g_gpu.gp0_cmd_source_addr, 0x203Cu) << "the last word's address";
  EXPECT_EQ(g_gpu.set_mask_bit + g_gpu.check_mask_bit, 2u) << "0xE600000F came last";
  EXPECT_EQ(g_dma.chan[2].madr, 0x2040u);
  EXPECT_EQ(psx_dma_cycles_to_next_event(0xFFFFFFFFu), 16u);
  EXPECT_EQ(psx_dma_cycles_to_next_event(~8u), 0xFFFFFFFFu);
  psx_dma_advance(15);
  EXPECT_NE(g_dma.chan[2].chcr & kChcrBusy, 0u);
  EXPECT_EQ(psx_dma_cycles_to_next_irq(0xFFFFFFFFu), 1u);
  psx_dma_advance(1);
  EXPECT_EQ(g_dma.chan[2].chcr & kChcrBusy, 0u);
  EXPECT_EQ(g_irq.i_stat, 0x8u);
  // A block product of 0 moves nothing and completes at once.
  start(2, 0x2000, 0x00000008, 0x01000201);  // 8 x 0 x 2: words of RAM zeros, each a one-word GP0 no-op
  EXPECT_EQ(psx_gpu_gp0_write_count(), 16u);
  EXPECT_EQ(g_dma.chan[2].chcr & kChcrBusy, 0u);
}

TEST_F(DmaTest, GpuReadToRamInBlockModeOnly) {
  g_gpu.gpuread_latch = 0x5555AAAAu;  // no VRAM read running: GPUREAD repeats its latch
  start(2, 0x3000, 0x00010004, 0x01000200);
  EXPECT_EQ(ram(0x300C), 0x5555AAAAu);
  EXPECT_EQ(g_dma.completion[2].cycles_left, 4u);
  psx_dma_advance(4);
  start(2, 0x4000, 0x00010004, 0x01000000);  // immediate mode to RAM: nothing moves
  EXPECT_EQ(ram(0x4000), 0u);
  EXPECT_EQ(g_dma.chan[2].chcr & kChcrBusy, 0u);
}

TEST_F(DmaTest, SpuTransferCompletesFortyEightCyclesPerWord) {
  for (uint32_t i = 0; i < 16; i++) set_ram(0x5000 + 4 * i, 0x100u + i);
  psx_spu_write_register(0x1F801DA6, 0x1000 / 8);  // transfer address
  start(4, 0x5000, 0x00010010, 0x01000201);
  EXPECT_EQ(std::memcmp(psx_spu_ram() + 0x1000, g_ram + 0x5000, 64), 0);
  EXPECT_EQ(g_dma.completion[4].cycles_left, 768u);
  psx_dma_advance(767);
  EXPECT_NE(g_dma.chan[4].chcr & kChcrBusy, 0u);
  psx_dma_advance(1);
  EXPECT_EQ(g_dma.chan[4].chcr & kChcrBusy, 0u);
  // Back from SPU RAM with a decrementing address.
  psx_spu_write_register(0x1F801DA6, 0x1000 / 8);
  start(4, 0x6000, 0x00010002, 0x01000202);
  EXPECT_EQ(ram(0x6000), 0x100u);
  EXPECT_EQ(ram(0x5FFC), 0x101u);
  EXPECT_EQ(g_dma.chan[4].madr, 0x5FF8u);
}

TEST_F(DmaTest, RenderPassCompletesGpuAndSpuAtOnce) {
  SchedStepSnapshot snap;
  ASSERT_EQ(psx_sched_step_begin(&snap, 0, nullptr), 1);
  start(4, 0x5000, 0x00010010, 0x01000201);
  EXPECT_EQ(g_dma.completion[4].pending, 0);
  EXPECT_EQ(g_dma.chan[4].chcr & kChcrBusy, 0u);
  psx_sched_step_end(&snap);
}

void print_fatal_reason_at_exit() { std::fprintf(stderr, "fatal reason: %s\n", psx_fatal_reason()); }

TEST_F(DmaTest, InsaneLengthEndsTheRun) {
  EXPECT_EXIT(
      {
        std::atexit(print_fatal_reason_at_exit);
        start(4, 0x5000, 0x00204001, 0x01000201);  // 0x4001 x 0x20 = 0x80020 words
      },
      ::testing::ExitedWithCode(1),
      "fatal reason: DMA ch4 insane transfer length 0x80020 words \\(MADR=0x00005000 BCR=0x00204001 "
      "CHCR=0x01000201\\)");
  // The same length in immediate mode is BS words: no guard.
  start(4, 0x5000, 0x00204001, 0x01000001);
  EXPECT_EQ(g_dma.completion[4].words, 0x4001u);
}

// ---- MDEC channels ----

// A 24-bit decode command of one flat macroblock: 7 words, 192 words out.
void put_mdec_command(uint32_t offset) {
  set_ram(offset, 0x30000006u);
  for (uint32_t i = 1; i <= 6; i++) set_ram(offset + 4 * i, 0xFE000000u);
}

TEST_F(DmaTest, MdecInIsPacedOneWordPerCycle) {
  put_mdec_command(0x8000);
  wr(kDicr, 0x00810000);
  start(0, 0x8000, 0x00010007, 0x01000201);
  EXPECT_EQ(psx_dma_ready_now(), 1u);
  psx_dma_advance(3);
  EXPECT_EQ(g_dma.mdec_xfer[0].remaining_words, 4u);
  EXPECT_EQ(g_dma.chan[0].madr, 0x800Cu);
  psx_dma_advance(10);
  EXPECT_EQ(g_dma.mdec_xfer[0].active, 0);
  EXPECT_EQ(g_irq.i_stat, 0x8u);
  EXPECT_EQ(g_mdec.counters.dma_in_words, 7u);
  EXPECT_TRUE(psx_mdec_out_ready());
  // The MDEC holds output: a second input transfer builds no credit.
  put_mdec_command(0x9000);
  start(0, 0x9000, 0x00010007, 0x01000201);
  psx_dma_advance(100);
  EXPECT_EQ(g_dma.mdec_xfer[0].remaining_words, 7u);
  EXPECT_EQ(g_dma.mdec_xfer[0].credit, 0u);
}

TEST_F(DmaTest, MdecOutCostsFourteenCyclesPerWord) {
  put_mdec_command(0x8000);
  start(0, 0x8000, 0x00010007, 0x01000201);
  psx_dma_advance(7);
  ASSERT_TRUE(psx_mdec_out_ready());
  start(1, 0xA000, 0x00060020, 0x01000200);  // 32 x 6 = 192 words to RAM
  psx_dma_advance(27);
  EXPECT_EQ(g_dma.mdec_xfer[1].remaining_words, 191u);
  EXPECT_EQ(g_dma.mdec_xfer[1].credit, 13u);
  EXPECT_EQ(psx_dma_ready_now(), 1u);
  psx_dma_advance(14 * 191 - 13);
  EXPECT_EQ(g_dma.mdec_xfer[1].active, 0);
  EXPECT_EQ(g_dma.chan[1].chcr & kChcrBusy, 0u);
  EXPECT_EQ(g_dma.chan[1].madr, 0xA000u + 192 * 4);
  EXPECT_EQ(ram(0xA000), 0x80808080u) << "flat grey in 24-bit RGB";
}

TEST_F(DmaTest, MdecWrongDirectionEndsWithoutData) {
  put_mdec_command(0x8000);
  wr(kDicr, 0x00810000);
  start(0, 0x8000, 0x00010007, 0x01000200);  // channel 0 toward RAM
  EXPECT_EQ(psx_dma_ready_now(), 1u);
  psx_dma_advance(1);
  EXPECT_EQ(g_dma.chan[0].chcr & kChcrBusy, 0u);
  EXPECT_EQ(g_mdec.counters.dma_in_words, 7u) << "counts the whole word count";
  EXPECT_EQ(g_mdec.busy, 0);
  EXPECT_EQ(g_irq.i_stat, 0x8u);
}

// ---- CD-ROM channel ----

// The drive's read slot, filled as a sector read would leave it.
void fill_sector(uint32_t words) {
  CdSlot& slot = g_cdrom.slots[g_cdrom.read_slot];
  for (uint32_t i = 0; i < words; i++) {
    const uint32_t w = 0xCD000000u + i;
    std::memcpy(slot.data + 4 * i, &w, 4);
  }
  slot.size = int32_t(words * 4);
  slot.read_pos = 0;
}
void want_data() { g_cdrom.request |= 0x80; }

TEST_F(DmaTest, CdromAdvancesOnlyWhileTheSlotHoldsData) {
  g_cdrom.setloc_lba = 1234;
  start(3, 0x10000, 0x00010000, 0x11000000);  // BS 0: the slot's word count
  EXPECT_EQ(psx_dma_cdrom_channel_armed(), 1);
  ASSERT_EQ(g_dma.cd_xfer.total_words, 512u);  // the slot was empty at the start: 2048 bytes
  psx_dma_advance(50);  // slot empty, want-data clear: no credit
  EXPECT_EQ(g_dma.cd_xfer.credit, 0u);
  fill_sector(512);
  want_data();
  EXPECT_EQ(psx_dma_ready_now(), 1u);
  psx_dma_advance(10);
  EXPECT_EQ(g_dma.cd_xfer.remaining_words, 502u);
  EXPECT_EQ(ram(0x10024), 0xCD000009u);
  EXPECT_EQ(g_stub_overlay_preserves, 1u);
  psx_dma_advance(1000);
  EXPECT_EQ(g_dma.cd_xfer.active, 0);
  EXPECT_EQ(g_dma.chan[3].chcr & kChcrBusy, 0u);
  EXPECT_EQ(g_dma.chan[3].madr, 0x10800u);
  ASSERT_EQ(psx_dma_cd_read_log_total(), 1u);
  DmaCdReadLogEntry e = psx_dma_cd_read_log_entry(0);
  EXPECT_EQ(e.sector, 1234);
  EXPECT_EQ(e.address, 0x10000u);
  EXPECT_EQ(e.length, 2048u);
  EXPECT_EQ(psx_dma_cd_read_log_entry(1).sector, -1);
  EXPECT_EQ(g_stub_overlay_records, 1u);
  uint64_t total = 0;
  const DmaCdHistoryRecord* h = psx_dma_cd_history(&total);
  ASSERT_EQ(total, 1u);
  EXPECT_EQ(h[0].state, 1);
  EXPECT_EQ(h[0].first_words[3], 0xCD000003u);
  EXPECT_EQ(h[0].last_words[511 & 15], 0xCD0001FFu);
}

TEST_F(DmaTest, CdromStopCancelsWithoutFlag) {
  wr(kDicr, 0x00880000);
  start(3, 0x10000, 0x00010010, 0x11000000);
  fill_sector(16);
  want_data();
  psx_dma_advance(4);
  wr(chcr(3), 0x00000000);
  EXPECT_EQ(g_dma.cd_xfer.active, 0);
  EXPECT_EQ(dma_read_register(kDicr), 0x00880000u);
  EXPECT_EQ(g_irq.i_stat, 0u);
  const DmaCdHistoryRecord* h = psx_dma_cd_history(nullptr);
  EXPECT_EQ(h[0].state, 2);
  // From RAM the drive takes nothing: busy cleared, no flag.
  start(3, 0x10000, 0x00010010, 0x11000001);
  EXPECT_EQ(g_dma.chan[3].chcr, 0x00000001u);
  EXPECT_EQ(g_dma.cd_xfer.active, 0);
  EXPECT_EQ(g_irq.i_stat, 0u);
}

TEST_F(DmaTest, StopClearsPendingCompletion) {
  wr(kDicr, 0x00840000);
  start(2, 0x2000, 0x00010004, 0x01000201);
  wr(chcr(2), 0x00000201);
  psx_dma_advance(100);
  EXPECT_EQ(dma_read_register(kDicr), 0x00840000u);
  EXPECT_EQ(psx_dma_cycles_to_next_event(0xFFFFFFFFu), 0xFFFFFFFFu);
}

// ---- Chunk 12 ----

TEST_F(DmaTest, StateChunkRoundTripAndRefusals) {
  wr(kDicr, 0x00FF807F);
  start(2, 0x2000, 0x00010004, 0x01000201);
  start(4, 0x5000, 0x00010002, 0x01000201);
  put_mdec_command(0x8000);
  start(0, 0x8000, 0x00010007, 0x01000201);
  psx_dma_advance(2);
  ASSERT_EQ(psx_dma_state_size(), 253u);
  std::vector<uint8_t> chunk(253);
  psx_dma_save_state(chunk.data());
  EXPECT_EQ(chunk[88] | chunk[89] << 8 | chunk[90] << 16 | chunk[91] << 24, 0x00FF807F);
  EXPECT_EQ(chunk[92], 1) << "mdec_xfer[0].active";
  EXPECT_EQ(chunk[190 + 9 * 4], 1) << "completion[4].pending";
  DmaState before = g_dma;
  test_reset_machine();
  EXPECT_EQ(psx_dma_load_state(chunk.data(), 252), 0);
  std::vector<uint8_t> bad = chunk;
  bad[147] = 4;  // walk state
  EXPECT_EQ(psx_dma_load_state(bad.data(), 253), 0);
  bad = chunk;
  bad[146 + 4 + 16] = 1;  // words_sent 1 > node_words 0
  EXPECT_EQ(psx_dma_load_state(bad.data(), 253), 0);
  EXPECT_EQ(g_dma.dicr, 0u) << "a refused chunk applies nothing";
  ASSERT_EQ(psx_dma_load_state(chunk.data(), 253), 1);
  EXPECT_EQ(std::memcmp(g_dma.chan, before.chan, sizeof before.chan), 0);
  EXPECT_EQ(g_dma.completion[4].cycles_left, before.completion[4].cycles_left);
  EXPECT_EQ(g_dma.mdec_xfer[0].remaining_words, before.mdec_xfer[0].remaining_words);
  std::vector<uint8_t> again(253);
  psx_dma_save_state(again.data());
  EXPECT_EQ(again, chunk);
}

TEST_F(DmaTest, LoadOfActiveWalkRestoresGpuSlotCounter) {
  std::vector<uint8_t> chunk(253);
  g_dma.gpu_walk = {1, 3, 1, 0, 0x100, 0x180, 0xFFFFFF, 4, 2, 1, 9, 0x40000, 20, 5};
  psx_dma_save_state(chunk.data());
  test_reset_machine();
  ASSERT_EQ(psx_dma_load_state(chunk.data(), 253), 1);
  EXPECT_EQ(g_stub_gpu_prescans, 1u);
  EXPECT_EQ(g_stub_gpu_prescan_from, 0x100u);
  EXPECT_EQ(psx_gpu_list_index(), 5);
}

// ---- Mod CD data delivery and register decoding ----

TEST_F(DmaTest, DeliverCdDataChecksAndLogs) {
  const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(psx_dma_deliver_cd_data(0x80010002, data, 8, 7), 0);  // misaligned
  EXPECT_EQ(psx_dma_deliver_cd_data(0x80010000, data, 6, 7), 0);
  EXPECT_EQ(psx_dma_deliver_cd_data(0x80010000, nullptr, 8, 7), 0);
  EXPECT_EQ(psx_dma_deliver_cd_data(0x801FFFFC, data, 8, 7), 0);  // past RAM
  EXPECT_EQ(psx_dma_deliver_cd_data(0x80010000, nullptr, 0, 7), 1);
  ASSERT_EQ(psx_dma_deliver_cd_data(0x80010000, data, 8, 7), 1);
  EXPECT_EQ(ram(0x10004), 0x08070605u);
  EXPECT_EQ(psx_dma_cd_read_log_entry(0).sector, 7);
  EXPECT_EQ(g_dma.dma_depth, 0);
  EXPECT_EQ(g_dma.dma_current.channel, -1);
  // Inside the 0x1C0000-0x1FFFFF window: written, but not logged.
  ASSERT_EQ(psx_dma_deliver_cd_data(0x801C0000, data, 8, 9), 1);
  EXPECT_EQ(psx_dma_cd_read_log_total(), 1u);
}

TEST_F(DmaTest, RegisterDecodingAndCounters) {
  wr(madr(3), 0xFFFFFFFF);
  EXPECT_EQ(dma_read_register(madr(3)), 0xFFFFFFFFu) << "all 32 bits stored";
  EXPECT_EQ(dma_read_register(madr(3) + 12), 0u);
  wr(madr(3) + 12, 5);
  EXPECT_EQ(dma_read_register(0x1F8010F8u), 0u);
  wr(0x1F8010FCu, 1);
  EXPECT_EQ(psx_dma_counters()->unknown_accesses, 2u);
  dma_read_register(chcr(2));
  EXPECT_EQ(psx_dma_counters()->chcr2_reads, 1u);
  // Through the bus: a halfword read of BCR's upper half.
  wr(bcr(1), 0x00200010);
  EXPECT_EQ(psx_mem_read16(0x1F801096), 0x20u);
}

TEST_F(DmaTest, RamWritesAreAttributedToTheStartingStore) {
  last_store_pc = 0x80012340;
  start(6, 0x79D48, 2, 0x11000002);  // OTC writes 0x79D44 on its way down
  const D44WatchRecord* ring = psx_d44_watch_ring(nullptr);
  EXPECT_EQ(ring[0].dma_depth, 1);
  EXPECT_EQ(ring[0].dma_channel, 6);
  EXPECT_EQ(g_dma.start_pc[6], 0x80012340u);
}

}  // namespace
