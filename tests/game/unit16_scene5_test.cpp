// Game unit 16's scene 5 set-up (func_8012983C) and its hand-over to unit
// 17: the common steps for 173 way points and 12 nodes, the node/route
// block, the node runs, the call of func_8012A504 (stand-ins at the real
// addresses, interpreted) and the return through the resume entry after the
// call.  Tables against the scene's data, registers at the seams, every
// resume entry taken up mid-run, and lockstep for every entry.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <vector>

#include "codegen_abi/game_tables.h"
#include "core/interpreter.h"
#include "tests/game/entry_probe.h"
#include "tests/game/scene_tables.h"
#include "tests/game/unit_fixture.h"

namespace {

constexpr uint32_t kStart = 0x8012983Cu, kEnd = 0x8012A504u;
constexpr uint32_t kBlock = 0x80129A30u, kFirstRun = 0x80129DB8u;
constexpr uint32_t kCall = 0x8012A4ECu, kAfterCall = 0x8012A4F4u, kCallee = 0x8012A504u;
constexpr int kRecordCount = 173, kNodeCount = 12;
constexpr uint8_t kRecordFill = 0x5A, kGridFill = 0xA5, kSlotFill = 0x3C;
constexpr int16_t kGridFill16 = int16_t(kGridFill * 0x0101);
constexpr int32_t kGridFill32 = int32_t(kGridFill * 0x01010101u);
constexpr int32_t kRecordFill32 = int32_t(kRecordFill * 0x01010101u);
enum { AT = 1, V0, V1, A0, A1, A2, A3, T0, T1, T2, T3, T4, T5, T6, T7, SP = 29, RA = 31 };
// s0 to s7 and fp, which func_8012A504 saves, uses and restores
constexpr int kCalleeSaved[] = {16, 17, 18, 19, 20, 21, 22, 23, 30};

// The 62 resume entries in address order.
constexpr uint32_t kEntries[] = {
    0x80129868, 0x801298BC, 0x801298EC, 0x80129910, 0x80129928, 0x80129964, 0x80129990, 0x801299A4,
    0x801299C8, 0x80129A08, 0x80129A30, 0x80129DB8, 0x80129DF4, 0x80129E00, 0x80129E3C, 0x80129E48,
    0x80129E84, 0x80129E90, 0x80129ECC, 0x80129ED8, 0x80129F14, 0x80129F20, 0x80129F5C, 0x80129F68,
    0x80129FA4, 0x80129FB0, 0x80129FEC, 0x80129FF8, 0x8012A034, 0x8012A040, 0x8012A07C, 0x8012A094,
    0x8012A0D0, 0x8012A0DC, 0x8012A118, 0x8012A124, 0x8012A160, 0x8012A16C, 0x8012A1A8, 0x8012A1B4,
    0x8012A1F0, 0x8012A1FC, 0x8012A238, 0x8012A270, 0x8012A2AC, 0x8012A2B8, 0x8012A2F4, 0x8012A300,
    0x8012A33C, 0x8012A348, 0x8012A384, 0x8012A390, 0x8012A3CC, 0x8012A3D8, 0x8012A414, 0x8012A420,
    0x8012A45C, 0x8012A468, 0x8012A4A4, 0x8012A4B0, 0x8012A4EC, 0x8012A4F4,
};
static_assert(std::size(kEntries) == 62);

// The scene's twelve nodes: origin_x, origin_y, level, extent_x, extent_y.
struct Node {
  int32_t origin_x, origin_y, level, extent_x, extent_y;
};
constexpr Node kNodes[12] = {
    {9920, 320, 0, 13760, 8960},    {0, 7200, 0, 14400, 7200},      {14400, 7200, 0, 14400, 7200},
    {0, 0, 0, 14400, 7200},         {14400, 0, 0, 14400, 7200},     {-1600, -1600, 0, 32000, 17600},
    {-4000, 7440, 0, 13600, 9600},  {9600, 16000, 0, 9600, 800},    {19200, 7440, 0, 13600, 9600},
    {-4000, -2400, 0, 13600, 9840}, {9600, -2400, 0, 9600, 1600},   {19200, -2400, 0, 13600, 9840},
};

// The routing cells that the set-up writes: row (node the object is in),
// column (node of its target), exit_record, next_node.
struct Route {
  int i, j;
  int16_t exit_record, next_node;
};
constexpr Route kRoutes[] = {
    {0, 1, 98, 3},    {0, 2, 97, 3},    {0, 3, 90, 3},    {0, 4, 95, 4},    {0, 6, 90, 3},
    {0, 7, 90, 3},    {0, 8, 90, 3},    {0, 9, 92, 3},    {0, 10, 92, 3},   {0, 11, 92, 3},
    {1, 0, 49, 3},    {1, 6, 86, 5},    {1, 7, 86, 5},    {1, 8, 86, 5},
    {2, 0, 60, 1},    {2, 6, 88, 5},    {2, 7, 88, 5},    {2, 8, 88, 5},
    {3, 0, 39, 0},    {3, 9, 87, 5},    {3, 10, 87, 5},   {3, 11, 87, 5},
    {4, 0, 71, 0},    {4, 9, 89, 5},    {4, 10, 89, 5},   {4, 11, 89, 5},
    {6, 0, 10, 9},    {6, 1, 126, 5},   {6, 2, 126, 7},   {6, 3, 126, 5},   {6, 4, 126, 7},
    {7, 0, 127, 5},   {7, 1, 128, 5},   {7, 2, 127, 5},   {7, 3, 128, 5},   {7, 4, 127, 5},
    {8, 0, 129, 7},   {8, 1, 129, 7},   {8, 2, 129, 5},   {8, 3, 129, 7},   {8, 4, 129, 7},
    {9, 0, 154, 5},   {9, 1, 169, 6},   {9, 2, 169, 6},   {9, 3, 154, 5},   {9, 4, 154, 10},
    {10, 0, 153, 5},  {10, 1, 153, 9},  {10, 2, 152, 11}, {10, 3, 153, 5},  {10, 4, 152, 5},
    {11, 0, 151, 5},  {11, 1, 135, 8},  {11, 2, 135, 8},  {11, 3, 151, 10}, {11, 4, 151, 5},
};
static_assert(sizeof(kRoutes) / sizeof(kRoutes[0]) == 56);

// The node runs: loop head, first record, end record, node.  Each run's
// exit is its loop head + 60; the exit of the last is the call.
struct NodeRun {
  uint32_t head;
  int first, end, node;
};
constexpr NodeRun kRuns[25] = {
    {0x80129DB8, 13, 15, 3},   {0x80129E00, 15, 22, 1},   {0x80129E48, 22, 28, 3},
    {0x80129E90, 28, 35, 1},   {0x80129ED8, 35, 41, 3},   {0x80129F20, 41, 47, 1},
    {0x80129F68, 47, 48, 3},   {0x80129FB0, 48, 52, 1},   {0x80129FF8, 52, 53, 3},
    {0x8012A040, 53, 55, 4},   {0x8012A094, 56, 62, 2},   {0x8012A0DC, 62, 65, 4},
    {0x8012A124, 65, 71, 2},   {0x8012A16C, 71, 77, 4},   {0x8012A1B4, 77, 84, 2},
    {0x8012A1FC, 84, 86, 4},   {0x8012A270, 90, 100, 0},  {0x8012A2B8, 100, 124, 5},
    {0x8012A300, 124, 127, 6}, {0x8012A348, 127, 129, 7}, {0x8012A390, 129, 135, 8},
    {0x8012A3D8, 135, 152, 11}, {0x8012A420, 152, 154, 10}, {0x8012A468, 154, 170, 9},
    {0x8012A4B0, 170, 173, 6},
};
// The single stores of two set-up blocks: record, node.
constexpr int kSingles[5][2] = {{55, 1}, {86, 1}, {87, 3}, {88, 2}, {89, 4}};
// The nodes of records 0 to 12, which func_8012A504 stores.
constexpr int8_t kCalleeNodes[13] = {3, 3, 4, 2, 1, 4, 1, 1, 2, 8, 6, 7, 10};
// Records per node over records 13 to 172.
constexpr int kRecordsPerNode[12] = {10, 26, 20, 17, 14, 24, 6, 2, 6, 16, 2, 17};

// The node that each of records 0 to 172 ends with.
std::vector<int> expected_nodes() {
  std::vector<int> node(kRecordCount, -1);
  for (const NodeRun& r : kRuns)
    for (int n = r.first; n < r.end; n++) node[n] = r.node;
  for (const auto& s : kSingles) node[s[0]] = s[1];
  for (int n = 0; n < 13; n++) node[n] = kCalleeNodes[n];
  return node;
}

// Way points, grid and slot list filled with patterns that no store writes,
// and the registers that the callee saves set to marks.
GuestCpuContext setup_scene() {
  GuestCpuContext ctx = game_unit_setup({"unit16", "unit17_stand_ins"});
  std::memset(game_ram(kSceneRecords), kRecordFill, kSceneRecordSize * 180);
  std::memset(game_ram(kSceneGrid), kGridFill, 0x5B4);
  std::memset(game_ram(kSceneSlotList), kSlotFill, 48);
  game_ram(kSceneRecordCount)[0] = game_ram(kSceneRecordCount)[1] = 0xEE;
  for (int r : kCalleeSaved) ctx.gpr[r] = 0x5C000000u + uint32_t(r);
  return ctx;
}

std::vector<uint8_t> bytes(uint32_t address, uint32_t size) {
  return std::vector<uint8_t>(game_ram(address), game_ram(address) + size);
}
// Everything the routine and its callees may touch, and the bytes around.
std::vector<uint8_t> scene_bytes() {
  std::vector<uint8_t> all = bytes(kSceneRecords, kSceneRecordSize * 180);
  for (const auto& part : {bytes(kSceneGrid, 0x5B4), bytes(kSceneSlotList, 48), bytes(kSceneRecordCount, 2)})
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The twelve nodes, the routing cells, and every other cell in use as the
// common steps leave it; nodes, rows and columns 12 and 13 untouched.
void expect_nodes_and_routes() {
  EXPECT_EQ(scene_node_count(), kNodeCount);
  for (int k = 0; k < kSceneGridNodes; k++) {
    SCOPED_TRACE(testing::Message() << "node " << k);
    const SceneNode got = scene_node(k);
    if (k < kNodeCount) {
      const Node& want = kNodes[k];
      EXPECT_EQ(got.origin_x, want.origin_x);
      EXPECT_EQ(got.origin_y, want.origin_y);
      EXPECT_EQ(got.level, want.level);
      EXPECT_EQ(got.extent_x, want.extent_x);
      EXPECT_EQ(got.extent_y, want.extent_y);
    } else {
      EXPECT_EQ(got.origin_x, kGridFill32);
      EXPECT_EQ(got.origin_y, kGridFill32);
      EXPECT_EQ(got.level, kGridFill32);
      EXPECT_EQ(got.extent_x, kGridFill32);
      EXPECT_EQ(got.extent_y, kGridFill32);
    }
  }
  int16_t exit_record[14][14], next_node[14][14];
  for (int i = 0; i < 14; i++)
    for (int j = 0; j < 14; j++) {
      const bool used = i < kNodeCount && j < kNodeCount;
      exit_record[i][j] = used ? -1 : kGridFill16;
      next_node[i][j] = used ? 0 : kGridFill16;
    }
  for (const Route& r : kRoutes) {
    exit_record[r.i][r.j] = r.exit_record;
    next_node[r.i][r.j] = r.next_node;
  }
  for (int i = 0; i < 14; i++)
    for (int j = 0; j < 14; j++) {
      SCOPED_TRACE(testing::Message() << "cell [" << i << "][" << j << "]");
      EXPECT_EQ(scene_exit_record(i, j), exit_record[i][j]);
      EXPECT_EQ(scene_next_node(i, j), next_node[i][j]);
      EXPECT_EQ(scene_pair_factor(i, j), i < kNodeCount && j < kNodeCount ? 60 : kGridFill16);
    }
  EXPECT_EQ(int16_t(game_ram16(kSceneGrid + 0x49A)), kGridFill16) << "the two bytes no routine writes";
}

void expect_slots() {
  EXPECT_EQ(scene_slot_count(), 12);
  for (int k = 0; k < 15; k++) {
    EXPECT_EQ(scene_slot_taken(k), 0) << k;
    EXPECT_EQ(scene_slot_record(k), k) << k;
  }
  EXPECT_EQ(game_ram8(kSceneSlotList + 0x01), kSlotFill);
  EXPECT_EQ(game_ram8(kSceneSlotList + 0x11), kSlotFill);
}

// Records 0 to 172 as they stand at the call (callee_done = false) or after
// it; record 173 onward untouched.
void expect_records(bool callee_done) {
  EXPECT_EQ(scene_record_count(), kRecordCount);
  const std::vector<int> node = expected_nodes();
  for (int n = 0; n < kRecordCount; n++) {
    SCOPED_TRACE(testing::Message() << "record " << n);
    const SceneRecord r = scene_record(n);
    EXPECT_EQ(r.pos_z, 0);
    EXPECT_EQ(r.node_index, n < 13 && !callee_done ? 0 : node[n]);
    const int16_t value = !callee_done || n < 100 || n == 172 ? 160 : n < 124 ? 79 : 120;
    for (int k = 0; k < 4; k++) EXPECT_EQ(r.link_values[k], value) << k;
    EXPECT_EQ(r.links[2], 0);
    EXPECT_EQ(r.links[3], 0);
    if (callee_done) {
      // the stand-ins' ring of way points
      EXPECT_EQ(r.pos_x, 256 * n);
      EXPECT_EQ(r.pos_y, 128 * n);
      EXPECT_EQ(r.links[0], n == 0 ? 172 : n - 1);
      EXPECT_EQ(r.links[1], n == 172 ? 0 : n + 1);
      EXPECT_EQ(r.link_count, 2);
    } else {
      EXPECT_EQ(r.pos_x, kRecordFill32) << "positions are the callee's";
      EXPECT_EQ(r.pos_y, kRecordFill32);
      EXPECT_EQ(r.links[0], 0);
      EXPECT_EQ(r.links[1], 0);
      EXPECT_EQ(r.link_count, 1);
    }
  }
  for (uint32_t a = scene_record_address(kRecordCount); a < scene_record_address(180); a++)
    ASSERT_EQ(game_ram8(a), kRecordFill) << std::hex << a;
}

TEST(Unit16Scene5, NodeTableCoversRecords13To172Once) {
  // the runs and single stores as transcribed: no gap, no overlap
  std::vector<int> hits(kRecordCount, 0);
  for (const NodeRun& r : kRuns)
    for (int n = r.first; n < r.end; n++) hits[n]++;
  for (const auto& s : kSingles) hits[s[0]]++;
  int per_node[kNodeCount] = {};
  const std::vector<int> node = expected_nodes();
  for (int n = 13; n < kRecordCount; n++) {
    EXPECT_EQ(hits[n], 1) << n;
    per_node[node[n]]++;
  }
  for (int k = 0; k < kNodeCount; k++) EXPECT_EQ(per_node[k], kRecordsPerNode[k]) << k;
}

TEST(Unit16Scene5, RowsOfTheStartAndEveryEntry) {
  game_unit_setup({"unit16", "unit17_stand_ins"});
  const GameTables* t = psx_game_tables();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->descriptors[1209].start, kStart);
  EXPECT_EQ(t->descriptors[1209].length, 3272u);
  const GameEntryRecord* start = psx_game_row(kStart);
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->resume, 0u);
  EXPECT_EQ(start->desc_index, 1209u);
  int rows = 0;
  for (uint32_t pc = kStart; pc < kEnd; pc += 4) rows += psx_game_row(pc) != nullptr;
  EXPECT_EQ(rows, 63);
  for (uint32_t pc : kEntries) {
    const GameEntryRecord* row = psx_game_row(pc);
    ASSERT_NE(row, nullptr) << std::hex << pc;
    EXPECT_EQ(row->resume, pc);
    EXPECT_EQ(row->desc_index, 1209u);
    EXPECT_EQ(row->desc_count, 1u);
    EXPECT_EQ(row->function, start->function) << "one body";
  }
  // the stand-ins of unit 17 are no entries
  for (uint32_t pc : {kCallee, 0x8012BB10u, 0x8012C064u}) EXPECT_EQ(psx_game_row(pc), nullptr);
}

