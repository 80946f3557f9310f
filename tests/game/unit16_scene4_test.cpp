// Game unit 16's scene 4 set-up (func_80128D00): the tables it leaves (42
// way points with their links, six start slots, one node), the registers it
// returns with, the straight run of stores after the common steps, resuming
// at every entry, and every entry against the interpreter.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "codegen_abi/game_tables.h"
#include "core/interpreter.h"
#include "tests/game/entry_probe.h"
#include "tests/game/scene_tables.h"
#include "tests/game/unit_fixture.h"

namespace {

constexpr uint32_t kStart = 0x80128D00u, kOwnPart = 0x80128F48u, kEnd = 0x8012983Cu;
constexpr uint32_t kResumeEntries[] = {0x80128D4C, 0x80128DA0, 0x80128DD0, 0x80128DF4,
                                       0x80128E0C, 0x80128E48, 0x80128EAC, 0x80128EC0,
                                       0x80128EE4, 0x80128F24, 0x80128F48};
enum { AT = 1, SP = 29, FP = 30, RA = 31 };

// The 42 way points: pos_x, pos_y, links (-1: the run leaves the slot to the
// common steps' 0), link_count.
struct WayPoint {
  int32_t x, y;
  int16_t links[4];
  int8_t count;
};
const WayPoint kWayPoints[42] = {
    {4800, 2400, {13, 34, 21, 27}, 4},     // 0
    {9600, -2400, {21, 24, 25, -1}, 3},    // 1
    {0, -7056, {7, 17, 18, -1}, 3},        // 2
    {-4656, 7056, {10, 11, -1, -1}, 2},    // 3
    {14256, 7056, {29, 30, -1, -1}, 2},    // 4
    {14256, -7056, {23, 33, -1, -1}, 2},   // 5
    {-4656, -144, {8, 9, 15, -1}, 3},      // 6
    {-4656, -7056, {2, 8, -1, -1}, 2},     // 7
    {-4656, -4944, {6, 7, 17, -1}, 3},     // 8
    {-4656, 1320, {6, 10, -1, -1}, 2},     // 9
    {-4656, 4656, {3, 9, 12, -1}, 3},      // 10
    {0, 7056, {3, 12, 20, -1}, 3},         // 11
    {0, 4656, {10, 11, 13, -1}, 3},        // 12
    {0, 2400, {0, 12, 14, -1}, 3},         // 13
    {0, 1320, {13, 15, -1, -1}, 2},        // 14
    {0, -144, {6, 14, 16, -1}, 3},         // 15
    {0, -2400, {15, 17, 19, -1}, 3},       // 16
    {0, -4944, {2, 8, 16, -1}, 3},         // 17
    {2256, -7056, {2, 22, 37, -1}, 3},     // 18
    {2256, -2400, {16, 21, 37, -1}, 3},    // 19
    {4800, 7056, {11, 34, -1, -1}, 2},     // 20
    {4800, -2400, {0, 1, 19, 35}, 3},      // 21
    {4800, -7056, {18, 35, -1, -1}, 2},    // 22
    {9600, -7056, {5, 24, -1, -1}, 2},     // 23
    {9600, -4944, {1, 23, 33, -1}, 3},     // 24
    {9600, -144, {1, 26, 32, -1}, 3},      // 25
    {9600, 1320, {25, 27, -1, -1}, 2},     // 26
    {9600, 2400, {0, 26, 28, -1}, 3},      // 27
    {9600, 4656, {27, 29, 30, -1}, 3},     // 28
    {9600, 7056, {4, 28, -1, -1}, 2},      // 29
    {14256, 4656, {28, 30, 32, -1}, 3},    // 30
    {14256, 1320, {30, 32, -1, -1}, 2},    // 31
    {14256, -144, {25, 31, 33, -1}, 3},    // 32
    {14256, -4944, {5, 24, 32, -1}, 3},    // 33
    {4800, 4040, {0, 20, 28, -1}, 3},      // 34
    {4800, -4560, {21, 22, 36, -1}, 3},    // 35
    {9600, -3960, {1, 24, 35, -1}, 3},     // 36
    {2400, -4800, {18, 19, 35, -1}, 3},    // 37
    {7520, -6800, {39, -1, -1, -1}, 1},    // 38
    {7040, -5160, {35, 36, -1, -1}, 2},    // 39
    {7200, 4960, {28, 34, -1, -1}, 2},     // 40
    {7360, 6760, {40, -1, -1, -1}, 1},     // 41
};

// The registers the routine leaves: the last constants of its run in the
// temporaries (-1: the register is one the routine restores or leaves alone).
const int64_t kRegsOnReturn[32] = {
    0,  0x801B0000, 0x28, 1,  0x24, 0x1C, 2,  0x2580, 1,  0x23, 5,  0x16, 0x13, 0xFFFFE470, 0x11, 0x1230,
    -1, -1,         -1,   -1, -1,   -1,   -1, -1,     0x1E, 0x12C0, -1, -1, -1, -1, -1, -1};

// A checked guest range; everything in it that the routine must not write
// keeps a fill pattern.
struct Region {
  const char* name;
  uint32_t address, bytes;
};
const Region kRegions[] = {
    {"scene_record_count", kSceneRecordCount, 2},
    {"scene_records", kSceneRecords, kSceneRecordSize * 48},  // six records past the scene's
    {"SceneGrid", kSceneGrid, 0x5B4},
    {"scene_slot_list", kSceneSlotList, 48},
};

uint8_t pattern(uint32_t address) { return uint8_t(address * 37u + (address >> 8) * 11u + 0x5A); }

void put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  v[at] = uint8_t(x);
  v[at + 1] = uint8_t(x >> 8);
}
void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  put16(v, at, x);
  put16(v, at + 2, x >> 16);
}

