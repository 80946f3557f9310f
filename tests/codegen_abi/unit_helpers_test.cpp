// Per-unit helpers: the inline copies against the runtime twins on random
// sequences (lockstep, one operation at a time, under every accounting mode),
// and the contract cases: body-exit flush, the batch carry, the RAM fast
// path's boundary, the partial loads and stores, dropping a pending load.
#include "codegen_abi/unit_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "core/cycle_scale.h"
#include "core/irq_delivery.h"
#include "core/memory_bus.h"
#include "devices/irq_controller.h"
#include "devices/root_counters.h"
#include "cdrom/cdrom_controller.h"
#include "cdrom/cdrom_speed.h"
#include "tests/codegen_abi/runtime_twins.h"
#include "tests/support/machine.h"

namespace {

const UnitHelperSet kInlineHelpers = {
    psx_unit_flush_cycles,       psx_unit_commit_cycles,     psx_unit_charge_cycles,
    psx_unit_commit_scaled_cycles, psx_unit_charge_one_cycle, psx_unit_interlock_step,
    psx_unit_interlock_charge,   psx_unit_read_word,         psx_unit_load_half,
    psx_unit_load_timing,        psx_unit_load_partial_left, psx_unit_load_partial_right,
    psx_unit_store_partial,      psx_unit_store_partial_left,
};

// The CD-ROM drive reading without a disc at the instant budget's floor (a
// sector every 500 cycles; its interrupt masked in the controller, so a
// slow guest makes it hold and count the held cycles): the device whose
// events the catch-up walks.  Its clock is the part of its state a charge
// can move.
void cd_start_instant_read() {
  psx_cdrom_set_speed_divisor_now(0);
  psx_cdrom_set_instant_rate(4096);
  g_cdrom.irq_enable = 0;
  g_cdrom.reading = 1;
  g_cdrom.read_delay = 500;
}
struct CdClock {
  int32_t read_delay, hold_cycles, read_msf[3];
  uint8_t irq_flag, int1_held;
  uint32_t read_slot, write_slot;
  uint64_t irq_raise_at, read_hold_cycles, int1_lost, dataready;
  bool operator==(const CdClock&) const = default;
};
CdClock cd_clock() {
  const CdDriveState& s = g_cdrom;
  return {s.read_delay, s.hold_cycles, {s.read_msf[0], s.read_msf[1], s.read_msf[2]}, s.irq_flag, s.int1_held,
          s.read_slot, s.write_slot, s.irq_raise_at, s.read_hold_cycles, s.int1_lost, s.dataready_count};
}
void cd_set_clock(const CdClock& c) {
  CdDriveState& s = g_cdrom;
  s.read_delay = c.read_delay;
  s.hold_cycles = c.hold_cycles;
  for (int i = 0; i < 3; i++) s.read_msf[i] = c.read_msf[i];
  s.irq_flag = c.irq_flag;
  s.int1_held = c.int1_held;
  s.read_slot = c.read_slot;
  s.write_slot = c.write_slot;
  s.irq_raise_at = c.irq_raise_at;
  s.read_hold_cycles = c.read_hold_cycles;
  s.int1_lost = c.int1_lost;
  s.dataready_count = c.dataready;
}

constexpr uint32_t kRamWindow = 0x1000;  // the RAM bytes the sequences touch

struct Machine {
  SchedulerState sched;
  GuestCpuContext ctx;
  IrqDeliveryState delivery;
  IrqState irq;              // the VBlank tick raises line 0 during long charges
  VblankTickState vblank;
  CdClock cd;
  uint8_t ram[kRamWindow];
  uint32_t result;
};

void capture(Machine& m, const GuestCpuContext& ctx, uint32_t result) {
  m.sched = g_sched;
  m.ctx = ctx;
  m.delivery = g_irq_delivery;
  m.irq = g_irq;
  m.vblank = g_vblank_tick;
  m.cd = cd_clock();
  std::memcpy(m.ram, g_ram, kRamWindow);
  m.result = result;
}

void restore(const Machine& m, GuestCpuContext& ctx) {
  g_sched = m.sched;
  ctx = m.ctx;
  g_irq_delivery = m.delivery;
  g_irq = m.irq;
  g_vblank_tick = m.vblank;
  cd_set_clock(m.cd);
  std::memcpy(g_ram, m.ram, kRamWindow);
}

std::string diff(const Machine& a, const Machine& b) {
  std::string out;
  auto cmp = [&](const char* name, uint64_t x, uint64_t y) {
    if (x != y) out += std::string(name) + " " + std::to_string(x) + " vs " + std::to_string(y) + "; ";
  };
  cmp("counter", a.sched.counter, b.sched.counter);
  cmp("deadline", a.sched.deadline, b.sched.deadline);
  cmp("batch", a.sched.batch_count, b.sched.batch_count);
  cmp("limit", a.sched.batch_limit, b.sched.batch_limit);
  cmp("last_processed", a.sched.last_processed, b.sched.last_processed);
  cmp("fraction", a.sched.ratio_fraction, b.sched.ratio_fraction);
  cmp("running", a.sched.running, b.sched.running);
  if (!(a.cd == b.cd)) out += "cd-rom; ";
  cmp("phase", a.delivery.vblank_phase, b.delivery.vblank_phase);
  cmp("i_stat", a.irq.i_stat, b.irq.i_stat);
  cmp("vblanks", a.vblank.raised, b.vblank.raised);
  cmp("result", a.result, b.result);
  if (std::memcmp(&a.ctx, &b.ctx, sizeof a.ctx) != 0) out += "context; ";
  if (std::memcmp(a.ram, b.ram, kRamWindow) != 0) out += "ram; ";
  return out;
}

// One random operation through a helper set.
struct Op {
  int kind;
  uint32_t n, address, dest, mask, value;
};

uint32_t apply(const UnitHelperSet& h, GuestCpuContext* ctx, const Op& op) {
  switch (op.kind) {
    case 0: h.charge(op.n); return 0;
    case 1: h.flush(); return 0;
    case 2: h.commit(op.n); return 0;
    case 3: h.commit_scaled(op.n); return 0;
    case 4: h.charge_one(); return 0;
    case 5: h.interlock_step(ctx, op.mask); return 0;
    case 6: h.interlock_charge(ctx, op.mask); return 0;
    case 7: return h.read_word(ctx, op.address & ~3u, op.dest, op.mask);
    case 8: return h.load_half(ctx, op.address & ~1u, op.dest, op.mask);
    case 9: h.load_timing(ctx, op.address); return 0;
    case 10: return h.load_left(ctx, op.address, op.value, op.dest, op.mask);
    case 11: return h.load_right(ctx, op.address, op.value, op.dest, op.mask);
    case 12: h.store_right(ctx, op.address, op.value); return 0;
    case 13: h.store_left(ctx, op.address, op.value); return 0;
    case 14: g_sched.codegen_depth++; return 0;  // body entry
    default:                                     // body exit
      if (g_sched.codegen_depth > 0 && --g_sched.codegen_depth == 0) h.flush();
      return 0;
  }
}

Op random_op(std::mt19937& rng) {
  Op op{};
  op.kind = int(rng() % 16);
  if (op.kind == 0 && rng() % 4 == 0) op.kind = 5;  // interlock steps are the common case
  uint32_t r = rng();
  // Mostly instruction-sized charges, sometimes long ones (the catch-up then
  // walks every device event; the 32-bit carry has its own test below).
  op.n = r % 8 == 0 ? rng() % 0x20000 : r % 70;
  uint32_t where = rng() % 16;
  op.address = where < 12 ? 0x80000000u + (rng() % kRamWindow)
               : where < 14 ? 0x1F800000u + rng() % 0x400
               : where < 15 ? 0x1F801070u
                            : 0x00800000u;
  op.dest = rng() % 33;
  op.mask = rng() & (rng() & rng());
  op.value = rng();
  return op;
}

struct UnitHelperTest : ::testing::Test {
  GuestCpuContext ctx;
  void SetUp() override {
    test_reset_machine();
    psx_cpu_context_boot_fill(&ctx, kPsxMemCallbacks);
    cd_start_instant_read();
  }
};

TEST_F(UnitHelperTest, InlineCopiesMatchRuntimeTwinsOnRandomSequences) {
  std::mt19937 rng(12345);
  for (int seq = 0; seq < 120; seq++) {
    SetUp();
    // Mode of this sequence.
    uint32_t mode = rng() % 8;
    psx_sched_set_cycle_scale(mode == 1 ? 3 : mode == 2 ? 4 : 1);
    g_load_delay_cached = mode == 3 ? 0 : 1;
    if (mode == 4) {
      psx_sched_set_replay_mode(1);
      g_sched.replay_clock_engaged = uint8_t(rng() & 1);
    }
    if (mode == 5) {
      g_sched.conservative = 1;
      sched_update_charge_slow();
    }
    if (mode == 6) g_memtrace.state = 1;  // loads take the slow paths
    for (uint32_t i = 0; i < kRamWindow; i++) g_ram[i] = uint8_t(rng());
    for (int step = 0; step < 400; step++) {
      Op op = random_op(rng);
      Machine before, by_inline, by_runtime;
      capture(before, ctx, 0);
      uint32_t r1 = apply(kInlineHelpers, &ctx, op);
      capture(by_inline, ctx, r1);
      restore(before, ctx);
      uint32_t r2 = apply(kRuntimeHelpers, &ctx, op);
      capture(by_runtime, ctx, r2);
      std::string d = diff(by_inline, by_runtime);
      ASSERT_EQ(d, "") << "sequence " << seq << " mode " << mode << " step " << step << " op " << op.kind
                       << " n " << op.n << " address " << std::hex << op.address;
    }
  }
}

TEST_F(UnitHelperTest, BodyExitFlushesOnlyAtDepthZero) {
  psx_sched_commit(1);
  g_sched.codegen_depth = 2;
  psx_unit_charge_cycles(10);
  if (--g_sched.codegen_depth == 0) psx_unit_flush_cycles();  // nested body returns
  EXPECT_EQ(g_sched.batch_count, 10u);
  if (--g_sched.codegen_depth == 0) psx_unit_flush_cycles();
  EXPECT_EQ(g_sched.batch_count, 0u);
  EXPECT_EQ(g_sched.counter, 11u);
}

TEST_F(UnitHelperTest, ChargeNearBatchLimitCommitsOldBatchFirst) {
  for (const UnitHelperSet* h : {&kInlineHelpers, &kRuntimeHelpers}) {
    SetUp();
    psx_sched_commit(1);
    g_sched.deadline = ~0ull;
    g_sched.codegen_depth = 1;
    g_sched.batch_count = 0xFFFFFFFEu;
    h->charge(5);
    EXPECT_EQ(g_sched.counter, 1ull + 0xFFFFFFFEu + 5);
    EXPECT_EQ(g_sched.batch_count, 0u);
    g_sched.batch_count = 0xFFFFFFFFu;
    h->interlock_charge(&ctx, 0);
    EXPECT_EQ(g_sched.counter, 2ull * 0xFFFFFFFFu + 6);  // old batch, then the cycle itself
    EXPECT_EQ(g_sched.batch_count, 0u);
  }
}

TEST_F(UnitHelperTest, ReadWordFastPathBoundary) {
  std::memcpy(g_ram + 0x7FFFFC, "\x11\x22\x33\x44", 4);
  psx_mem_expand_ram_on(1);
  psx_mem_apply_ram_size();
  ASSERT_EQ(g_mem.ram_mask, 0x7FFFFFu);
  EXPECT_EQ(psx_unit_read_word(&ctx, 0x807FFFFC, 8, 0), 0x44332211u);
  // 0x800000 is past main RAM: the slow load through the bus (extra window,
  // empty: 0).
  uint64_t before = psx_sched_now();
  EXPECT_EQ(psx_unit_read_word(&ctx, 0x80800000, 8, 0), 0u);
  EXPECT_EQ(psx_sched_now() - before, 1u + 2u + 0u);  // step + base, no RAM cost, a load was pending
}

TEST_F(UnitHelperTest, FastPathCostsFiveOrSeven) {
  g_sched.deadline = ~0ull;
  uint64_t t0 = psx_sched_now();
  psx_unit_read_word(&ctx, 0x80000100, 8, 0);
  EXPECT_EQ(psx_sched_now() - t0, 1u + 7u);
  uint64_t t1 = psx_sched_now();
  psx_unit_load_half(&ctx, 0x80000102, 9, 0);
  EXPECT_EQ(psx_sched_now() - t1, 1u + 5u);
  // Same destination as the pending load: its countdown goes to slot 0.
  psx_unit_read_word(&ctx, 0x80000104, 9, 0);
  EXPECT_EQ(ctx.last_load_reg, 0u);
  EXPECT_EQ(ctx.load_countdown[9], 0u);
}

TEST_F(UnitHelperTest, PartialLoadsAndStores) {
  std::memcpy(g_ram + 0x100, "\x11\x22\x33\x44", 4);  // word 0x44332211
  struct {
    uint32_t k, lwl, lwr, swl, swr;
  } cases[] = {
      {0, 0x11BBCCDDu, 0x44332211u, 0x443322AAu, 0xAABBCCDDu},
      {1, 0x2211CCDDu, 0xAA443322u, 0x4433AABBu, 0xBBCCDD11u},
      {2, 0x332211DDu, 0xAABB4433u, 0x44AABBCCu, 0xCCDD2211u},
      {3, 0x44332211u, 0xAABBCC44u, 0xAABBCCDDu, 0xDD332211u},
  };
  for (const auto& c : cases) {
    std::memcpy(g_ram + 0x100, "\x11\x22\x33\x44", 4);
    EXPECT_EQ(psx_unit_load_partial_left(&ctx, 0x80000100 + c.k, 0xAABBCCDD, 8, 0), c.lwl) << c.k;
    EXPECT_EQ(psx_unit_load_partial_right(&ctx, 0x80000100 + c.k, 0xAABBCCDD, 8, 0), c.lwr) << c.k;
    psx_unit_store_partial_left(&ctx, 0x80000100 + c.k, 0xAABBCCDD);
    EXPECT_EQ(psx_mem_read32(0x80000100), c.swl) << c.k;
    std::memcpy(g_ram + 0x100, "\x11\x22\x33\x44", 4);
    psx_unit_store_partial(&ctx, 0x80000100 + c.k, 0xAABBCCDD);
    EXPECT_EQ(psx_mem_read32(0x80000100), c.swr) << c.k;
  }
}

TEST_F(UnitHelperTest, InterlockStepCountdownsAndStall) {
  g_sched.deadline = ~0ull;
  psx_unit_read_word(&ctx, 0x80000100, 8, 0);  // pending r8, delay 5
  psx_unit_interlock_step(&ctx, 0);             // r8's countdown starts
  EXPECT_EQ(ctx.load_countdown[8], 5u);
  EXPECT_EQ(ctx.stalled_reg, 8u);
  uint64_t t = psx_sched_now();
  psx_unit_interlock_step(&ctx, 0);  // hidden in the load delay
  EXPECT_EQ(psx_sched_now(), t);
  EXPECT_EQ(ctx.load_countdown[8], 4u);
  psx_unit_interlock_step(&ctx, 1u << 8 | 1u);  // reads r8: countdown cleared
  EXPECT_EQ(ctx.load_countdown[8], 0u);
  psx_unit_interlock_step(&ctx, 0);
  EXPECT_EQ(psx_sched_now(), t + 1);
}

}  // namespace