TEST(Unit16Scene5, SceneIsCompleteOnlyAfterTheCallReturns) {
  GuestCpuContext ctx = setup_scene();
  const GuestCpuContext before = ctx;
  const uint32_t sp = ctx.gpr[SP];

  // The body leaves at the call: ra and pc as a guest call leaves them.
  ASSERT_EQ(game_run_translated(&ctx, kStart, kCallee), 1);
  EXPECT_EQ(ctx.pc, kCallee);
  EXPECT_EQ(ctx.gpr[RA], kAfterCall);
  EXPECT_EQ(ctx.gpr[SP], sp - 24);
  EXPECT_EQ(game_ram32(sp - 24 + 16), kGameTestReturn) << "the caller's ra in the frame";
  EXPECT_EQ(ctx.gpr[T6], 173u);
  EXPECT_EQ(ctx.gpr[A0], 6u);
  EXPECT_EQ(ctx.gpr[V0], 0u);
  EXPECT_EQ(ctx.gpr[V1], 0x00AD0000u);
  EXPECT_EQ(ctx.gpr[AT], scene_record_address(172) + 0x1B);
  expect_nodes_and_routes();
  expect_slots();
  expect_records(false);

  // The callees run interpreted; their return enters the body again at
  // 0x8012A4F4, which returns to the routine's caller.
  ASSERT_GE(game_run_translated(&ctx, kCallee), 0);
  EXPECT_EQ(ctx.gpr[SP], sp);
  EXPECT_EQ(ctx.gpr[RA], kGameTestReturn);
  for (int r : kCalleeSaved) EXPECT_EQ(ctx.gpr[r], before.gpr[r]) << "r" << r;
  expect_nodes_and_routes();
  expect_slots();
  expect_records(true);
  // every way point that a routing cell names lies in the cell's row node
  for (const Route& r : kRoutes) EXPECT_EQ(scene_record(r.exit_record).node_index, r.i) << r.exit_record;
}

