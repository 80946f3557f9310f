// Game unit 16's place in the entry tables and the entry code of its
// bodies: rows, descriptors and word-index cells, the block lengths handed
// to the precise-slice check, fetch hooks at entries and line boundaries,
// and the pcs handed to the poll point.
#include <gtest/gtest.h>

#include "codegen_abi/game_tables.h"
#include "core/scheduler.h"
#include "tests/game/entry_probe.h"
#include "tests/game/unit_fixture.h"

namespace {

constexpr uint32_t kUnitStart = 0x801269F8u, kUnitEnd = 0x8012A504u;

TEST(Unit16Layout, RowsDescriptorsAndWordIndex) {
  game_unit_setup({"unit16"});
  const GameTables* t = psx_game_tables();
  ASSERT_NE(t, nullptr);
  // descriptors: the cases all carry func_801268F4's range
  for (uint32_t k = 1189; k <= 1202; k++) {
    EXPECT_EQ(t->descriptors[k].start, 0x801268F4u) << k;
    EXPECT_EQ(t->descriptors[k].length, 2140u) << k;
  }
  EXPECT_EQ(t->descriptors[1203].start, 0x80127150u);
  EXPECT_EQ(t->descriptors[1203].length, 48u);
  EXPECT_EQ(t->descriptors[1204].start, 0x80127180u);
  EXPECT_EQ(t->descriptors[1204].length, 100u);

  const GameEntryRecord* first_case = psx_game_row(0x801269F8u);
  ASSERT_NE(first_case, nullptr);
  struct {
    uint32_t pc, resume, desc;
    bool first_case_thunk;
  } const kRows[] = {
      {0x801269F8, 0, 1189, true},           {0x80126A60, 0, 1190, false}, {0x80126AF0, 0, 1191, false},
      {0x80126B7C, 0, 1192, false},          {0x80126C04, 0, 1193, false}, {0x80126C84, 0, 1194, false},
      {0x80126D0C, 0, 1195, false},          {0x80126D8C, 0, 1196, false}, {0x80126E00, 0, 1197, false},
      {0x80126E94, 0, 1198, false},          {0x80126F18, 0, 1199, false}, {0x80126F9C, 0, 1200, false},
      {0x80127038, 0, 1201, false},          {0x801270A8, 0x801270A8, 1189, true},
      {0x801270B4, 0x801270B4, 1189, true},  {0x801270B8, 0x801270B8, 1189, true},
      {0x801270C0, 0x801270C0, 1189, true},  {0x801270D0, 0, 1202, false},
      {0x80127138, 0x80127138, 1189, true},  {0x80127148, 0x80127148, 1189, true},
      {0x80127150, 0, 1203, false},          {0x80127180, 0, 1204, false},
  };
  for (const auto& r : kRows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.pc);
    const GameEntryRecord* row = psx_game_row(r.pc);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->resume, r.resume);
    EXPECT_EQ(row->desc_index, r.desc);
    EXPECT_EQ(row->desc_count, 1u);
    EXPECT_EQ(row->function == first_case->function, r.first_case_thunk);
  }
  // every other word of the first half has no row
  int rows = 0;
  for (uint32_t pc = kUnitStart; pc < 0x801271E4u; pc += 4) rows += psx_game_row(pc) != nullptr;
  EXPECT_EQ(rows, int(std::size(kRows)));
  // the unit's rows lie inside its range only
  EXPECT_EQ(psx_game_row(0x801268F4u), nullptr);
  EXPECT_EQ(psx_game_row(kUnitEnd), nullptr);
}

std::vector<EntryProbeEvent> run_recorded(uint32_t entry, GuestCpuContext ctx) {
  entry_probe_start();
  EXPECT_GT(game_run_translated(&ctx, entry), 0);
  entry_probe_stop();
  return g_entry_probe.events;
}

TEST(Unit16Layout, EntryCodeAtEveryEntryHowTheRunArrives) {
  GuestCpuContext ctx = game_unit_setup({"unit16"});
  ctx.gpr[8] = 0x801C0084u;
  // func_801269F8: its case, a jump into the tails, three run-ons, a jump
  // to the return and the return; every entry gets its check and one fetch,
  // every other line boundary a fetch.
  const std::vector<EntryProbeEvent> want = {
      {'S', 0x801269F8, 26}, {'F', 0x801269F8, 0}, {'F', 0x80126A00, 0}, {'F', 0x80126A10, 0},
      {'F', 0x80126A20, 0},  {'F', 0x80126A30, 0}, {'F', 0x80126A40, 0}, {'F', 0x80126A50, 0},
      {'P', 0x801270A8, 0},  {'S', 0x801270A8, 3}, {'F', 0x801270A8, 0}, {'F', 0x801270B0, 0},
      {'S', 0x801270B4, 1},  {'F', 0x801270B4, 0}, {'S', 0x801270B8, 2}, {'F', 0x801270B8, 0},
      {'S', 0x801270C0, 4},  {'F', 0x801270C0, 0}, {'P', 0x80127148, 0}, {'S', 0x80127148, 2},
      {'F', 0x80127148, 0},  {'P', kGameTestReturn, 0},
  };
  EXPECT_EQ(run_recorded(0x801269F8u, ctx), want);

  const std::vector<EntryProbeEvent> clear10 = {{'S', 0x80127150, 12}, {'F', 0x80127150, 0},
                                                {'F', 0x80127160, 0},  {'F', 0x80127170, 0},
                                                {'P', kGameTestReturn, 0}};
  ctx.gpr[4] = 0x801C0100u;
  EXPECT_EQ(run_recorded(0x80127150u, ctx), clear10);
  std::vector<EntryProbeEvent> got = run_recorded(0x80127180u, ctx);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front(), (EntryProbeEvent{'S', 0x80127180, 25}));
}

TEST(Unit16Layout, DepthCountComesBackToWhereItWas) {
  for (int32_t depth : {0, 2}) {
    GuestCpuContext ctx = game_unit_setup({"unit16"});
    ctx.gpr[4] = 0x801C0100u;
    g_sched.codegen_depth = depth;
    const GameEntryRecord* row = psx_game_row(0x80127150u);
    ASSERT_NE(row, nullptr);
    ctx.pc = 0;
    row->function(&ctx, 0x80127150u);
    EXPECT_EQ(g_sched.codegen_depth, depth);
    EXPECT_EQ(ctx.pc, kGameTestReturn);
  }
}

}  // namespace

namespace {

TEST(Unit16Layout, EntriesRunOnlyWhileTheirCodeRangeIsIntact) {
  // A case's descriptor covers func_801268F4's head too; a clearer's only itself.
  GuestCpuContext ctx = game_unit_setup({"unit16"});
  ctx.gpr[4] = ctx.gpr[8] = 0x801C0100u;
  GuestCpuContext run = ctx;
  EXPECT_EQ(psx_game_dispatch(&run, 0x80126A60u), 1);
  ctx.mem.write8(0x80126900u, 0xFF);  // inside the head, outside every case
  run = ctx;
  EXPECT_EQ(psx_game_dispatch(&run, 0x80126A60u), 0);
  run = ctx;
  EXPECT_EQ(psx_game_dispatch(&run, 0x80127150u), 1);
  ctx.mem.write8(0x80127160u, 0xFF);
  run = ctx;
  EXPECT_EQ(psx_game_dispatch(&run, 0x80127150u), 0);
  run = ctx;
  EXPECT_EQ(psx_game_dispatch(&run, 0x80127180u), 1);
}

}  // namespace