// The regions as the routine must leave them, from the fill and the scene.
std::vector<std::vector<uint8_t>> expected_tables() {
  std::vector<std::vector<uint8_t>> out;
  for (const Region& r : kRegions) {
    std::vector<uint8_t> v(r.bytes);
    for (uint32_t i = 0; i < r.bytes; i++) v[i] = pattern(r.address + i);
    out.push_back(v);
  }
  put16(out[0], 0, 42);
  std::vector<uint8_t>& rec = out[1];
  for (int n = 0; n < 42; n++) {
    const WayPoint& w = kWayPoints[n];
    const size_t at = size_t(n) * kSceneRecordSize;
    put32(rec, at + 0x00, uint32_t(w.x));
    put32(rec, at + 0x04, uint32_t(w.y));
    put16(rec, at + 0x08, 0);
    for (int j = 0; j < 4; j++) {
      put16(rec, at + 0x0A + 2 * j, w.links[j] < 0 ? 0 : uint32_t(w.links[j]));
      put16(rec, at + 0x12 + 2 * j, 160);
    }
    rec[at + 0x1A] = uint8_t(w.count);
    rec[at + 0x1B] = 0;
  }
  // one node: only cell [0][0] of each matrix, node 0's five words
  std::vector<uint8_t>& grid = out[2];
  put16(grid, 0x000, 1);
  put16(grid, 0x002, 0xFFFF);
  put16(grid, 0x18A, 0);
  put16(grid, 0x312, 60);
  put32(grid, 0x49C, uint32_t(-6400));
  put32(grid, 0x4A0, uint32_t(-8000));
  put32(grid, 0x4A4, 0);
  put32(grid, 0x544, 22400);
  put32(grid, 0x57C, 16000);
  std::vector<uint8_t>& slots = out[3];
  slots[0] = 6;
  for (int k = 0; k < 15; k++) {
    slots[0x02 + k] = 0;
    put16(slots, 0x12 + 2 * k, uint32_t(k));
  }
  return out;
}