TEST(Unit16Scene5, EntryCodeCallAndReturn) {
  // Block lengths run from each entry to the next (the last to the end).
  std::vector<uint32_t> starts = {kStart};
  starts.insert(starts.end(), std::begin(kEntries), std::end(kEntries));
  auto block_length = [&](uint32_t pc) -> uint32_t {
    for (size_t k = 0; k < starts.size(); k++)
      if (starts[k] == pc) return ((k + 1 < starts.size() ? starts[k + 1] : kEnd) - pc) / 4;
    return 0;
  };
  EXPECT_EQ(block_length(kStart), 11u);
  EXPECT_EQ(block_length(kBlock), 226u);
  EXPECT_EQ(block_length(kCall), 2u);
  EXPECT_EQ(block_length(kAfterCall), 4u);

  GuestCpuContext ctx = setup_scene();
  entry_probe_start();
  ASSERT_EQ(game_run_translated(&ctx, kStart, kCallee), 1);
  entry_probe_stop();
  const std::vector<EntryProbeEvent> run = g_entry_probe.events;
  ASSERT_GE(run.size(), 5u);
  int checks = 0;
  for (const EntryProbeEvent& e : run) {
    if (e.kind == 'S') {
      checks++;
      EXPECT_EQ(e.arg, block_length(e.pc)) << std::hex << e.pc;
    } else if (e.kind == 'P' && e.pc != kCallee) {
      EXPECT_NE(block_length(e.pc), 0u) << "poll pc " << std::hex << e.pc << " is no entry";
    }
  }
  // one check per entry reached: the start; per record its head, 4 link
  // slots and the count test; the slot list and 15 slots; the grid and per
  // row its test, set-up, 12 cells and end; the block; per run each record
  // and the exit
  int passes = 1 + 173 * (1 + 4 + 1) + 1 + 15 + 1 + 12 * (1 + 1 + 12 + 1) + 1;
  for (const NodeRun& r : kRuns) passes += (r.end - r.first) + 1;
  EXPECT_EQ(checks, passes);
  // run 25's branch falls through to the call, which polls with the callee
  const std::vector<EntryProbeEvent> tail(run.end() - 5, run.end());
  const std::vector<EntryProbeEvent> want_tail = {
      {'P', kCall, 0}, {'S', kCall, 2}, {'F', kCall, 0}, {'F', 0x8012A4F0, 0}, {'P', kCallee, 0}};
  EXPECT_EQ(tail, want_tail);

  ASSERT_GT(game_run_interpreted(&ctx, kCallee, kAfterCall), 0);
  entry_probe_start();
  ASSERT_EQ(game_run_translated(&ctx, kAfterCall), 1);
  entry_probe_stop();
  const std::vector<EntryProbeEvent> want = {
      {'S', kAfterCall, 4}, {'F', kAfterCall, 0}, {'F', 0x8012A500, 0}, {'P', kGameTestReturn, 0}};
  EXPECT_EQ(g_entry_probe.events, want);
  EXPECT_EQ(ctx.pc, kGameTestReturn);
}

