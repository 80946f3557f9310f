// Game unit 16's scene 1 and scene 2 set-ups (func_801271E4, func_80127928):
// the way points, slot list and grid each leaves, the registers on return,
// the own part's stores, resuming at every entry, and every entry against
// the interpreter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "codegen_abi/current_function.h"
#include "codegen_abi/game_tables.h"
#include "core/interpreter.h"
#include "core/memory_bus.h"
#include "tests/game/entry_probe.h"
#include "tests/game/scene_tables.h"
#include "tests/game/unit_fixture.h"

namespace {

constexpr uint32_t kRecordCount = kSceneRecordCount;
constexpr uint32_t kRecords = kSceneRecords;
constexpr uint32_t kGrid = kSceneGrid;
constexpr uint32_t kSlots = kSceneSlotList;
constexpr uint8_t kFill = 0xA5;
enum { AT = 1, V0 = 2, V1 = 3, A0 = 4, T0 = 8, S0 = 16, S5 = 21, S7 = 23, GP = 28, SP = 29, FP = 30, RA = 31 };

struct Record {
  int32_t x, y;
  int16_t links[4];  // as the run leaves them (slots it does not write read 0)
  int8_t count;
};

struct Scene {
  const char* name;
  uint32_t start, end, own;
  uint32_t entries[11];  // the resume entries, in address order
  int pass[11];          // which arrival at each entry a resume test takes up
  uint32_t blocks[12];   // words from the start and each entry to the next entry
  uint32_t descriptor;
  int16_t k;             // link_values left by the common steps
  int8_t slots;
  int32_t node0[5];      // origin x, origin y, level, extent x, extent y
  std::vector<Record> records;
  int64_t regs_out[16];  // r0..r15 on return (r0 unused)
};

// clang-format off
const Scene kScene1 = {
    "func_801271E4", 0x801271E4u, 0x80127928u, 0x8012741Cu,
    {0x80127228u, 0x8012727Cu, 0x801272ACu, 0x801272D0u, 0x801272E8u, 0x80127324u,
     0x80127380u, 0x80127394u, 0x801273B8u, 0x801273F8u, 0x8012741Cu},
    {3, 6, 2, 1, 5, 1, 1, 1, 1, 1, 1},
    {17, 21, 12, 9, 6, 15, 23, 5, 9, 16, 9, 323}, 1205,
    119, 3, {-8000, -8000, 0, 24000, 24000},
    {
        {3528, 3592, {2, 1, 7, 10}, 3},
        {2968, 4096, {0, 3, 4, 0}, 3},
        {4096, 2896, {15, 0, 11, 0}, 3},
        {1832, 4096, {1, 8, 4, 0}, 3},
        {2128, 3520, {3, 1, 6, 7}, 4},
        {704, 3208, {8, 12, 9, 0}, 3},
        {1832, 2896, {8, 4, 9, 10}, 4},
        {2968, 2968, {0, 4, 10, 11}, 4},
        {1264, 3592, {3, 5, 6, 0}, 3},
        {1272, 2680, {5, 6, 12, 13}, 4},
        {2544, 2544, {6, 7, 13, 14}, 4},
        {3528, 2192, {7, 2, 14, 15}, 4},
        {704, 1592, {5, 17, 9, 0}, 3},
        {1832, 1832, {9, 10, 16, 17}, 4},
        {2968, 1832, {10, 11, 16, 18}, 4},
        {4024, 1760, {18, 2, 11, 0}, 3},
        {2680, 1280, {13, 14, 19, 20}, 4},
        {1264, 1200, {12, 19, 13, 0}, 3},
        {3528, 1200, {20, 15, 14, 0}, 3},
        {1832, 704, {20, 17, 16, 0}, 3},
        {2968, 704, {19, 18, 16, 0}, 3},
    },
    // at, v0, v1, a0-a3, t0-t7
    {0, 0x801B0000, 20, 1200, 19, 3, 16, 18, 9, 14, 13, 17, 1832, 10, 11, 704},
};

const Scene kScene2 = {
    "func_80127928", 0x80127928u, 0x80127F4Cu, 0x80127B6Cu,
    {0x80127970u, 0x801279C4u, 0x801279F4u, 0x80127A18u, 0x80127A30u, 0x80127A6Cu,
     0x80127AD0u, 0x80127AE4u, 0x80127B08u, 0x80127B48u, 0x80127B6Cu},
    {3, 6, 2, 1, 5, 1, 1, 1, 1, 1, 1},
    {18, 21, 12, 9, 6, 15, 25, 5, 9, 16, 9, 248}, 1206,
    160, 3, {-16000, -8000, 0, 12000, 16000},
    {
        {-14400, -7200, {3, 11, 0, 0}, 2},
        {-9600, 2400, {7, 8, 16, 0}, 3},
        {-4800, 7200, {17, 15, 0, 0}, 2},
        {-14400, -2400, {0, 4, 9, 0}, 3},
        {-14400, 2400, {3, 5, 7, 0}, 3},
        {-14400, 7200, {4, 6, 0, 0}, 2},
        {-12144, 7200, {5, 7, 17, 0}, 3},
        {-12144, 2400, {4, 6, 1, 0}, 3},
        {-9600, -144, {1, 9, 14, 0}, 3},
        {-9600, -2400, {3, 8, 10, 0}, 3},
        {-9600, -4944, {9, 11, 13, 0}, 3},
        {-9600, -7200, {0, 10, 12, 0}, 3},
        {-4800, -7200, {11, 13, 0, 0}, 2},
        {-4800, -4944, {10, 12, 14, 0}, 3},
        {-4800, -144, {8, 13, 15, 0}, 3},
        {-4800, 2400, {2, 14, 16, 0}, 3},
        {-7056, 2400, {1, 15, 17, 0}, 3},
        {-7056, 7200, {2, 6, 16, 0}, 3},
    },
    {0, 0x801B0000, -7056, 3, 2, 12, 14, 9, -9600, -4944, 1, -4800, 2400, 2, 6, 7200},
};
// clang-format on

const Scene* const kScenes[] = {&kScene1, &kScene2};

uint32_t rec(int n) { return scene_record_address(n); }

// Tables filled with a pattern, registers with values of their own, so that
// what a routine leaves alone shows.
GuestCpuContext setup_scene() {
  GuestCpuContext ctx = game_unit_setup({"unit16"});
  std::memset(game_ram(kRecords - 0x40), kFill, kSceneRecordSize * 40 + 0x40);
  std::memset(game_ram(kGrid - 0x10), kFill, 0x5B4 + 0x20);
  std::memset(game_ram(kSlots - 0x10), kFill, 48 + 0x20);
  std::memset(game_ram(kRecordCount - 4), kFill, 10);
  for (int r = 1; r < 32; r++)
    if (r != SP && r != RA) ctx.gpr[r] = 0x0B0B0000u + 0x101u * uint32_t(r);
  return ctx;
}

// The tables after a set-up; what the routine does not own keeps the fill
// (also the records beyond its count that an earlier scene used).
void expect_tables(const Scene& s) {
  const int n = int(s.records.size());
  EXPECT_EQ(scene_record_count(), n);
  EXPECT_EQ(game_ram16(kRecordCount + 2), 0xA5A5);
  EXPECT_EQ(game_ram16(kRecordCount - 2), 0xA5A5);
  for (int i = 0; i < n; i++) {
    SCOPED_TRACE(testing::Message() << "record " << i);
    const Record& want = s.records[size_t(i)];
    const SceneRecord r = scene_record(i);
    EXPECT_EQ(r.pos_x, want.x);
    EXPECT_EQ(r.pos_y, want.y);
    EXPECT_EQ(r.pos_z, 0);
    for (int j = 0; j < 4; j++) {
      EXPECT_EQ(r.links[j], want.links[j]) << "link " << j;
      EXPECT_EQ(r.link_values[j], s.k) << "link value " << j;
    }
    EXPECT_EQ(r.link_count, want.count);
    EXPECT_EQ(r.node_index, 0);
  }
  for (uint32_t a = kRecords - 0x40; a < kRecords; a++) ASSERT_EQ(game_ram8(a), kFill) << std::hex << a;
  for (uint32_t a = rec(n); a < rec(40); a++) ASSERT_EQ(game_ram8(a), kFill) << std::hex << a;

  EXPECT_EQ(scene_slot_count(), s.slots);
  EXPECT_EQ(game_ram8(kSlots + 0x01), kFill);
  EXPECT_EQ(game_ram8(kSlots + 0x11), kFill);
  for (int k = 0; k < 15; k++) {
    EXPECT_EQ(scene_slot_taken(k), 0) << "slot " << k;
    EXPECT_EQ(scene_slot_record(k), k) << "slot " << k;
  }
  EXPECT_EQ(game_ram8(kSlots + 48), kFill);

  EXPECT_EQ(scene_node_count(), 1);
  EXPECT_EQ(scene_exit_record(0, 0), -1);
  EXPECT_EQ(scene_next_node(0, 0), 0);
  EXPECT_EQ(scene_pair_factor(0, 0), 60);
  // with one node only cell [0][0] of each matrix is written
  for (auto cell : {scene_exit_record, scene_next_node, scene_pair_factor}) {
    EXPECT_EQ(uint16_t(cell(0, 1)), 0xA5A5);
    EXPECT_EQ(uint16_t(cell(1, 0)), 0xA5A5);
  }
  EXPECT_EQ(game_ram16(kGrid + 0x49A), 0xA5A5);
  const SceneNode node0 = scene_node(0), node1 = scene_node(1);
  const int32_t got0[5] = {node0.origin_x, node0.origin_y, node0.level, node0.extent_x, node0.extent_y};
  const int32_t got1[5] = {node1.origin_x, node1.origin_y, node1.level, node1.extent_x, node1.extent_y};
  for (int w = 0; w < 5; w++) {
    EXPECT_EQ(got0[w], s.node0[w]) << "node 0 word " << w;
    EXPECT_EQ(uint32_t(got1[w]), 0xA5A5A5A5u) << "node 1 word " << w;
  }
}

// Registers on return: the temporaries hold the run's last constants,
// everything the routine saves or must keep is as on entry.
void expect_return_regs(const Scene& s, const GuestCpuContext& before, const GuestCpuContext& after) {
  for (int r = 1; r < 16; r++) EXPECT_EQ(after.gpr[r], uint32_t(s.regs_out[r])) << "r" << r;
  for (int r = S0; r <= S7; r++) EXPECT_EQ(after.gpr[r], before.gpr[r]) << "r" << r;
  for (int r : {int(GP), int(SP), int(FP), int(RA)}) EXPECT_EQ(after.gpr[r], before.gpr[r]) << "r" << r;
}

TEST(Unit16Scene12, SetUpLeavesTheScenesTablesAndRegisters) {
  for (const Scene* s : kScenes) {
    SCOPED_TRACE(s->name);
    GuestCpuContext ctx = setup_scene();
    const GuestCpuContext before = ctx;
    psx_current_function = 0;
    ASSERT_EQ(game_run_translated(&ctx, s->start), 1);
    EXPECT_EQ(psx_current_function, s->start);
    expect_tables(*s);
    expect_return_regs(*s, before, ctx);
  }
}

// The links in use are mutual, never to the record itself and never twice;
// scene 2's legs each run along one axis.
TEST(Unit16Scene12, LinksInUseAreMutual) {
  for (const Scene* s : kScenes) {
    SCOPED_TRACE(s->name);
    GuestCpuContext ctx = setup_scene();
    ASSERT_EQ(game_run_translated(&ctx, s->start), 1);
    const int n = scene_record_count();
    auto link = [](int i, int j) { return scene_record(i).links[j]; };
    auto count = [](int i) { return scene_record(i).link_count; };
    for (int a = 0; a < n; a++) {
      std::set<int> seen;
      for (int j = 0; j < count(a); j++) {
        const int b = link(a, j);
        ASSERT_TRUE(b >= 0 && b < n) << a << " -> " << b;
        EXPECT_NE(b, a);
        EXPECT_TRUE(seen.insert(b).second) << a << " lists " << b << " twice";
        bool back = false;
        for (int k = 0; k < count(b); k++) back |= link(b, k) == a;
        EXPECT_TRUE(back) << a << " -> " << b << " is not returned";
        if (s == &kScene2) {
          const SceneRecord ra = scene_record(a), rb = scene_record(b);
          EXPECT_TRUE(ra.pos_x == rb.pos_x || ra.pos_y == rb.pos_y) << a << " -> " << b;
        }
      }
    }
  }
  // record 0 of scene 1 has a fourth link beyond its count, which is not returned
  GuestCpuContext ctx = setup_scene();
  ASSERT_EQ(game_run_translated(&ctx, kScene1.start), 1);
  EXPECT_EQ(scene_record(0).links[3], 10);
  EXPECT_EQ(scene_record(0).link_count, 3);
}

// Write callbacks that count the own part's stores on their way to the bus.
struct StoreLog {
  std::vector<std::pair<uint32_t, int>> stores;  // address, width
};
StoreLog g_log;
void log_write32(uint32_t a, uint32_t v) {
  g_log.stores.push_back({a, 4});
  kPsxMemCallbacks.write32(a, v);
}
void log_write16(uint32_t a, uint32_t v) {
  g_log.stores.push_back({a, 2});
  kPsxMemCallbacks.write16(a, v);
}
void log_write8(uint32_t a, uint32_t v) {
  g_log.stores.push_back({a, 1});
  kPsxMemCallbacks.write8(a, v);
}

// Interprets from the function's start until the pc reaches `target` for
// the `nth` time (1 = the first); the context is then as a poll point at
// that pc would leave it.  False when the routine returns first.
bool interpret_until(GuestCpuContext* ctx, uint32_t start, uint32_t target, int nth) {
  psx_interp_reset_load_delay();
  uint32_t pc = start;
  for (int steps = 0; steps < 100000 && pc != kGameTestReturn; steps++) {
    if (pc == target && --nth == 0) {
      psx_interp_commit_load_delay(ctx);
      return true;
    }
    uint32_t next = 0;
    pc = mips_interpret(ctx, pc, psx_interp_word_at(pc), &next) ? ctx->pc : next;
  }
  return false;
}

TEST(Unit16Scene12, OwnPartStoresEachFieldOnceInsideItsRecords) {
  struct {
    const Scene* s;
    size_t words, halves, bytes, zeros;
  } const kCases[] = {{&kScene1, 42, 73, 21, 3}, {&kScene2, 36, 50, 18, 2}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.s->name);
    GuestCpuContext ctx = setup_scene();
    ASSERT_TRUE(interpret_until(&ctx, c.s->start, c.s->own, 1));
    ctx.mem.write32 = log_write32;
    ctx.mem.write16 = log_write16;
    ctx.mem.write8 = log_write8;
    g_log.stores.clear();
    ASSERT_EQ(game_run_translated(&ctx, c.s->own), 1);
    size_t w[5] = {};
    std::set<uint32_t> seen;
    for (auto [a, width] : g_log.stores) {
      w[width]++;
      EXPECT_TRUE(seen.insert(a).second) << std::hex << a << " stored twice";
      EXPECT_GE(a, kRecords);
      EXPECT_LE(a + uint32_t(width), rec(int(c.s->records.size())));
    }
    EXPECT_EQ(w[4], c.words);
    EXPECT_EQ(w[2], c.halves);
    EXPECT_EQ(w[1], c.bytes);
    expect_tables(*c.s);
  }
}

