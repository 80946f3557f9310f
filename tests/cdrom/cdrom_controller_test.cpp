// CD-ROM register protocol: the command queue while an interrupt is posted,
// partial and full acknowledges, the 5,000-cycle raise and the controller's
// enable mask, rewinding the read slot, the DMA word at the slot's end, the
// event distance under an interrupt mask, and the interpreter running a
// guest program that reads a file's first sector by DMA channel 3.
#include "cdrom/cdrom_controller.h"

#include <gtest/gtest.h>

#include <cstring>

#include "cdrom/cdrom_diag.h"
#include "core/guest_context.h"
#include "core/memory_bus.h"
#include "core/memory_map.h"
#include "core/scheduler.h"
#include "devices/irq_controller.h"
#include "tests/support/cdrom_bus.h"
#include "tests/support/disc_builder.h"
#include "tests/support/guest_program.h"
#include "tests/support/machine.h"

namespace {

struct CdRegisters : ::testing::Test {
  void SetUp() override { test_reset_machine(); }
};

// The read slot holding n bytes 0, 1, 2, ... as a sector read leaves it.
void fill_read_slot(int32_t n) {
  CdSlot& slot = g_cdrom.slots[g_cdrom.read_slot];
  for (int32_t i = 0; i < n; i++) slot.data[i] = uint8_t(i);
  slot.size = n;
  slot.read_pos = 0;
}

int count_kind(char kind, uint8_t val) {
  const CdTraceRecord* ring = nullptr;
  const uint64_t n = psx_cdrom_trace_ring(&ring);
  int c = 0;
  for (uint64_t i = 0; i < n && i < kCdTraceRingSize; i++) c += ring[i].kind == kind && ring[i].val == val;
  return c;
}

TEST_F(CdRegisters, CommandWrittenWhileFlagIsSetWaitsAndOnlyTheLastRuns) {
  cd_command(0x01);  // Getstat: INT3 stays unacknowledged
  ASSERT_EQ(cd_flag(), 3);
  (void)cd_response();
  cd_command(0x0F);          // Getparam: queued ...
  cd_command(0x19, {0x20});  // ... and replaced by Test 0x20 with its parameter
  EXPECT_EQ(cd_status() & 0x80, 0x80) << "busy while queued";
  EXPECT_EQ(cd_status() & 0x18, 0x18) << "the parameter went with the queued command";
  EXPECT_EQ(count_kind('C', 0x0F) + count_kind('C', 0x19), 0);
  cd_ack(0x1F);  // the queued command runs at once
  EXPECT_EQ(cd_status() & 0x80, 0);
  EXPECT_EQ(cd_flag(), 3);
  EXPECT_EQ(cd_response(), (std::vector<uint8_t>{0x94, 0x09, 0x19, 0xC0}));
  EXPECT_EQ(count_kind('Q', 0x0F), 1);
  EXPECT_EQ(count_kind('C', 0x0F), 0);
  EXPECT_EQ(count_kind('C', 0x19), 1);
}

TEST_F(CdRegisters, PartialAcknowledgeKeepsTheRestOfTheFlag) {
  cd_command(0x01);
  cd_step(5000);
  ASSERT_EQ(g_cdrom.irq_raised, 1);
  cd_ack(0x01);  // 3 & ~1
  EXPECT_EQ(cd_flag(), 2);
  EXPECT_EQ(g_cdrom.irq_raised, 1);
  cd_ack(0x07);
  EXPECT_EQ(cd_flag(), 0);
  EXPECT_EQ(g_cdrom.irq_raised, 0);
  // Acknowledge bit 6 empties the parameter FIFO.
  cd_command(0x01);
  psx_cdrom_write_register(0x1F801800, 0);
  psx_cdrom_write_register(0x1F801802, 0x11);
  cd_ack(0x5F);
  EXPECT_EQ(g_cdrom.param_count, 0);
}

TEST_F(CdRegisters, ResponseIsReadableAtOnceAndRaisedFiveThousandCyclesLater) {
  for (uint8_t enable : {uint8_t(0x1F), uint8_t(0x00)}) {
    test_reset_machine();
    psx_cdrom_write_register(0x1F801800, 1);
    psx_cdrom_write_register(0x1F801802, enable);
    cd_command(0x01);
    EXPECT_EQ(cd_flag(), 3);
    EXPECT_EQ(cd_response(), std::vector<uint8_t>{0x10}) << "no disc: shell open";
    EXPECT_EQ(psx_cdrom_cycles_to_next_event(0xFFFFFFFFu), enable != 0 ? 5000u : 0xFFFFFFFFu);
    cd_step(4999);
    EXPECT_EQ(g_irq.i_stat & 4, 0u);
    cd_step(1);
    EXPECT_EQ(g_irq.i_stat & 4, enable != 0 ? 4u : 0u) << int(enable);
    EXPECT_EQ(count_kind('f', 3), enable != 0 ? 0 : 2) << "masked: traced when posted and after the command";
  }
}

TEST_F(CdRegisters, RequestBitClearRewindsTheSlot) {
  fill_read_slot(2048);
  cd_request(0x80);
  EXPECT_EQ(cd_status() & 0x40, 0x40);
  for (int i = 0; i < 1024; i++) (void)psx_cdrom_read_register(0x1F801802);
  EXPECT_EQ(psx_cdrom_read_register(0x1F801802), 1024u & 0xFF);
  cd_request(0x00);
  EXPECT_EQ(cd_status() & 0x40, 0);
  EXPECT_EQ(psx_cdrom_read_register(0x1F801802), 0u) << "no data while the bit is clear";
  cd_request(0x80);
  EXPECT_EQ(psx_cdrom_read_register(0x1F801802), 0u);
  EXPECT_EQ(psx_cdrom_read_register(0x1F801802), 1u);
}

TEST_F(CdRegisters, DmaWordNeedsFourBytesLeft) {
  fill_read_slot(2048);
  cd_request(0x80);
  g_cdrom.slots[0].read_pos = 2044;
  EXPECT_EQ(psx_cdrom_fifo_sector_ready(), 1);
  EXPECT_EQ(psx_cdrom_dma_read_word(), 0xFFFEFDFCu);  // bytes 2044-2047 (low 8 bits)
  g_cdrom.slots[0].size = 2047;
  g_cdrom.slots[0].read_pos = 2044;
  EXPECT_EQ(psx_cdrom_fifo_sector_ready(), 0);
  EXPECT_EQ(psx_cdrom_dma_read_word(), 0u);
  EXPECT_EQ(g_cdrom.slots[0].read_pos, 2044);
  EXPECT_EQ(psx_cdrom_sector_words(), 512u) << "(2047 + 3) / 4";
}

TEST_F(CdRegisters, MaskWithoutTheCdLineHasNoEvent) {
  cd_command(0x01);
  cd_command(0x1A);  // queued behind the INT3
  EXPECT_EQ(psx_cdrom_cycles_to_next_event(0), 0xFFFFFFFFu);
  EXPECT_EQ(psx_cdrom_cycles_to_next_event(~4u), 0xFFFFFFFFu);
  EXPECT_EQ(psx_cdrom_cycles_to_next_event(4u), 5000u);
}

// The guest program reads a file's first sector: Setmode, Setloc, ReadN,
// INT1, request bit, DMA channel 3, all through the interpreter and the
// memory bus with the scheduler stepping the drive.
TEST_F(CdRegisters, GuestProgramReadsAFileSectorByDma) {
  std::vector<uint8_t> contents(3000);
  for (size_t i = 0; i < contents.size(); i++) contents[i] = uint8_t(i * 13 + 5);
  BuiltIso iso = test_build_iso({{"DATA/FILE.BIN", contents}}, "CDTEST", 40);
  const std::string cue = cd_write_raw_disc(test_temp_dir(), test_raw_sectors(iso.image), "disc");
  psx_cdrom_init(cue.c_str());
  ASSERT_EQ(psx_cdrom_has_disc(), 1);

  GuestCpuContext ctx{};
  psx_cpu_context_boot_fill(&ctx, kPsxMemCallbacks);
  ctx.cop0[kCop0Sr] = 0;
  GuestProgram p = load_guest_program("cd_read");
  install_guest_program(p);
  const uint32_t v = iso.lba.at("DATA/FILE.BIN") + 150;
  auto bcd = [](uint32_t x) { return uint8_t((x / 10) * 16 + x % 10); };
  uint8_t* ram = psx_mem_ram_base();
  const uint32_t msf = p.symbol("setloc_msf") & 0x1FFFFF;
  ram[msf] = bcd(v / 4500);
  ram[msf + 1] = bcd((v % 4500) / 75);
  ram[msf + 2] = bcd(v % 75);
  const int steps = run_interpreted_until_break(&ctx, p.base, 4000000);
  ASSERT_GT(steps, 0) << std::hex << "pc " << ctx.pc << " flag " << int(g_cdrom.irq_flag) << " stat "
                      << int(g_cdrom.stat) << " reading " << g_cdrom.reading << " now " << std::dec
                      << psx_sched_now() << " dataready " << g_cdrom.dataready_count << " chcr3 "
                      << psx_mem_read32(0x1F8010B8);
  EXPECT_EQ(std::memcmp(ram + (p.symbol("sector_buf") & 0x1FFFFF), contents.data(), 2048), 0);
  EXPECT_EQ(g_cdrom.dataready_count, 1u);
  EXPECT_GE(psx_sched_now(), 451584u) << "double speed: the first sector takes 451,584 cycles";
}

}  // namespace
