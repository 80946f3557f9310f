// Memory bus: region decoding and widths, open bus and the windows, the
// isolated cache, cache control, read-only ROM, the I/O dispatch tables
// against scripted stand-ins, the I_MASK history, the store-site rules of
// this title, render-pass and replay modes, counted host writes, the TTY.
#include "cdrom/cdrom_diag.h"
#include "core/memory_bus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audio/audio_events.h"
#include "core/code_text_guard.h"
#include "core/dispatch.h"
#include "core/guest_context.h"
#include "core/icache.h"
#include "core/mem_trace.h"
#include "core/memory_map.h"
#include "devices/mdec.h"
#include "core/step_mode.h"
#include "devices/dma.h"
#include "devices/irq_controller.h"
#include "devices/root_counters.h"
#include "overlay/bios_backend.h"
#include "platform/host_env.h"
#include "present/render_pass.h"
#include "gpu/gpu_state.h"
#include "stubs/device_script.h"
#include "tests/support/machine.h"

extern int32_t (*g_stub_pass_write)(const PassMemory*, uint32_t, uint32_t, uint32_t);

namespace {

struct BusTest : ::testing::Test {
  uint32_t sr = 0;
  void SetUp() override {
    test_reset_machine();
    psx_mem_set_status_word(&sr);
  }
};

TEST_F(BusTest, RamMirrorsAndWidths) {
  psx_mem_write32(0x80001000, 0x11223344);
  EXPECT_EQ(psx_mem_read32(0x00001000), 0x11223344u);
  EXPECT_EQ(psx_mem_read32(0xA0201000), 0x11223344u);  // 2 MiB mirror in KSEG1
  EXPECT_EQ(psx_mem_read16(0x80001002), 0x1122u);
  EXPECT_EQ(psx_mem_read8(0x80001001), 0x33u);
  psx_mem_write16(0x80001002, 0xABCDEF);
  psx_mem_write8(0x80001000, 0x1FF);
  EXPECT_EQ(psx_mem_read32(0x80001000), 0xCDEF33FFu);
  EXPECT_EQ(psx_mem_write_count(), 3u);
}

TEST_F(BusTest, ScratchpadRomAndUnmapped) {
  psx_mem_write32(0x1F800010, 0xCAFEBABE);
  EXPECT_EQ(psx_mem_read32(0x9F800010), 0xCAFEBABEu);
  g_bios_rom[0] = 0x42;
  psx_mem_write32(0xBFC00000, 0);
  EXPECT_EQ(psx_mem_read8(0xBFC00000), 0x42u);
  EXPECT_EQ(psx_mem_read32(0xC0000000), 0u);
  EXPECT_EQ(psx_mem_read32(0x1F900000), 0u);
}

TEST_F(BusTest, ExpansionOpenBusUntilAllocated) {
  EXPECT_EQ(psx_mem_read32(0x9F000000), 0xFFFFFFFFu);
  EXPECT_EQ(psx_mem_read16(0x9F000000), 0xFFFFu);
  EXPECT_EQ(psx_mem_read8(0x9F000000), 0xFFu);
  ASSERT_NE(psx_xmem_alloc_expansion(16, 0), 0u);
  psx_mem_write32(0x9F000004, 0x5A5A1234);
  EXPECT_EQ(psx_mem_read32(0x9F000004), 0x5A5A1234u);
  EXPECT_EQ(psx_mem_read32(0x9F000010), 0xFFFFFFFFu);  // past the used bytes
}

TEST_F(BusTest, CacheControlRegister) {
  psx_mem_write32(0xFFFE0130, 0x1E988);
  EXPECT_EQ(g_mem.cache_control, 0x1E988u);
  EXPECT_EQ(psx_mem_read32(0xFFFE0130), 0x1E988u);
  psx_mem_write16(0xFFFE0130, 0);
  EXPECT_EQ(g_mem.cache_control, 0x1E988u);
}

TEST_F(BusTest, IsolatedCacheKeepsRamAndMayFillScratchpad) {
  psx_mem_write32(0x80001000, 0x01020304);
  sr = 0x10000;
  psx_mem_write32(0x80001000, 0xAABBCCDD);
  sr = 0;
  EXPECT_EQ(psx_mem_read32(0x80001000), 0x01020304u);
  EXPECT_EQ(psx_mem_read32(0x1F800000), 0u);
  g_mem.cache_control = 0x80;
  sr = 0x10000;
  psx_mem_write32(0x80001000, 0xAABBCCDD);
  sr = 0;
  EXPECT_EQ(psx_mem_read32(0x80001000), 0x01020304u);
  EXPECT_EQ(psx_mem_read32(0x1F800000), 0xAABBCCDDu);
  // A host write is never taken by the isolated cache.
  sr = 0x10000;
  psx_mem_write32_counted(0x80001000, 7);
  sr = 0;
  EXPECT_EQ(psx_mem_read32(0x80001000), 7u);
}

TEST_F(BusTest, IsolatedStoreReachesIcacheTags) {
  g_mem.cache_control = 0x804;  // tag test, I-cache enabled
  g_icache.enabled = 1;
  sr = 0x10000;
  psx_mem_write32(0x00000100, 0x5);
  EXPECT_EQ(g_icache.tags[0x40], 0x100u);
  EXPECT_EQ(g_icache.tags[0x41], 0x106u);
  EXPECT_EQ(g_icache.tags[0x42], 0x108u);
  EXPECT_EQ(g_icache.tags[0x43], 0x10Eu);
}

TEST_F(BusTest, GpuPortsReachDeviceOnlyAtFullWidth) {
  EXPECT_EQ(psx_mem_read32(0x1F801814), kGpustatAfterReset);
  EXPECT_EQ(psx_mem_read16(0x1F801814), 0u);
  psx_mem_write16(0x1F801814, 0x10000007);  // GP1 info: version, dropped at 16 bits
  psx_mem_write8(0x1F801810, 1);
  EXPECT_EQ(psx_mem_read32(0x1F801810), 0u);
  EXPECT_EQ(psx_gpu_gp0_write_count(), 0u);
  psx_mem_write32(0x1F801814, 0x10000007);
  EXPECT_EQ(psx_mem_read32(0x1F801810), 2u) << "GPU version in GPUREAD";
  psx_mem_write32(0x1F801810, 0xE100000F);
  EXPECT_EQ(psx_mem_read32(0x1F801814) & 0xF, 0xFu) << "the draw mode reached the executor";
  EXPECT_EQ(g_gpu.gp0_cmd_source_addr, 0x1F801810u) << "GP0 source address set first";
}

TEST_F(BusTest, NarrowWritesReachDevicesWithLanes) {
  psx_mem_write8(0x1F80104A, 0x1FF);   // SIO: word address 0x1F801048 (mode), low byte
  psx_mem_write16(0x1F8010F2, 0x1234);  // DMA DPCR: only the lanes written change
  psx_mem_write8(0x1F8010F1, 0x56);
  psx_mem_write8(0x1F801C00, 1);        // SPU drops bytes (no REG event)
  psx_mem_write16(0x1F801800, 1);       // CD-ROM drops halfwords
  psx_mem_write8(0x1F801801, 0x19);
  EXPECT_EQ(psx_mem_read16(0x1F801048), 0xFFu);
  EXPECT_EQ(psx_mem_read16(0x1F80104A), 0u);
  EXPECT_EQ(g_dma.dpcr, 0x12345621u);
  EXPECT_EQ(psx_audio_event_total(), 0u);
  // The CD-ROM's trace ring holds one write: the byte at 0x1F801801 (a
  // command, 0x19) reached the controller, the halfword did not.
  const CdTraceRecord* ring = nullptr;
  const uint64_t n = psx_cdrom_trace_ring(&ring);
  std::vector<std::pair<uint32_t, uint32_t>> cd_writes;
  for (uint64_t i = 0; i < n; i++)
    if (ring[i].kind == 'W') cd_writes.emplace_back(ring[i].addr, ring[i].val);
  EXPECT_EQ(cd_writes, (std::vector<std::pair<uint32_t, uint32_t>>{{0x1F801801u, 0x19u}}));
  EXPECT_EQ(g_cdrom.index, 0u);
}

TEST_F(BusTest, NarrowReadsShiftDeviceWords) {
  g_dma.dpcr = 0xA1B2C3D4;
  g_timers.value[0] = 0xC3D4;
  EXPECT_EQ(psx_mem_read16(0x1F8010F2), 0xA1B2u);
  EXPECT_EQ(psx_mem_read8(0x1F8010F1), 0xC3u);
  EXPECT_EQ(psx_mem_read8(0x1F801826), 0x04u);  // MDEC status 0x8604FFFF after reset
  EXPECT_EQ(psx_mem_read16(0x1F801100), 0xC3D4u);  // timers: the register's own value
  EXPECT_EQ(psx_mem_read8(0x1F801100), 0u);         // timers give 0 to bytes
  EXPECT_EQ(psx_mem_io_access_count(), 5u);
}

TEST_F(BusTest, ByteWriteOfTimerMergesIntoRegister) {
  g_timers.target[1] = 0x1111;
  psx_mem_write8(0x1F801119, 0x22);
  EXPECT_EQ(g_timers.target[1], 0x2211u);
}

TEST_F(BusTest, PlainRegistersMergeLanes) {
  psx_mem_write32(0x1F801060, 0x00000B88);
  psx_mem_write8(0x1F801061, 0x0C);
  EXPECT_EQ(g_mem.ram_size_reg, 0x0C88u);
  psx_mem_write32(0x1F801010, 0x0013243F);
  psx_mem_write16(0x1F801012, 0x0014);
  EXPECT_EQ(g_mem.memctl[4], 0x0014243Fu);
  EXPECT_EQ(psx_mem_read8(0x1F801011), 0x24u);
}

TEST_F(BusTest, VblankAcknowledgeCount) {
  irq_raise(0, 0);
  psx_mem_write32(0x1F801070, 0xFFFFFFFF);
  EXPECT_EQ(psx_mem_vblank_ack_count(), 0u);
  EXPECT_EQ(g_irq.i_stat, 1u);
  psx_mem_write32(0x1F801070, 0);
  EXPECT_EQ(psx_mem_vblank_ack_count(), 1u);
  psx_mem_write32(0x1F801070, 0);
  EXPECT_EQ(psx_mem_vblank_ack_count(), 1u);
}

TEST_F(BusTest, ImaskHistory) {
  last_store_pc = 0x80012345;
  psx_mem_write32(0x1F801074, 0x80);
  psx_mem_write8(0x1F801074, 0x00);
  psx_mem_write32(0x1F801074, 0x800);
  uint32_t pos = 0, total = 0;
  const ImaskWriteRecord* ring = psx_imask_trace_ring(&pos, &total);
  EXPECT_EQ(total, 3u);
  EXPECT_EQ(pos, 3u);
  EXPECT_EQ(ring[0].old_mask, 0u);
  EXPECT_EQ(ring[0].new_mask, 0x80u);
  EXPECT_EQ(ring[0].b7s, 1u);
  EXPECT_EQ(ring[0].store_pc, 0x80012345u);
  EXPECT_EQ(ring[0].width_bits, 32u);
  EXPECT_EQ(ring[1].b7c, 1u);
  EXPECT_EQ(ring[1].width_bits, 8u);
  EXPECT_EQ(ring[2].new_mask, 0u);
  EXPECT_EQ(psx_imask_trace_bit7_sets(), 1u);
  EXPECT_EQ(psx_imask_trace_bit7_clears(), 1u);
}

// ---- This title's store-site rules ----

struct StoreSiteTest : BusTest {
  BiosImageInfo info{};
  void SetUp() override {
    BusTest::SetUp();
    psx_boot_set_game_started(1);
    g_bios_backend_active.info.crc32 = 0x37157331u;
  }
};

TEST_F(StoreSiteTest, ListedSitesDropWritesToAddressZero) {
  psx_mem_write32(0x80000000, 0x1234);  // last_store_pc 0: performed
  EXPECT_EQ(psx_mem_read32(0x80000000), 0x1234u);
  last_store_pc = 0x80012434;
  psx_mem_write32(0x80000000, 0xDEAD);
  EXPECT_EQ(psx_mem_read32(0x80000000), 0x1234u);
  psx_mem_write32(0x80000004, 0xBEEF);  // only address 0
  EXPECT_EQ(psx_mem_read32(0x80000004), 0xBEEFu);
  psx_boot_set_game_started(0);
  psx_mem_write32(0x80000000, 0xDEAD);
  EXPECT_EQ(psx_mem_read32(0x80000000), 0xDEADu);
}

TEST_F(StoreSiteTest, ShellSitesNeedIntactCode) {
  last_store_pc = 0x80056EB4;
  // RAM and ROM agree at 0x56EB4 (both zero): intact, dropped.
  psx_mem_write32(0x80000000, 0x99);
  EXPECT_EQ(psx_mem_read32(0x80000000), 0u);
  g_ram[0x56EB4] = 1;  // patched shell code: performed
  psx_mem_write32(0x80000000, 0x99);
  EXPECT_EQ(psx_mem_read32(0x80000000), 0x99u);
  g_ram[0x56EB4] = 0;
  g_bios_backend_active.info.crc32 = 1;  // another BIOS: performed
  psx_mem_write32(0x80000000, 0x77);
  EXPECT_EQ(psx_mem_read32(0x80000000), 0x77u);
}

TEST_F(StoreSiteTest, EvcbGuardOnlyWhenSwitchedOn) {
  auto block = [] {
    uint32_t w[] = {0xF0000011u, 0x4000u, 0x200u, 0x2000u};
    std::memcpy(g_ram + 0x1000, w, sizeof w);  // status word at 0x1004
  };
  block();
  last_store_pc = 0x00001CE4;
  psx_mem_write32(0x80001004, 0x2000);
  EXPECT_EQ(psx_mem_read32(0x80001004), 0x2000u);  // switch off: performed
  block();
  setenv("PSX_MOSS_CARD_EVCB_PROTECT", "1", 1);
  host_env_forget_all();
  psx_mem_write32(0x80001004, 0x2000);
  unsetenv("PSX_MOSS_CARD_EVCB_PROTECT");
  EXPECT_EQ(psx_mem_read32(0x80001004), 0x4000u);
  psx_mem_write32(0x80001004, 0x1000);  // another value: performed
  EXPECT_EQ(psx_mem_read32(0x80001004), 0x1000u);
}

TEST_F(StoreSiteTest, WatchOf79D44) {
  psx_mem_write32(0x80079D44, 5);
  last_store_pc = 0x80031234;
  psx_mem_write32(0x80279D44, 6);  // mirror
  uint64_t seq = 0;
  const D44WatchRecord* ring = psx_d44_watch_ring(&seq);
  EXPECT_EQ(seq, 2u);
  EXPECT_EQ(ring[1].old_value, 5u);
  EXPECT_EQ(ring[1].new_value, 6u);
  EXPECT_EQ(ring[1].store_pc, 0x80031234u);
  EXPECT_EQ(ring[1].dma_channel, -1);
}

// ---- Modes ----

TEST_F(BusTest, ReplayModeStoreLeavesMemory) {
  g_memtrace.state = 2;
  psx_mem_write32(0x80000100, 1);
  g_memtrace.state = 0;
  EXPECT_EQ(psx_mem_read32(0x80000100), 0u);
}

TEST_F(BusTest, RenderPassWritesGoThroughThePass) {
  static std::vector<uint32_t> applied;
  applied.clear();
  g_stub_pass_write = [](const PassMemory* m, uint32_t a, uint32_t, uint32_t w) -> int32_t {
    applied.push_back(a);
    applied.push_back(uint32_t(m->swallowed));
    return w == 4 ? -1 : 2;
  };
  SchedStepSnapshot snap;
  ASSERT_EQ(psx_sched_step_begin(&snap, 0, nullptr), 1);
  ASSERT_NE(psx_xmem_alloc_expansion(0x2000, 0), 0u);
  psx_mem_write32(0x1F000FFE, 0xAABBCCDD);  // crosses two expansion pages
  psx_mem_write32(0x80000000, 1);
  psx_mem_write16(0x1F801100, 1);
  psx_sched_step_end(&snap);
  EXPECT_EQ(g_mem.pass_page_count, 2u);
  EXPECT_EQ(g_expansion[0xFFE], 0xDDu);
  EXPECT_EQ(g_expansion[0x1001], 0xAAu);
  EXPECT_EQ(applied, (std::vector<uint32_t>{0x80000000u, 0, 0x1F801100u, 0}));
  EXPECT_EQ(psx_mem_pass_refusals(2), 1u);
  psx_mem_pass_restore_pages();
  EXPECT_EQ(g_expansion[0xFFE], 0u);
}

TEST_F(BusTest, StoreObserverSeesEveryWrite) {
  static uint32_t seen;
  seen = 0;
  psx_store_observer = [](uint32_t a, uint32_t) { seen = a; };
  psx_mem_write8(0x80000033, 1);
  EXPECT_EQ(seen, 0x80000033u);
}

TEST_F(BusTest, RamWriteFeedsTracking) {
  psx_mem_write32(0x80000400, 1);  // kernel area: dirty page
  EXPECT_EQ(psx_dirty_bitmap_word(0) & 1, 1u);
  uint32_t before = psx_dirty_generation();
  psx_mem_write32(0x80000404, 1);
  EXPECT_EQ(psx_dirty_generation(), before);
}

TEST_F(BusTest, GuestTty) {
  for (char c : std::string("ab\rc\nxy")) psx_tty_putc(c);
  char buf[16];
  uint64_t total = 0;
  size_t n = psx_tty_read(buf, sizeof buf, &total);
  EXPECT_EQ(total, 7u);
  EXPECT_EQ(std::string(buf, n), std::string("ab\rc\nxy"));
  EXPECT_EQ(std::string(g_bus.tty_line, g_bus.tty_line_length), "xy");
  n = psx_tty_read(buf, 2, nullptr);
  EXPECT_EQ(std::string(buf, n), "xy");
  psx_tty_reset();
  EXPECT_EQ(psx_tty_read(buf, sizeof buf, &total), 0u);
}

TEST_F(BusTest, CallbacksTableSlotOrder) {
  GuestCpuContext ctx;
  psx_cpu_context_boot_fill(&ctx, kPsxMemCallbacks);
  ctx.mem.write16(0x80000010, 0xBEEF);
  EXPECT_EQ(ctx.mem.read32(0x80000010), 0xBEEFu);
  EXPECT_EQ(ctx.mem.read8(0x80000011), 0xBEu);
}

}  // namespace