// Taken up at any entry with the registers a poll point there would leave
// (inside the loops a later pass: record 2, record 1's second link slot,
// slot 4), the routine ends with the same tables and registers as a run
// straight through; the function start is recorded only when a run begins
// there.
TEST(Unit16Scene12, ResumingAtEveryEntryGivesTheSameTables) {
  for (const Scene* s : kScenes) {
    for (int e = 0; e < 11; e++) {
      const uint32_t entry = s->entries[e];
      SCOPED_TRACE(testing::Message() << s->name << std::hex << " at 0x" << entry);
      GuestCpuContext ctx = setup_scene();
      const GuestCpuContext before = ctx;
      ASSERT_TRUE(interpret_until(&ctx, s->start, entry, s->pass[e]));
      psx_current_function = 0x12345678u;
      ASSERT_EQ(game_run_translated(&ctx, entry), 1);
      EXPECT_EQ(psx_current_function, 0x12345678u);
      expect_tables(*s);
      expect_return_regs(*s, before, ctx);
    }
  }
}

TEST(Unit16Scene12, APcThatIsNoEntryRunsFromTheStart) {
  GuestCpuContext ctx = setup_scene();
  const GuestCpuContext before = ctx;
  const GameEntryRecord* row = psx_game_row(kScene1.start);
  ASSERT_NE(row, nullptr);
  psx_current_function = 0;
  ctx.pc = 0x80127230u;
  row->function(&ctx, kScene1.start);
  EXPECT_EQ(ctx.pc, kGameTestReturn);
  EXPECT_EQ(psx_current_function, kScene1.start);
  expect_tables(kScene1);
  expect_return_regs(kScene1, before, ctx);
}