// "" when the regions hold what they must; else the first differing byte.
std::string tables_difference() {
  const std::vector<std::vector<uint8_t>> want = expected_tables();
  for (size_t i = 0; i < want.size(); i++) {
    const Region& r = kRegions[i];
    for (uint32_t b = 0; b < r.bytes; b++) {
      if (game_ram8(r.address + b) != want[i][b]) {
        char text[128];
        std::snprintf(text, sizeof text, "%s +0x%X (0x%08X): 0x%02X, expected 0x%02X", r.name, b, r.address + b,
                      game_ram8(r.address + b), want[i][b]);
        return text;
      }
    }
  }
  return "";
}

// The unit in RAM, the tables filled with the pattern, every register but
// r0, sp and ra seeded with its own value.
GuestCpuContext setup_scene() {
  GuestCpuContext ctx = game_unit_setup({"unit16"});
  for (const Region& r : kRegions)
    for (uint32_t a = r.address; a < r.address + r.bytes; a++) *game_ram(a) = pattern(a);
  for (int r = 1; r < 32; r++)
    if (r != SP && r != RA) ctx.gpr[r] = 0x0F0F0000u + 0x111u * r;
  return ctx;
}

// What a complete run must leave: the tables, the constants in the
// temporaries, the callee-saved registers, sp and ra as on entry, the frame
// below sp holding s0 to s7 and fp.
void expect_scene_done(const GuestCpuContext& ctx, const GuestCpuContext& before) {
  EXPECT_EQ(tables_difference(), "");
  for (int r = 0; r < 32; r++) {
    const uint32_t want = kRegsOnReturn[r] < 0 ? before.gpr[r] : uint32_t(kRegsOnReturn[r]);
    EXPECT_EQ(ctx.gpr[r], want) << "r" << r;
  }
  const uint32_t frame = before.gpr[SP] - 40;
  for (int k = 0; k < 8; k++) EXPECT_EQ(game_ram32(frame + 4 * k), before.gpr[16 + k]) << "saved s" << k;
  EXPECT_EQ(game_ram32(frame + 0x20), before.gpr[FP]) << "saved fp";
}

// Interprets from the start up to the n-th arrival at pc (or the last one
// when there are fewer); returns the arrival stopped at, 0 when never.
int interpret_to_arrival(GuestCpuContext* ctx, uint32_t pc, int n) {
  // first a counting run on a copy, then the run that stops
  auto run = [pc](GuestCpuContext* c, int stop_at) {
    g_interp.abort = 0;
    psx_interp_reset_load_delay();
    int seen = 0;
    uint32_t at = kStart;
    for (int steps = 0; at != kGameTestReturn && steps < 100000 && !g_interp.abort; steps++) {
      if (at == pc && ++seen == stop_at) break;
      uint32_t next = 0;
      at = mips_interpret(c, at, psx_interp_word_at(at), &next) ? c->pc : next;
    }
    psx_interp_commit_load_delay(c);
    return seen;
  };
  const std::vector<uint8_t> ram(game_ram(0x80000000u), game_ram(0x80000000u) + 0x200000);
  GuestCpuContext probe = *ctx;
  const int arrivals = run(&probe, -1);
  std::copy(ram.begin(), ram.end(), game_ram(0x80000000u));
  if (arrivals == 0) return 0;
  const int stop_at = n < arrivals ? n : arrivals;
  return run(ctx, stop_at) == stop_at ? stop_at : 0;
}

TEST(Unit16Scene4, BuildsTheSceneTablesAndReturnsWithItsConstants) {
  GuestCpuContext ctx = setup_scene();
  const GuestCpuContext before = ctx;
  // the loops never leave the body: one entry runs the whole routine
  ASSERT_EQ(game_run_translated(&ctx, kStart), 1);
  EXPECT_EQ(ctx.pc, kGameTestReturn);
  expect_scene_done(ctx, before);

  GuestCpuContext in = setup_scene();
  ASSERT_GT(game_run_interpreted(&in, kStart), 0);
  expect_scene_done(in, before);
}

