// Game unit 16's scene 3 set-up (func_80127F4C): the 50 way points it
// builds, what its common steps reset and leave alone, the registers on
// return, its rows and poll points, resuming at every entry, and lockstep
// against the interpreter at every entry.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <iterator>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "codegen_abi/game_tables.h"
#include "core/interpreter.h"
#include "core/memory_map.h"
#include "tests/game/entry_probe.h"
#include "tests/game/scene_tables.h"
#include "tests/game/unit_fixture.h"

void func_80127F4C(GuestCpuContext* ctx, uint32_t);

namespace {

constexpr uint32_t kStart = 0x80127F4Cu, kOwnPart = 0x80128194u, kEnd = 0x80128D00u;
constexpr uint8_t kFill = 0xA5;
constexpr int16_t kFill16 = int16_t(0xA5A5);
constexpr int kFilledRecords = 60;  // records 50 on must keep the fill
constexpr int16_t kNone = INT16_MIN;  // not written: the common steps' value stands
enum { AT = 1, V0 = 2, V1, A0, A1, A2, A3, T0, T1, T2, T3, T4, T5, T6, T7, S0, S1, S2, S3, S4, S5, S6, S7, T8, T9,
       SP = 29, FP = 30, RA = 31 };

// The resume entries of the common steps in order, then the own part's.
constexpr uint32_t kEntries[] = {0x80127F98, 0x80127FEC, 0x8012801C, 0x80128040, 0x80128058, 0x80128094,
                                 0x801280F8, 0x8012810C, 0x80128130, 0x80128170, 0x80128194};

struct WayPoint {
  int32_t pos_x, pos_y;
  int16_t links[3];
  int16_t values[3];  // link_values[0..2]; link_values[3] is never written
  int8_t count;
};

// Records 10 and 18 get their links[0] (5) copied from record 48's.
const WayPoint kWayPoints[50] = {
    {9600, -9104, {6, 47, kNone}, {160, 160, kNone}, 2},         // 0
    {-16656, 5680, {29, 30, kNone}, {160, 160, kNone}, 2},       // 1
    {16656, 5680, {19, 20, kNone}, {160, 160, kNone}, 2},        // 2
    {-9600, -9104, {44, 45, kNone}, {160, 160, kNone}, 2},       // 3
    {0, 9104, {25, 26, kNone}, {160, 160, kNone}, 2},            // 4
    {16656, -3808, {9, 10, 48}, {kNone, kNone, 160}, 3},         // 5
    {15904, -9104, {0, 7, kNone}, {kNone, kNone, kNone}, 2},     // 6
    {16416, -8912, {6, 8, kNone}, {kNone, kNone, kNone}, 2},     // 7
    {16656, -8384, {7, 9, kNone}, {kNone, kNone, kNone}, 2},     // 8
    {16656, -6000, {5, 8, kNone}, {160, 160, kNone}, 2},         // 9
    {16944, -3280, {5, 11, kNone}, {80, 80, kNone}, 2},          // 10
    {17400, -3048, {10, 12, kNone}, {80, 80, kNone}, 2},         // 11
    {17888, -2864, {11, 13, kNone}, {80, 80, kNone}, 2},         // 12
    {18080, -2336, {12, 14, kNone}, {kNone, kNone, kNone}, 2},   // 13
    {18080, -1160, {13, 15, kNone}, {kNone, kNone, kNone}, 2},   // 14
    {17888, -688, {14, 16, kNone}, {80, 80, kNone}, 2},          // 15
    {17360, -480, {15, 17, kNone}, {80, 80, kNone}, 2},          // 16
    {16864, -272, {16, 18, kNone}, {80, 80, kNone}, 2},          // 17
    {16656, 240, {5, 17, 48}, {kNone, kNone, kNone}, 3},         // 18
    {16656, 2960, {18, 20, kNone}, {160, 160, kNone}, 2},        // 19
    {16656, 8384, {2, 19, kNone}, {kNone, kNone, kNone}, 2},     // 20
    {16416, 8912, {2, 21, kNone}, {kNone, kNone, kNone}, 2},     // 21
    {15904, 9104, {21, 23, kNone}, {kNone, kNone, kNone}, 2},    // 22
    {9600, 9104, {22, 24, kNone}, {160, 160, kNone}, 2},         // 23
    {4800, 9104, {23, 25, kNone}, {160, 160, kNone}, 2},         // 24
    {-4800, 9104, {4, 24, kNone}, {160, 160, kNone}, 2},         // 25
    {-9600, 9104, {4, 27, kNone}, {160, 160, kNone}, 2},         // 26
    {-15856, 9104, {26, 28, kNone}, {kNone, kNone, kNone}, 2},   // 27
    {-16416, 8912, {27, 29, kNone}, {kNone, kNone, kNone}, 2},   // 28
    {-16656, 8384, {1, 28, kNone}, {kNone, kNone, kNone}, 2},    // 29
    {-16656, 2960, {1, 31, kNone}, {160, 160, kNone}, 2},        // 30
    {-16656, 240, {30, 32, 49}, {kNone, kNone, kNone}, 3},       // 31
    {-16864, -272, {31, 33, kNone}, {80, 80, kNone}, 2},         // 32
    {-17360, -480, {32, 34, kNone}, {80, 80, kNone}, 2},         // 33
    {-17888, -688, {33, 35, kNone}, {80, 80, kNone}, 2},         // 34
    {-18080, -1160, {34, 36, kNone}, {kNone, kNone, kNone}, 2},  // 35
    {-18080, -2336, {35, 37, kNone}, {kNone, kNone, kNone}, 2},  // 36
    {-17888, -2864, {36, 38, kNone}, {kNone, kNone, kNone}, 2},  // 37
    {-17400, -3048, {37, 39, kNone}, {kNone, kNone, kNone}, 2},  // 38
    {-16944, -3280, {38, 40, kNone}, {kNone, kNone, kNone}, 2},  // 39
    {-16656, -3808, {39, 41, 49}, {kNone, kNone, kNone}, 3},     // 40
    {-16656, -6000, {40, 42, kNone}, {160, 160, kNone}, 2},      // 41
    {-16656, -8384, {41, 43, kNone}, {kNone, kNone, kNone}, 2},  // 42
    {-16416, -8912, {42, 44, kNone}, {kNone, kNone, kNone}, 2},  // 43
    {-15904, -9104, {3, 43, kNone}, {kNone, kNone, kNone}, 2},   // 44
    {-4800, -9104, {3, 46, kNone}, {160, 160, kNone}, 2},        // 45
    {0, -9104, {45, 47, kNone}, {160, 160, kNone}, 2},           // 46
    {4800, -9104, {46, 0, kNone}, {160, 160, kNone}, 2},         // 47
    {16576, -1696, {5, 18, kNone}, {160, 160, kNone}, 2},        // 48
    {-16656, 1920, {31, 40, kNone}, {160, 160, kNone}, 2},       // 49
};

// Temporaries on return: the last constant each was loaded with.
const std::pair<int, uint32_t> kRegsOnReturn[] = {
    {AT, 0x801B0000}, {V0, 0x780},  {V1, 2},          {A0, 0xA0}, {A1, 0x2B},         {A2, 0x28},
    {A3, 0x26},       {T0, 0x22},   {T1, 0xFFFFBA20}, {T2, 0x1F}, {T3, 0xFFFFBEF0},   {T4, 0xFFFFDC70},
    {T5, 0x31},       {T6, 3},      {T7, 0x12},       {T8, 0x13}, {T9, 0xFFFFFB78},
};
constexpr int kSaved[] = {S0, S1, S2, S3, S4, S5, S6, S7, FP};

// The unit in RAM, the scene tables (and the bytes around them) filled
// with a pattern, every register distinct.
GuestCpuContext setup_scene() {
  GuestCpuContext ctx = game_unit_setup({"unit16"});
  std::memset(game_ram(kSceneRecords - 0x20), kFill, 0x20 + kSceneRecordSize * kFilledRecords);
  std::memset(game_ram(kSceneGrid), kFill, 0x5B4);
  std::memset(game_ram(kSceneSlotList), kFill, 48);
  std::memset(game_ram(kSceneRecordCount), kFill, 2);
  for (int r = 1; r < 32; r++)
    if (r != SP && r != RA) ctx.gpr[r] = 0x01010000u * uint32_t(r) + 0x77;
  return ctx;
}

void expect_scene3_tables() {
  EXPECT_EQ(scene_record_count(), 50);
  for (int n = 0; n < 50; n++) {
    SCOPED_TRACE(testing::Message() << "record " << n);
    const WayPoint& w = kWayPoints[n];
    const SceneRecord r = scene_record(n);
    EXPECT_EQ(r.pos_x, w.pos_x);
    EXPECT_EQ(r.pos_y, w.pos_y);
    EXPECT_EQ(r.pos_z, 0);
    for (int k = 0; k < 4; k++) {
      EXPECT_EQ(r.links[k], k < 3 && w.links[k] != kNone ? w.links[k] : 0) << "links " << k;
      EXPECT_EQ(r.link_values[k], k < 3 && w.values[k] != kNone ? w.values[k] : 120) << "values " << k;
    }
    EXPECT_EQ(r.link_count, w.count);
    EXPECT_EQ(r.node_index, 0);
  }
  // nothing below record 0 or at record 50 and beyond
  for (uint32_t a = kSceneRecords - 0x20; a < kSceneRecords; a++) EXPECT_EQ(game_ram8(a), kFill) << std::hex << a;
  for (uint32_t a = scene_record_address(50); a < scene_record_address(kFilledRecords); a++)
    ASSERT_EQ(game_ram8(a), kFill) << std::hex << a;

  EXPECT_EQ(scene_slot_count(), 5);
  EXPECT_EQ(game_ram8(kSceneSlotList + 0x01), kFill);
  EXPECT_EQ(game_ram8(kSceneSlotList + 0x11), kFill);
  for (int k = 0; k < 15; k++) {
    EXPECT_EQ(scene_slot_taken(k), 0) << k;
    EXPECT_EQ(scene_slot_record(k), k) << k;
  }

  EXPECT_EQ(scene_node_count(), 1);
  const SceneNode n0 = scene_node(0);
  EXPECT_EQ(n0.origin_x, -24000);
  EXPECT_EQ(n0.origin_y, -12000);
  EXPECT_EQ(n0.level, 0);
  EXPECT_EQ(n0.extent_x, 48000);
  EXPECT_EQ(n0.extent_y, 24000);
  EXPECT_EQ(scene_exit_record(0, 0), -1);
  EXPECT_EQ(scene_next_node(0, 0), 0);
  EXPECT_EQ(scene_pair_factor(0, 0), 60);
  // one node: every other cell, node 1's words and the spare halfword keep their bytes
  EXPECT_EQ(scene_exit_record(0, 1), kFill16);
  EXPECT_EQ(scene_exit_record(1, 0), kFill16);
  EXPECT_EQ(scene_next_node(0, 1), kFill16);
  EXPECT_EQ(scene_pair_factor(1, 1), kFill16);
  EXPECT_EQ(scene_node(1).origin_x, int32_t(0xA5A5A5A5u));
  EXPECT_EQ(scene_node(1).extent_y, int32_t(0xA5A5A5A5u));
  EXPECT_EQ(game_ram16(kSceneGrid + 0x49A), 0xA5A5u);
}

void expect_return_state(const GuestCpuContext& ctx, const GuestCpuContext& before) {
  EXPECT_EQ(ctx.pc, kGameTestReturn);
  EXPECT_EQ(ctx.gpr[SP], before.gpr[SP]);
  EXPECT_EQ(ctx.gpr[RA], before.gpr[RA]);
  for (int r : kSaved) EXPECT_EQ(ctx.gpr[r], before.gpr[r]) << "r" << r;
  for (const auto& [r, v] : kRegsOnReturn) EXPECT_EQ(ctx.gpr[r], v) << "r" << r;
}

TEST(Unit16Scene3, BuildsTheWayPointsAndResetsTheTables) {
  GuestCpuContext ctx = setup_scene();
  const GuestCpuContext before = ctx;
  // the whole routine is one body: its loops never leave it
  ASSERT_EQ(game_run_translated(&ctx, kStart), 1);
  expect_scene3_tables();
  expect_return_state(ctx, before);
  // the 40-byte frame below sp holds s0-s7 and fp
  const uint32_t frame = before.gpr[SP] - 40;
  for (int k = 0; k < 8; k++) EXPECT_EQ(game_ram32(frame + 4 * k), before.gpr[S0 + k]) << "s" << k;
  EXPECT_EQ(game_ram32(frame + 0x20), before.gpr[FP]);
}

TEST(Unit16Scene3, LinksAsTheSceneDrawsThem) {
  GuestCpuContext ctx = setup_scene();
  ASSERT_EQ(game_run_translated(&ctx, kStart), 1);
  auto lists = [](int a, int b) {
    const SceneRecord r = scene_record(a);
    for (int k = 0; k < r.link_count; k++)
      if (r.links[k] == b) return true;
    return false;
  };
  std::set<std::pair<int, int>> one_way;
  for (int a = 0; a < 50; a++) {
    const SceneRecord r = scene_record(a);
    for (int k = 0; k < r.link_count; k++)
      if (!lists(r.links[k], a)) one_way.insert({a, r.links[k]});
    // every point lies in node 0's rectangle, the scene's only node
    EXPECT_GE(r.pos_x, -24000);
    EXPECT_LE(r.pos_x, 24000);
    EXPECT_GE(r.pos_y, -12000);
    EXPECT_LE(r.pos_y, 12000);
    EXPECT_EQ(r.link_values[0], r.link_values[1]) << a;
  }
  // record 21 lists itself, which the one-way rule does not see
  const std::set<std::pair<int, int>> want = {{2, 19}, {18, 5}, {19, 18}, {21, 2}, {22, 21}};
  EXPECT_EQ(one_way, want);
  EXPECT_TRUE(lists(21, 21));
  for (auto [joiner, a, b] : {std::tuple{48, 5, 18}, std::tuple{49, 31, 40}}) {
    EXPECT_EQ(scene_record(a).links[2], joiner);
    EXPECT_EQ(scene_record(b).links[2], joiner);
    EXPECT_TRUE(lists(joiner, a) && lists(joiner, b)) << joiner;
  }
}

TEST(Unit16Scene3, RowsOfItsEntries) {
  game_unit_setup({"unit16"});
  const GameTables* t = psx_game_tables();
  ASSERT_NE(t, nullptr);
  std::set<uint32_t> entries(std::begin(kEntries), std::end(kEntries));
  entries.insert(kStart);
  for (uint32_t pc = kStart; pc < kEnd; pc += 4) {
    SCOPED_TRACE(testing::Message() << std::hex << pc);
    const GameEntryRecord* row = psx_game_row(pc);
    if (!entries.count(pc)) {
      EXPECT_EQ(row, nullptr);
      continue;
    }
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->resume, pc == kStart ? 0u : pc);
    EXPECT_EQ(row->function, &func_80127F4C);
    ASSERT_LT(row->desc_index, t->descriptor_count);
    EXPECT_EQ(t->descriptors[row->desc_index].start, kStart);
    EXPECT_EQ(t->descriptors[row->desc_index].length, 3508u);
  }
}