TEST(Unit16Scene12, Scene2StoresV0AsItFindsItWhenResumedAtItsOwnPart) {
  GuestCpuContext ctx = setup_scene();
  ASSERT_TRUE(interpret_until(&ctx, kScene2.start, kScene2.own, 1));
  EXPECT_EQ(int32_t(ctx.gpr[V0]), -14400);
  ctx.gpr[V0] = 1234;
  ASSERT_EQ(game_run_translated(&ctx, kScene2.own), 1);
  for (int n : {0, 3, 4, 5}) EXPECT_EQ(scene_record(n).pos_x, 1234) << "record " << n;
  EXPECT_EQ(scene_record(1).pos_x, -9600);
}

TEST(Unit16Scene12, RowsAndDescriptors) {
  game_unit_setup({"unit16"});
  const GameTables* t = psx_game_tables();
  ASSERT_NE(t, nullptr);
  for (const Scene* s : kScenes) {
    SCOPED_TRACE(s->name);
    EXPECT_EQ(t->descriptors[s->descriptor].start, s->start);
    EXPECT_EQ(t->descriptors[s->descriptor].length, s->end - s->start);
    const GameEntryRecord* start = psx_game_row(s->start);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->resume, 0u);
    int rows = 0;
    for (uint32_t pc = s->start; pc < s->end; pc += 4) {
      const GameEntryRecord* row = psx_game_row(pc);
      if (row == nullptr) continue;
      rows++;
      SCOPED_TRACE(testing::Message() << std::hex << pc);
      EXPECT_EQ(row->resume, pc == s->start ? 0u : pc);
      EXPECT_TRUE(pc == s->start || std::count(std::begin(s->entries), std::end(s->entries), pc) == 1);
      EXPECT_EQ(row->desc_index, s->descriptor);
      EXPECT_EQ(row->desc_count, 1u);
      EXPECT_EQ(row->function, start->function);
    }
    EXPECT_EQ(rows, 12);
  }
}