// The links as the scene draws them: read back through the table readers,
// only the slots within link_count count.
TEST(Unit16Scene4, WayPointLinks) {
  GuestCpuContext ctx = setup_scene();
  ASSERT_EQ(game_run_translated(&ctx, kStart), 1);
  ASSERT_EQ(scene_record_count(), 42);
  std::set<std::pair<int, int>> links;
  for (int n = 0; n < 42; n++) {
    const SceneRecord r = scene_record(n);
    EXPECT_EQ(r.node_index, 0) << n;
    // every way point lies inside node 0's rectangle
    const SceneNode node = scene_node(0);
    EXPECT_TRUE(r.pos_x >= node.origin_x && r.pos_x <= node.origin_x + node.extent_x) << n;
    EXPECT_TRUE(r.pos_y >= node.origin_y && r.pos_y <= node.origin_y + node.extent_y) << n;
    for (int j = 0; j < r.link_count; j++) links.insert({n, r.links[j]});
  }
  // record 21's fourth slot is written but lies beyond its count of 3
  EXPECT_EQ(scene_record(21).links[3], 35);
  EXPECT_EQ(scene_record(21).link_count, 3);
  EXPECT_EQ(links.count({21, 35}), 0u);
  // record 30 links to itself
  EXPECT_EQ(scene_record(30).links[1], 30);
  std::set<std::pair<int, int>> one_way;
  for (const auto& l : links)
    if (!links.count({l.second, l.first})) one_way.insert(l);
  const std::set<std::pair<int, int>> kOneWay = {{4, 30},  {30, 32}, {31, 30}, {34, 28}, {35, 21},
                                                 {36, 1},  {36, 24}, {37, 35}, {38, 39}, {39, 35},
                                                 {39, 36}, {40, 28}, {40, 34}, {41, 40}};
  EXPECT_EQ(one_way, kOneWay);
}

// The guest's stores during a run, by address, with their width.
std::map<uint32_t, std::vector<int>> g_stores;
GuestMemCallbacks g_bus;
void record32(uint32_t a, uint32_t v) { g_stores[a].push_back(4), g_bus.write32(a, v); }
void record16(uint32_t a, uint32_t v) { g_stores[a].push_back(2), g_bus.write16(a, v); }
void record8(uint32_t a, uint32_t v) { g_stores[a].push_back(1), g_bus.write8(a, v); }

// The own part taken up at its entry after the common steps (as after a
// poll point there): one straight run that stores each field it owns once,
// with its width, and nothing else; the end state is the uninterrupted one.
TEST(Unit16Scene4, OwnPartStoresEachOfItsFieldsOnce) {
  GuestCpuContext ctx = setup_scene();
  const GuestCpuContext before = ctx;
  ASSERT_GT(game_run_interpreted(&ctx, kStart, kOwnPart), 0);
  EXPECT_EQ(ctx.gpr[25], 4800u) << "t9 from the row loop's delay slot";

  std::map<uint32_t, std::vector<int>> want;
  for (int n = 0; n < 42; n++) {
    const uint32_t a = scene_record_address(n);
    want[a] = {4};
    want[a + 4] = {4};
    for (int j = 0; j < 4; j++)
      if (kWayPoints[n].links[j] >= 0) want[a + 0x0A + 2 * j] = {2};
    want[a + 0x1A] = {1};
  }
  int widths[5] = {};
  for (const auto& [address, w] : want) widths[w[0]]++;
  EXPECT_EQ(widths[4], 84);
  EXPECT_EQ(widths[2], 110);
  EXPECT_EQ(widths[1], 42);

  g_stores.clear();
  g_bus = ctx.mem;
  ctx.mem.write32 = record32;
  ctx.mem.write16 = record16;
  ctx.mem.write8 = record8;
  ASSERT_EQ(game_run_translated(&ctx, kOwnPart), 1);
  ctx.mem = g_bus;
  EXPECT_EQ(g_stores, want);
  expect_scene_done(ctx, before);
}

