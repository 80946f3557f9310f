// Every translated game unit against the interpreter, at every entry row the
// build lists for it: the unit's image in RAM, the guard armed from it, the
// tables installed, and each entry run translated and interpreted in
// lockstep from seeded snapshots.  No unit needs hand-written lockstep code.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/interpreter.h"
#include "core/memory_bus.h"
#include "core/memory_map.h"
#include "core/scheduler.h"
#include "tests/game/unit_fixture.h"
#include "tests/support/machine.h"

#ifndef VT_GAME_LOCKSTEP_LIST
#error "VT_GAME_LOCKSTEP_LIST names the build's list of game entry rows"
#endif

namespace {

struct LockstepEntry {
  const char* unit;
  uint32_t pc;          // the entry
  uint32_t function;    // start of the function it belongs to
  uint32_t body_start;  // the host body's code range
  uint32_t body_end;
};

const LockstepEntry kEntries[] = {
#include VT_GAME_LOCKSTEP_LIST
};

std::vector<std::string> unit_names() {
  std::vector<std::string> out;
  for (const LockstepEntry& e : kEntries)
    if (out.empty() || out.back() != e.unit) out.push_back(e.unit);
  return out;
}

// Registers of one seed: word-aligned values small enough that a loop
// counter ends soon and a base register points into low RAM; sp and ra as
// a caller leaves them.
GuestCpuContext seeded(const GuestCpuContext& base, uint32_t seed) {
  GuestCpuContext ctx = base;
  std::mt19937 rng(seed);
  for (int r = 1; r < 32; r++) ctx.gpr[r] = (rng() % 0x100u) * 4u;
  ctx.gpr[29] = 0x801FFF00u;
  ctx.gpr[31] = kGameTestReturn;
  ctx.hi = rng();
  ctx.lo = rng();
  return ctx;
}

// The context a poll point at `entry` leaves, reached by interpreting from
// its function's start; false when the entry is not reached inside the body.
bool reach(GuestCpuContext* ctx, const LockstepEntry& e) {
  psx_interp_reset_load_delay();
  uint32_t pc = e.function;
  for (int steps = 0; steps < 200000; steps++) {
    if (pc == e.pc) {
      psx_interp_commit_load_delay(ctx);
      return true;
    }
    if (pc < e.body_start || pc >= e.body_end) return false;
    uint32_t next = 0;
    pc = mips_interpret(ctx, pc, psx_interp_word_at(pc), &next) ? ctx->pc : next;
  }
  return false;
}

constexpr uint32_t kSeeds[] = {1, 2, 3};

// Runs every entry of the unit from each seed, both from the seeded
// registers and (for inner entries) as reached from the function start;
// returns one line per disagreement.
struct UnitRun {
  std::vector<std::string> faults;
  int entries = 0;  // rows of the unit
  int reached = 0;  // inner-entry snapshots reached from the function start
};

UnitRun lockstep_unit(const std::string& unit, uint32_t patch_pc = 0, uint32_t patch_word = 0) {
  const GuestCpuContext base = game_unit_setup({unit});
  if (patch_pc != 0) {
    // a word that differs from what was translated, with the guard armed
    // from RAM as it now stands: the row still runs translated
    game_ram_put32(patch_pc, patch_word);
    test_arm_guard_from_ram();
  }
  const std::vector<uint8_t> ram(g_ram, g_ram + g_mem.ram_size);
  const SchedulerState sched = g_sched;
  UnitRun run;
  for (const LockstepEntry& e : kEntries) {
    if (unit != e.unit) continue;
    run.entries++;
    for (uint32_t seed : kSeeds) {
      for (bool from_start : {false, true}) {
        if (from_start && e.pc == e.function) continue;
        std::memcpy(g_ram, ram.data(), ram.size());
        g_sched = sched;
        GuestCpuContext ctx = seeded(base, seed);
        if (from_start && !reach(&ctx, e)) continue;
        run.reached += from_start;
        const std::string d = game_lockstep_entry(ctx, e.pc, e.body_start, e.body_end);
        if (!d.empty()) {
          char where[64];
          std::snprintf(where, sizeof where, "0x%08X seed %u%s: ", e.pc, seed,
                        from_start ? " (reached)" : "");
          run.faults.push_back(where + d);
        }
      }
    }
  }
  std::memcpy(g_ram, ram.data(), ram.size());
  g_sched = sched;
  return run;
}

class UnitLockstep : public testing::TestWithParam<std::string> {};

TEST_P(UnitLockstep, EveryEntryAgreesWithTheInterpreter) {
  const UnitRun run = lockstep_unit(GetParam());
  EXPECT_GT(run.entries, 0);
  EXPECT_TRUE(run.faults.empty()) << run.faults.size() << " disagreements, the first: " << run.faults[0];
  std::printf("%s: %d entries x %zu seeds, %d inner entries also reached from their start\n",
              GetParam().c_str(), run.entries, std::size(kSeeds), run.reached);
}

INSTANTIATE_TEST_SUITE_P(Units, UnitLockstep, testing::ValuesIn(unit_names()),
                         [](const testing::TestParamInfo<std::string>& p) { return p.param; });

// The check itself: one word of a listing changed after translation (the
// listing still assembles; translated code and interpreter now differ on
// that instruction) is caught at the entries that run it.
TEST(UnitLockstepCheck, AWordThatDiffersFromTheTranslationIsCaught) {
  // func_80127150 (record clearer): its first word changed to addiu $v0, $zero, 0x1234
  const UnitRun run = lockstep_unit("unit16", 0x80127150u, 0x24021234u);
  ASSERT_FALSE(run.faults.empty());
  for (const std::string& f : run.faults) EXPECT_EQ(f.rfind("0x80127150", 0), 0u) << f;
}

}  // namespace
