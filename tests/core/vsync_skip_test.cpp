// VSync wait skip.  Case groups: the native mode -1 path against the
// interpreter running the same routine (registers, stack words and their
// store pcs, cycles, interlock bytes, the polls' deliveries); the refusals;
// the horizon decision and the skip distance; site lists, switches and
// statistics; the hook inside the game dispatch.
#include "core/vsync_skip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codegen_abi/game_tables.h"
#include "core/guest_context.h"
#include "core/icache.h"
#include "core/interpreter.h"
#include "core/irq_delivery.h"
#include "core/memory_bus.h"
#include "core/memory_map.h"
#include "core/poll_point.h"
#include "core/scheduler.h"
#include "devices/irq_controller.h"
#include "overlay/bios_backend.h"
#include "platform/host_env.h"
#include "tests/support/cdrom_bus.h"
#include "tests/support/guest_irq.h"
#include "tests/support/machine.h"
#include "tests/support/mips_words.h"
#include "tests/support/synthetic_game_tables.h"

namespace {

using namespace mips;

constexpr uint32_t kRoutine = 0x80050000u;
constexpr uint32_t kGpustatPtr = 0x80091000u;
constexpr uint32_t kTimerPtr = 0x80091004u;
constexpr uint32_t kTimerCache = 0x80091008u;
constexpr uint32_t kCounter = 0x8009100Cu;
constexpr uint32_t kCaller = 0x80060010u;  // the caller's return address
constexpr uint32_t kSp = 0x801FFF00u;
constexpr uint32_t kV0 = 2, kV1 = 3, kA0 = 4, kS0 = 16, kS1 = 17, kRa = 31;

// The routine as the title has it (mode -1 path; the mode >= 0 path is a
// BREAK that must never run).
void install_routine(uint32_t a) {
  put(a, {lui(kV0, 0x8009), lw(kV0, lo(kGpustatPtr), kV0), lui(kV1, 0x8009), lw(kV1, lo(kTimerPtr), kV1),
          addiu(29, 29, -32), sw(kRa, 24, 29), sw(kS1, 20, 29), sw(kS0, 16, 29),
          lw(kS0, 0, kV0), lw(kV0, 0, kV1), lui(kV1, hi(kTimerCache)), lw(kV1, lo(kTimerCache), kV1),
          nop(), subu(kV0, kV0, kV1), bgez(kA0, 4), andi(kS1, kV0, 0xFFFF),
          lui(kV0, hi(kCounter)), j(a + 304), lw(kV0, lo(kCounter), kV0)});
  put(a + 76, {0x0000000Du});  // BREAK
  put(a + 304, {lw(kRa, 24, 29), lw(kS1, 20, 29), lw(kS0, 16, 29), jr(kRa), addiu(29, 29, 32)});
}

// Guest stores seen through the context's write32, with their store pcs.
struct Store {
  uint32_t address, value, pc;
  bool operator==(const Store&) const = default;
};
std::vector<Store> g_stores;
void recording_write32(uint32_t address, uint32_t value) {
  g_stores.push_back({address, value, last_store_pc});
  psx_mem_write32(address, value);
}

// The guest interrupt handler: records its EPC, acknowledges, returns.
std::vector<uint32_t> g_handler_epcs;
void handler(GuestCpuContext* ctx, uint32_t) {
  g_handler_epcs.push_back(ctx->cop0[kCop0Epc]);
  test_irq_ack_and_rfe(ctx);
}
void no_call(GuestCpuContext*, uint32_t, uint32_t) {}
const BiosImageInfo kInfo{0x500, 0x4BA0, 0x1E4D4, 0, 0, 0x80000, 0, 0, "", "TEST", 0};
const BiosBackend kBackend{&kInfo, handler, no_call, nullptr, 0, nullptr, 0};

// The CD-ROM's next event while it loads (a read due then), or while it
// does not (a second response due then); its interrupt line is enabled.
void cd_next_event(int loading, uint32_t cycles) {
  g_irq.i_mask |= 1u << 2;
  if (loading) cd_loading_event_in(cycles);
  else cd_idle_event_in(cycles);
}

struct VsyncTest : ::testing::Test {
  GuestCpuContext ctx{};
  void SetUp() override {
    test_reset_machine();
    g_stores.clear();
    g_handler_epcs.clear();
    psx_cpu_context_boot_fill(&ctx, kPsxMemCallbacks);
    ctx.mem.write32 = recording_write32;
    psx_irq_set_cause_word(&ctx.cop0[kCop0Cause]);
    ASSERT_EQ(psx_bios_backend_activate(&kBackend), 1);
    put(0x80000080u, {0x3C1A8001u, 0x275A2340u});  // the handler's vector words
    ctx.cop0[kCop0Sr] = 0;
    install_routine(kRoutine);
    put(kGpustatPtr, {kVsyncGpustatPort, kVsyncTimer1Port, 0x1234u, 777u});
    ctx.gpr[kV0] = 0xAAAA0002u;
    ctx.gpr[kV1] = 0xAAAA0003u;
    ctx.gpr[kA0] = 0xFFFFFFFFu;
    ctx.gpr[kS0] = 0x50505050u;
    ctx.gpr[kS1] = 0x17171717u;
    ctx.gpr[29] = kSp;
    ctx.gpr[kRa] = kCaller;
    put(kSp - 16, {0xEEEEEEEEu, 0xEEEEEEEEu, 0xEEEEEEEEu, 0xEEEEEEEEu});
    psx_vsync_query_configure(kRoutine, kCounter, kGpustatPtr, kTimerPtr, kTimerCache);
  }
  void TearDown() override {
    psx_irq_set_cause_word(nullptr);
    host_env_unset("PSX_LOAD_DELAY");
    host_env_forget_all();
  }
  uint32_t word(uint32_t address) {
    uint32_t v = 0;
    std::memcpy(&v, psx_mem_ram_base() + (address & g_mem.ram_mask), 4);
    return v;
  }
  int call() { return psx_vsync_query_hook(&ctx, kRoutine); }
  // Guest time a handled call takes without any skip.
  uint64_t plain_cost() {
    SetUp();
    uint64_t t0 = psx_sched_now();
    EXPECT_EQ(call(), 1);
    return psx_sched_now() - t0;
  }
};

// Steps the routine in the interpreter with the polls translated code
// makes at block ends; returns the pc it returned to.
uint32_t interpret_routine(GuestCpuContext* ctx, uint32_t a) {
  uint32_t pc = a;
  for (int steps = 0; steps < 100 && pc != kCaller; steps++) {
    uint32_t next = 0;
    int r = mips_interpret(ctx, pc, psx_interp_word_at(pc), &next);
    EXPECT_EQ(g_interp.abort, 0) << std::hex << pc;
    if (r == 0) {
      pc = next;
      continue;
    }
    pc = ctx->pc;
    psx_sched_flush_pending();
    psx_irq_branch_poll(ctx, pc);
  }
  return pc;
}

struct RunResult {
  GuestCpuContext ctx;
  uint64_t now;
  std::vector<Store> stores;
  std::vector<uint32_t> epcs;
  uint32_t pc;
};

TEST_F(VsyncTest, NativePathEqualsTheInterpretedRoutine) {
  struct Case {
    const char* what;
    bool icache;
    bool load_delay;
    void (*setup)(GuestCpuContext* ctx);
  } cases[] = {
      {"icache on", true, true, [](GuestCpuContext*) {}},
      {"icache off", false, true, [](GuestCpuContext*) {}},
      {"load delay off", true, false, [](GuestCpuContext*) {}},
      {"a stall left by the caller's load", false, true,
       [](GuestCpuContext* c) {
         c->load_countdown[kRa] = 4;
         c->stalled_reg = kRa;
         c->last_load_reg = kRa;
       }},
      {"VBlank pending at the first poll", false, true,
       [](GuestCpuContext* c) {
         c->cop0[kCop0Sr] = 0x401;
         g_irq.i_mask = 1;
         irq_raise(0, 0);
       }},
  };
  for (const Case& c : cases) {
    RunResult runs[2];
    for (int interp = 0; interp < 2; interp++) {
      SetUp();
      if (c.load_delay) host_env_unset("PSX_LOAD_DELAY");
      else host_env_set("PSX_LOAD_DELAY", "0");
      host_env_forget_all();
      g_icache.enabled = c.icache ? 1 : 0;
      c.setup(&ctx);
      uint32_t pc;
      if (interp) {
        pc = interpret_routine(&ctx, kRoutine);
      } else {
        EXPECT_EQ(call(), 1) << c.what;
        pc = ctx.pc;
      }
      psx_sched_flush_pending();
      runs[interp] = {ctx, psx_sched_now(), g_stores, g_handler_epcs, pc};
    }
    const RunResult& n = runs[0];
    const RunResult& i = runs[1];
    EXPECT_EQ(n.pc, kCaller) << c.what;
    EXPECT_EQ(i.pc, kCaller) << c.what;
    for (uint32_t r = 0; r < 32; r++) EXPECT_EQ(n.ctx.gpr[r], i.ctx.gpr[r]) << c.what << " r" << r;
    EXPECT_EQ(n.now, i.now) << c.what << ": cycles";
    EXPECT_EQ(std::memcmp(n.ctx.load_countdown, i.ctx.load_countdown, sizeof n.ctx.load_countdown), 0) << c.what;
    EXPECT_EQ(n.ctx.stalled_reg, i.ctx.stalled_reg) << c.what;
    EXPECT_EQ(n.ctx.last_load_reg, i.ctx.last_load_reg) << c.what;
    EXPECT_EQ(n.ctx.pending_load_reg, i.ctx.pending_load_reg) << c.what;
    EXPECT_EQ(n.ctx.pending_load_delay, i.ctx.pending_load_delay) << c.what;
    EXPECT_EQ(n.stores, i.stores) << c.what;
    EXPECT_EQ(n.epcs, i.epcs) << c.what;
  }
  // What the interrupt case delivered: at the first block end.
  EXPECT_EQ(g_handler_epcs, std::vector<uint32_t>{kRoutine + 64});
}

TEST_F(VsyncTest, VisibleStateAfterAHandledCall) {
  ASSERT_EQ(call(), 1);
  EXPECT_EQ(ctx.gpr[kV0], 777u) << "the vertical-blank counter";
  EXPECT_EQ(ctx.gpr[kV1], 0x1234u) << "the timer cache word";
  EXPECT_EQ(ctx.gpr[kS0], 0x50505050u);
  EXPECT_EQ(ctx.gpr[kS1], 0x17171717u);
  EXPECT_EQ(ctx.gpr[29], kSp);
  EXPECT_EQ(ctx.gpr[kRa], kCaller);
  EXPECT_EQ(ctx.pc, kCaller);
  EXPECT_EQ(word(kSp - 8), kCaller);
  EXPECT_EQ(word(kSp - 12), 0x17171717u);
  EXPECT_EQ(word(kSp - 16), 0x50505050u);
  EXPECT_EQ(word(kSp - 4), 0xEEEEEEEEu) << "nothing else written";
  std::vector<Store> expected{{kSp - 8, kCaller, kRoutine + 20},
                              {kSp - 12, 0x17171717u, kRoutine + 24},
                              {kSp - 16, 0x50505050u, kRoutine + 28}};
  EXPECT_EQ(g_stores, expected);
  EXPECT_EQ(g_sched.codegen_depth, 0);
  EXPECT_EQ(g_sched.batch_count, 0u);
  EXPECT_EQ(g_vsync_skip.stats.calls, 1u);
  EXPECT_EQ(g_vsync_skip.stats.handled, 1u);
}

TEST_F(VsyncTest, RefusalsAreCountedFallbacksThatChangeNothing) {
  struct Case {
    const char* what;
    void (*setup)(GuestCpuContext* ctx);
    uint64_t VsyncStats::*counter;
  } cases[] = {
      {"mode 0", [](GuestCpuContext* c) { c->gpr[kA0] = 0; }, &VsyncStats::fallback_mode},
      {"mode 1", [](GuestCpuContext* c) { c->gpr[kA0] = 1; }, &VsyncStats::fallback_mode},
      {"disabled", [](GuestCpuContext*) { psx_vsync_set_enabled(0); }, &VsyncStats::fallback_mode},
      {"inside a precise slice", [](GuestCpuContext*) { g_interp.precise_slice = 1; },
       &VsyncStats::fallback_diagnostic},
      {"GPUSTAT pointer", [](GuestCpuContext*) { put(kGpustatPtr, {0x1F801810u}); }, &VsyncStats::fallback_layout},
      {"timer pointer", [](GuestCpuContext*) { put(kTimerPtr, {0x1F801100u}); }, &VsyncStats::fallback_layout},
  };
  for (const Case& c : cases) {
    SetUp();
    c.setup(&ctx);
    psx_vsync_set_horizon_any(1);
    cd_next_event(1, 5000);
    const GuestCpuContext before = ctx;
    uint64_t t0 = psx_sched_now();
    EXPECT_EQ(call(), 0) << c.what;
    EXPECT_EQ(g_vsync_skip.stats.*(c.counter), 1u) << c.what;
    EXPECT_EQ(g_vsync_skip.stats.calls, 1u) << c.what;
    EXPECT_EQ(g_vsync_skip.stats.handled, 0u) << c.what;
    EXPECT_EQ(std::memcmp(&before, &ctx, sizeof ctx), 0) << c.what;
    EXPECT_EQ(psx_sched_now(), t0) << c.what;
    EXPECT_TRUE(g_stores.empty()) << c.what;
  }
}

TEST_F(VsyncTest, HookArmsOnlyForTheConfiguredRoutine) {
  EXPECT_EQ(psx_vsync_query_hook(&ctx, kRoutine + 4), 0);
  psx_vsync_query_configure(0, kCounter, kGpustatPtr, kTimerPtr, kTimerCache);
  EXPECT_EQ(psx_vsync_query_hook(&ctx, 0), 0);
  EXPECT_EQ(g_vsync_skip.stats.calls, 0u);
  EXPECT_EQ(psx_vsync_query_skip(&ctx, kRoutine, kCounter, kGpustatPtr, kTimerPtr, kTimerCache), 1);
  EXPECT_EQ(ctx.gpr[kV0], 777u);
}

// Which calls skip, and into which statistics.
TEST_F(VsyncTest, HorizonDecision) {
  enum Site { kNone, kMain, kExtra };
  struct Case {
    Site site;
    int loading, horizon, extra, any;
    Site counted;  // kNone: nothing skipped
  } cases[] = {
      {kMain, 1, 1, 1, 0, kMain},   {kMain, 0, 1, 1, 0, kNone},   {kMain, 1, 0, 1, 1, kNone},
      {kExtra, 1, 1, 1, 0, kExtra}, {kExtra, 1, 1, 0, 0, kNone},  {kExtra, 1, 1, 0, 1, kExtra},
      {kNone, 1, 1, 1, 0, kNone},   {kNone, 1, 1, 1, 1, kMain},   {kNone, 0, 1, 1, 1, kNone},
  };
  const uint64_t base = plain_cost();
  for (const Case& c : cases) {
    SetUp();
    psx_vsync_add_horizon_site(0x80070000u);
    psx_vsync_add_extra_horizon_site(0x80070100u);
    if (c.site == kMain) ctx.gpr[kRa] = 0x80070000u;
    if (c.site == kExtra) ctx.gpr[kRa] = 0xA0070100u;  // sites compare physically
    EXPECT_EQ(psx_vsync_set_horizon(c.horizon), uint32_t(c.horizon));
    EXPECT_EQ(psx_vsync_set_extra_horizon(c.extra), uint32_t(c.extra));
    EXPECT_EQ(psx_vsync_set_horizon_any(c.any), uint32_t(c.any));
    cd_next_event(c.loading, 5000);
    uint64_t t0 = psx_sched_now();
    ASSERT_EQ(call(), 1);
    std::string what = "site " + std::to_string(c.site) + " loading " + std::to_string(c.loading) + " horizon " +
                       std::to_string(c.horizon) + " extra " + std::to_string(c.extra) + " any " +
                       std::to_string(c.any);
    const VsyncStats& s = g_vsync_skip.stats;
    EXPECT_EQ(s.horizon_hits, c.counted == kMain ? 1u : 0u) << what;
    EXPECT_EQ(s.horizon_cycles, c.counted == kMain ? 5000u : 0u) << what;
    EXPECT_EQ(s.extra_horizon_hits, c.counted == kExtra ? 1u : 0u) << what;
    EXPECT_EQ(s.extra_horizon_cycles, c.counted == kExtra ? 5000u : 0u) << what;
    EXPECT_EQ(psx_sched_now() - t0, base + (c.counted != kNone ? 5000u : 0u)) << what;
    EXPECT_EQ(ctx.gpr[kV0], 777u) << what << ": answered natively either way";
  }
}

// How far a skip moves guest time.
TEST_F(VsyncTest, SkipDistance) {
  struct Case {
    const char* what;
    uint32_t vblank_in;  // 0 = VBlank not enabled
    uint32_t cd_next;
    uint32_t skipped;
  } cases[] = {
      {"next interrupt 64 away, CD-ROM 100,000: the CD-ROM's", 64, 100000, 100000},
      {"next interrupt 65 away", 65, 100000, 65},
      {"next interrupt 5000 away", 5000, 0xFFFFFFFFu, 5000},
      {"at the cap", 0, 1200000, 1200000},
      {"1,300,000 away: nothing", 0, 1300000, 0},
      {"no event at all", 0, 0xFFFFFFFFu, 0},
      {"64 away, CD-ROM nearer than 65", 64, 64, 0},
      {"64 away, no CD-ROM event", 64, 0xFFFFFFFFu, 0},
  };
  const uint64_t base = plain_cost();
  for (const Case& c : cases) {
    SetUp();
    psx_vsync_set_horizon_any(1);
    if (c.vblank_in != 0) {
      g_irq.i_mask = 1;
      psx_vblank_set_phase(g_irq_delivery.vblank_period - c.vblank_in);
    }
    cd_next_event(1, c.cd_next);
    uint64_t t0 = psx_sched_now();
    ASSERT_EQ(call(), 1) << c.what;
    EXPECT_EQ(g_vsync_skip.stats.horizon_cycles, c.skipped) << c.what;
    EXPECT_EQ(g_vsync_skip.stats.horizon_hits, c.skipped != 0 ? 1u : 0u) << c.what;
    EXPECT_EQ(psx_sched_now() - t0, base + c.skipped) << c.what;
  }
}

TEST_F(VsyncTest, SiteListsHoldFortyEightDistinctAddresses) {
  psx_vsync_add_horizon_site(0);
  for (uint32_t i = 0; i < 49; i++) psx_vsync_add_horizon_site(0x80070000u + 4 * i);
  psx_vsync_add_horizon_site(0x80070000u);
  psx_vsync_add_horizon_site(0xA0070004u);  // the same physical address
  EXPECT_EQ(g_vsync_skip.horizon.count, kVsyncSiteMax);
  EXPECT_EQ(g_vsync_skip.horizon.sites[47], 0x80070000u + 4 * 47);
  psx_vsync_add_extra_horizon_site(0x80070000u + 4 * 48);
  EXPECT_EQ(g_vsync_skip.extra.count, 1u) << "the lists are separate";
  // The 49th site is not a site.
  cd_next_event(1, 5000);
  ctx.gpr[kRa] = 0x80070000u + 4 * 48;
  psx_vsync_set_extra_horizon(0);
  ASSERT_EQ(call(), 1);
  EXPECT_EQ(g_vsync_skip.stats.horizon_hits, 0u);
}

TEST_F(VsyncTest, StatsJsonAndHorizonSums) {
  psx_vsync_add_horizon_site(0x80070000u);
  psx_vsync_add_extra_horizon_site(0x80070100u);
  psx_vsync_add_extra_horizon_site(0x80070104u);
  VsyncStats& s = g_vsync_skip.stats;
  s = {10, 9, 1, 2, 3, 4, 400, 5, 500};
  psx_vsync_set_extra_horizon(0);
  char buffer[512];
  int n = psx_vsync_stats_json(buffer, sizeof buffer);
  const std::string expected =
      "\"enabled\":1,\"horizon_enabled\":1,\"extra_horizon_enabled\":0,\"horizon_any\":0,\"calls\":10,"
      "\"handled\":9,\"fallback_mode\":1,\"fallback_diagnostic\":2,\"fallback_layout\":3,\"horizon_sites\":1,"
      "\"horizon_hits\":4,\"horizon_cycles\":400,\"extra_horizon_sites\":2,\"extra_horizon_hits\":5,"
      "\"extra_horizon_cycles\":500";
  EXPECT_EQ(std::string(buffer), expected);
  EXPECT_EQ(n, int(expected.size()));
  EXPECT_EQ(psx_vsync_stats_json(buffer, 8), 7) << "a short buffer reports what it holds";
  EXPECT_EQ(std::string(buffer), "\"enable");
  uint64_t hits = 0, cycles = 0;
  psx_vsync_horizon_stats(&hits, &cycles);
  EXPECT_EQ(hits, 9u);
  EXPECT_EQ(cycles, 900u);
  psx_vsync_horizon_stats(nullptr, nullptr);
}

// The game dispatch asks the hook first: a handled call skips the
// translation, a refused one runs it.
TEST_F(VsyncTest, GameDispatchRunsTheTranslationOnlyAfterAFallback) {
  static SyntheticGameTables t;
  t = SyntheticGameTables{};
  synthetic_install_example(t);
  const uint32_t entry = 0x800F78B8u;
  psx_vsync_query_configure(entry, kCounter, kGpustatPtr, kTimerPtr, kTimerCache);
  g_synthetic_calls.clear();
  ASSERT_EQ(psx_game_dispatch(&ctx, entry), 1);
  EXPECT_TRUE(g_synthetic_calls.empty());
  EXPECT_EQ(ctx.gpr[kV0], 777u);
  EXPECT_EQ(ctx.pc, kCaller);
  ctx.gpr[kA0] = 0;
  ASSERT_EQ(psx_game_dispatch(&ctx, entry), 1);
  EXPECT_EQ(g_synthetic_calls.size(), 1u);
  EXPECT_EQ(g_vsync_skip.stats.fallback_mode, 1u);
}

}  // namespace