TEST(Unit16Scene5, RegistersAtTheSeams) {
  GuestCpuContext ctx = setup_scene();
  // the row loop's delay slot has set v0 for the block; the common steps
  // leave t5 on SceneGrid
  ASSERT_GT(game_run_interpreted(&ctx, kStart, kBlock), 0);
  EXPECT_EQ(ctx.gpr[V0], 9920u);
  EXPECT_EQ(ctx.gpr[T5], kSceneGrid);
  // the block's last constants, and run 1's index ready in v1
  ASSERT_GT(game_run_interpreted(&ctx, kBlock, kFirstRun), 0);
  struct {
    int reg;
    int32_t value;
  } const kAtFirstRun[] = {{T6, 13},    {T7, 3},     {V0, 8},      {V1, 0x000D0000}, {A0, 5},
                           {A1, -2400}, {A2, 9600},  {A3, 13600},  {T0, 9840},       {T1, 10},
                           {T2, 19200}, {T3, -4000}, {T4, 9},      {T5, int32_t(kSceneGrid)}};
  for (const auto& r : kAtFirstRun) EXPECT_EQ(int32_t(ctx.gpr[r.reg]), r.value) << "r" << r.reg;
  EXPECT_EQ(game_run_interpreted(&ctx, kFirstRun, kCallee) > 0, true);
  EXPECT_EQ(ctx.gpr[RA], kAfterCall);
}