// The entry code as a run arrives at each entry: every slice check gets its
// block's length, every poll is handed a pc that the body takes up at once
// with its own entry code, and the link-slot loop's closing branch polls
// its head while it loops and the record count test when it ends.
TEST(Unit16Scene12, EntryCodeAndPollsOfARunStraightThrough) {
  for (const Scene* s : kScenes) {
    SCOPED_TRACE(s->name);
    GuestCpuContext ctx = setup_scene();
    entry_probe_start();
    ASSERT_EQ(game_run_translated(&ctx, s->start), 1);
    entry_probe_stop();
    const std::vector<EntryProbeEvent>& ev = g_entry_probe.events;
    ASSERT_GE(ev.size(), 3u);
    EXPECT_EQ(ev[0], (EntryProbeEvent{'S', s->start, s->blocks[0]}));
    EXPECT_EQ(ev[1], (EntryProbeEvent{'F', s->start, 0}));
    EXPECT_EQ(ev.back(), (EntryProbeEvent{'P', kGameTestReturn, 0}));
    int slot_head = 0, count_test = 0;
    for (size_t i = 0; i + 1 < ev.size(); i++) {
      if (ev[i].kind == 'S' && i > 0) {
        const uint32_t* e = std::find(std::begin(s->entries), std::end(s->entries), ev[i].pc);
        ASSERT_NE(e, std::end(s->entries)) << std::hex << ev[i].pc;
        EXPECT_EQ(ev[i].arg, s->blocks[1 + (e - std::begin(s->entries))]) << std::hex << ev[i].pc;
        EXPECT_EQ(ev[i + 1], (EntryProbeEvent{'F', ev[i].pc, 0}));
      }
      if (ev[i].kind == 'P') {
        EXPECT_EQ(ev[i + 1], (EntryProbeEvent{'S', ev[i].pc, ev[i + 1].arg})) << i;
        slot_head += ev[i].pc == s->entries[1];
        count_test += ev[i].pc == s->entries[2];
      }
    }
    const int n = int(s->records.size());
    EXPECT_EQ(slot_head, 3 * n);
    EXPECT_EQ(count_test, n);
  }
}

// Taken up at the own part: one slice check with the whole run's length,
// fetches at the entry and each line after it, and the return's poll.
TEST(Unit16Scene12, ResumedAtTheOwnPartTheEntryCodeRunsOnce) {
  for (const Scene* s : kScenes) {
    SCOPED_TRACE(s->name);
    GuestCpuContext ctx = setup_scene();
    ASSERT_TRUE(interpret_until(&ctx, s->start, s->own, 1));
    entry_probe_start();
    ASSERT_EQ(game_run_translated(&ctx, s->own), 1);
    entry_probe_stop();
    std::vector<EntryProbeEvent> want = {{'S', s->own, s->blocks[11]}, {'F', s->own, 0}};
    for (uint32_t pc = (s->own + 16) & ~15u; pc < s->end; pc += 16) want.push_back({'F', pc, 0});
    want.push_back({'P', kGameTestReturn, 0});
    EXPECT_EQ(g_entry_probe.events, want);
  }
}

}  // namespace