TEST(Unit16Scene3, PollPointsAndSliceChecks) {
  GuestCpuContext ctx = setup_scene();
  entry_probe_start();
  EXPECT_EQ(game_run_translated(&ctx, kStart), 1);
  entry_probe_stop();
  std::vector<EntryProbeEvent> polls, checks;
  for (const EntryProbeEvent& e : g_entry_probe.events) {
    if (e.kind == 'P') polls.push_back(e);
    if (e.kind == 'S') checks.push_back(e);
  }
  // 50 records of 4 link slots and a count test, 15 slots, one row of one
  // cell (its count test, cell and row branches), the return
  EXPECT_EQ(polls.size(), 50u * 5 + 15 + 3 + 1);
  ASSERT_GE(checks.size(), 2u);
  EXPECT_EQ(checks.front(), (EntryProbeEvent{'S', kStart, 19}));
  EXPECT_EQ(checks.back(), (EntryProbeEvent{'S', kOwnPart, 731}));
  // the row loop ends into the own part, which runs without a poll to the return
  ASSERT_GE(polls.size(), 2u);
  EXPECT_EQ(polls[polls.size() - 2].pc, kOwnPart);
  EXPECT_EQ(polls.back().pc, kGameTestReturn);
  // every pc handed to the poll point inside the routine has a row
  for (const EntryProbeEvent& e : polls)
    if (e.pc != kGameTestReturn) {
      EXPECT_NE(psx_game_row(e.pc), nullptr) << std::hex << e.pc;
    }
}