// Block lengths handed to the precise-slice check: each entry's distance to
// the next (the own part's to the end of the code); the poll point sees only
// entries, and the own part runs straight from its entry to the return.
TEST(Unit16Scene4, EntryCodeAndPollPoints) {
  std::map<uint32_t, uint32_t> length;
  uint32_t prev = kStart;
  for (uint32_t e : kResumeEntries) {
    length[prev] = (e - prev) / 4;
    prev = e;
  }
  length[prev] = (kEnd - prev) / 4;
  EXPECT_EQ(length[kStart], 19u);
  EXPECT_EQ(length[kOwnPart], 573u);

  GuestCpuContext ctx = setup_scene();
  entry_probe_start();
  EXPECT_EQ(game_run_translated(&ctx, kStart), 1);
  entry_probe_stop();
  const std::vector<EntryProbeEvent> ev = g_entry_probe.events;
  ASSERT_GE(ev.size(), 4u);
  EXPECT_EQ(ev.front(), (EntryProbeEvent{'S', kStart, 19}));
  EXPECT_EQ(ev.back(), (EntryProbeEvent{'P', kGameTestReturn, 0}));
  size_t own = 0;
  for (size_t k = 0; k < ev.size(); k++) {
    const EntryProbeEvent& e = ev[k];
    if (e.kind == 'S') {
      ASSERT_TRUE(length.count(e.pc)) << std::hex << e.pc;
      EXPECT_EQ(e.arg, length[e.pc]) << std::hex << e.pc;
      if (e.pc == kOwnPart) own = k;
    }
    if (e.kind == 'P' && k + 1 < ev.size()) {
      EXPECT_TRUE(length.count(e.pc)) << std::hex << e.pc;
    }
  }
  ASSERT_GT(own, 0u);
  EXPECT_EQ(ev[own - 1], (EntryProbeEvent{'P', kOwnPart, 0}));
  for (size_t k = own + 1; k + 1 < ev.size(); k++) EXPECT_EQ(ev[k].kind, 'F') << k;

  // taken up at the own part: the same check first, then the straight run
  ctx = setup_scene();
  ASSERT_GT(game_run_interpreted(&ctx, kStart, kOwnPart), 0);
  entry_probe_start();
  EXPECT_EQ(game_run_translated(&ctx, kOwnPart), 1);
  entry_probe_stop();
  const std::vector<EntryProbeEvent> resumed(own + ev.begin(), ev.end());
  EXPECT_EQ(g_entry_probe.events, resumed);
}

// Taken up at any entry with the registers the run had there (the third
// arrival at a loop head), the routine finishes with the same tables and
// registers; a selector that is no entry runs it from the start.
TEST(Unit16Scene4, ResumesAtEveryEntry) {
  for (uint32_t entry : kResumeEntries) {
    SCOPED_TRACE(testing::Message() << std::hex << entry);
    GuestCpuContext ctx = setup_scene();
    const GuestCpuContext before = ctx;
    ASSERT_GT(interpret_to_arrival(&ctx, entry, 3), 0);
    EXPECT_EQ(game_run_translated(&ctx, entry), 1);
    EXPECT_EQ(ctx.pc, kGameTestReturn);
    expect_scene_done(ctx, before);
  }
  GuestCpuContext ctx = setup_scene();
  const GuestCpuContext before = ctx;
  const GameEntryRecord* row = psx_game_row(kStart);
  ASSERT_NE(row, nullptr);
  ctx.pc = 0x80128F4Cu;
  row->function(&ctx, kStart);
  EXPECT_EQ(ctx.pc, kGameTestReturn);
  expect_scene_done(ctx, before);
}

}  // namespace