// The interpreted run from the start, stopped at the nth arrival at pc.
GuestCpuContext interpreted_to(uint32_t pc, int nth) {
  GuestCpuContext ctx = setup_scene();
  uint32_t at = kStart;
  for (int seen = 0;; ) {
    if (at == pc && ++seen == nth) break;
    EXPECT_NE(at, kGameTestReturn) << std::hex << pc << " reached only " << seen << " times";
    if (at == kGameTestReturn) break;
    uint32_t next = 0;
    at = mips_interpret(&ctx, at, psx_interp_word_at(at), &next) ? ctx.pc : next;
  }
  psx_interp_commit_load_delay(&ctx);
  return ctx;
}

// How often each entry is reached in a whole run, to pick a pass in the
// middle of its loop.
std::vector<int> arrivals() {
  std::vector<int> count(std::size(kEntries), 0);
  GuestCpuContext ctx = setup_scene();
  for (uint32_t at = kStart; at != kGameTestReturn;) {
    for (size_t k = 0; k < std::size(kEntries); k++) count[k] += at == kEntries[k];
    uint32_t next = 0;
    at = mips_interpret(&ctx, at, psx_interp_word_at(at), &next) ? ctx.pc : next;
  }
  return count;
}

TEST(Unit16Scene5, ResumingAtEveryEntryMidRunGivesTheSameScene) {
  GuestCpuContext ctx = setup_scene();
  ASSERT_GE(game_run_translated(&ctx, kStart), 0);
  const GuestCpuContext whole = ctx;
  const std::vector<uint8_t> scene = scene_bytes();
  const std::vector<int> count = arrivals();
  for (size_t k = 0; k < std::size(kEntries); k++) {
    const uint32_t entry = kEntries[k];
    SCOPED_TRACE(testing::Message() << std::hex << entry << std::dec << " pass " << (count[k] + 1) / 2);
    ASSERT_GT(count[k], 0);
    ctx = interpreted_to(entry, (count[k] + 1) / 2);
    ASSERT_GE(game_run_translated(&ctx, entry), 1);
    EXPECT_TRUE(scene_bytes() == scene);
    for (int r = 1; r < 32; r++) EXPECT_EQ(ctx.gpr[r], whole.gpr[r]) << "r" << r;
  }
}

}  // namespace