// A run interrupted where the interpreter reaches `entry` for the `hit`-th
// time: the registers and RAM a poll point there would leave.
struct Interrupted {
  GuestCpuContext ctx;
  std::vector<uint8_t> ram;
};

Interrupted interpret_until(GuestCpuContext ctx, uint32_t entry, int hit) {
  psx_interp_reset_load_delay();
  g_interp.abort = 0;
  uint32_t pc = kStart;
  for (int steps = 0; steps < 100000 && !g_interp.abort; steps++) {
    if (pc == entry && --hit == 0) break;
    uint32_t next = 0;
    pc = mips_interpret(&ctx, pc, psx_interp_word_at(pc), &next) ? ctx.pc : next;
  }
  EXPECT_EQ(pc, entry);
  EXPECT_EQ(hit, 0);
  psx_interp_commit_load_delay(&ctx);
  return {ctx, std::vector<uint8_t>(g_ram, g_ram + g_mem.ram_size)};
}

// How often each entry is passed before the interruption: a middle pass of
// every loop, the single pass of everything else.
constexpr int kHits[] = {20, 30, 10, 1, 8, 1, 1, 1, 1, 1, 1};
static_assert(std::size(kHits) == std::size(kEntries));

TEST(Unit16Scene3, ResumingAtEveryEntryFinishesTheSameRun) {
  const GuestCpuContext start = setup_scene();
  const std::vector<uint8_t> ram0(g_ram, g_ram + g_mem.ram_size);
  GuestCpuContext ref = start;
  ASSERT_EQ(game_run_translated(&ref, kStart), 1);
  const std::vector<uint8_t> ram_ref(g_ram, g_ram + g_mem.ram_size);

  auto expect_same_end = [&](const GuestCpuContext& ctx) {
    EXPECT_EQ(ctx.pc, ref.pc);
    for (int r = 1; r < 32; r++) EXPECT_EQ(ctx.gpr[r], ref.gpr[r]) << "r" << r;
    EXPECT_EQ(std::memcmp(g_ram, ram_ref.data(), ram_ref.size()), 0);
  };
  for (size_t k = 0; k < std::size(kEntries); k++) {
    SCOPED_TRACE(testing::Message() << std::hex << kEntries[k]);
    std::memcpy(g_ram, ram0.data(), ram0.size());
    Interrupted at = interpret_until(start, kEntries[k], kHits[k]);
    // the seam's constant is what the own part takes over
    if (kEntries[k] == kOwnPart) {
      EXPECT_EQ(at.ctx.gpr[S0], 9600u);
    }
    GuestCpuContext ctx = at.ctx;
    EXPECT_EQ(game_run_translated(&ctx, kEntries[k]), 1);
    expect_same_end(ctx);
  }
  // a pc inside the routine that is no entry runs it from its start
  std::memcpy(g_ram, ram0.data(), ram0.size());
  GuestCpuContext ctx = start;
  ctx.pc = 0x80128198u;
  func_80127F4C(&ctx, kStart);
  expect_same_end(ctx);
}

}  // namespace
