// PGXP shadow state and memory hooks.
//
// Case groups:
//   PgxpState.*        enable and lazy allocation, generation, suspension, switch resolution
//   PgxpMap.*          guest addresses to cells
//   PgxpLoad.*         loads (r0, whole-word retarget, halfwords, bytes)
//   PgxpStore.*        stores (r0, partial widths, SH into a stale word, CPU-mode doubles)
//   PgxpCop2.*         GTE transfers and the SXY mirror
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/memory_map.h"
#include "devices/gte_caches.h"
#include "devices/pgxp_memory.h"
#include "platform/host_env.h"
#include "tests/devices/pgxp_fixture.h"

namespace {

using namespace pgxp_test;

constexpr uint32_t kLB = 0x20, kLH = 0x21, kLWL = 0x22, kLW = 0x23, kLHU = 0x25, kLWR = 0x26;
constexpr uint32_t kSB = 0x28, kSH = 0x29, kSWL = 0x2A, kSW = 0x2B, kSWR = 0x2E;

// ---- State ------------------------------------------------------------------

TEST(PgxpState, NothingAllocatedUntilEnabledAndStoreRingEmpty) {
  test_reset_machine();
  EXPECT_EQ(g_pgxp.table, nullptr);
  EXPECT_EQ(psx_pgxp_is_active(), 0);
  const PgxpStoreRecord* records = nullptr;
  uint32_t capacity = 99;
  EXPECT_EQ(psx_pgxp_store_ring(&records, &capacity), 0u);
  EXPECT_EQ(capacity, 0u);
  // Hooks while inactive change nothing.
  GuestCpuContext ctx{};
  psx_pgxp_track_load(&ctx, itype(kLW, 0, 8, 0), 0x80001000, 5);
  EXPECT_EQ(g_pgxp.regs[8].generation, 0u);
  ASSERT_EQ(psx_pgxp_set_enabled(1), 1);
  EXPECT_NE(g_pgxp.table, nullptr);
  EXPECT_EQ(psx_pgxp_store_ring(&records, &capacity), 0u);
  EXPECT_EQ(capacity, kPgxpStoreRingRecords);
}

TEST_F(PgxpTest, SwitchingOffAndOnDropsEveryShadow) {
  reg(8) = precise_cell(5, fx(5.5), 0);
  psx_pgxp_set_enabled(0);
  EXPECT_EQ(psx_pgxp_is_active(), 0);
  psx_pgxp_set_enabled(1);
  EXPECT_FALSE(current(reg(8)));
  // Setting the same state again is no change and keeps shadows.
  reg(8) = precise_cell(5, fx(5.5), 0);
  psx_pgxp_set_enabled(1);
  EXPECT_TRUE(current(reg(8)));
}

TEST_F(PgxpTest, BumpWhileSuspendedWaitsForTheMatchingResume) {
  const uint32_t g = g_pgxp.generation;
  EXPECT_EQ(psx_pgxp_suspend(), 0);
  psx_pgxp_suspend();
  psx_pgxp_bump_generation();
  EXPECT_EQ(g_pgxp.generation, g);
  EXPECT_EQ(psx_pgxp_resume(), 1);  // depth left
  EXPECT_EQ(g_pgxp.generation, g);
  EXPECT_EQ(psx_pgxp_resume(), 1);  // active again
  EXPECT_EQ(g_pgxp.generation, g + 1);
  EXPECT_EQ(psx_pgxp_resume(), 0);  // depth 0: nothing
  EXPECT_EQ(g_pgxp.generation, g + 1);
}

TEST_F(PgxpTest, GenerationWrapClearsEverythingAndRestartsAtOne) {
  reg(8) = precise_cell(5, fx(5.5), 0);
  *mem(0x80001000) = precise_cell(7, 0, 0);
  g_pgxp.reg_slots[8] = PgxpDoubleSlot{1.5, 1, g_pgxp.generation};
  psx_pgxp_set_generation(0xFFFFFFFF);
  reg(9) = precise_cell(9, 0, 0);
  psx_pgxp_bump_generation();
  EXPECT_EQ(g_pgxp.generation, 1u);
  EXPECT_EQ(reg(8).value, 0u);
  EXPECT_EQ(reg(9).generation, 0u);
  EXPECT_EQ(mem(0x80001000)->value, 0u);
  EXPECT_EQ(g_pgxp.reg_slots[8].generation, 0u);
}

TEST_F(PgxpTest, ProjectionCorrectionChangeBumps) {
  const uint32_t g = g_pgxp.generation;
  psx_pgxp_set_projection_correction(1);
  psx_pgxp_set_projection_correction(1);
  EXPECT_EQ(g_pgxp.generation, g + 1);
}

// Switch resolution: environment, settings, mod request, netplay.
struct ResolveCase {
  const char* name;
  const char* env_geometry;  // nullptr = unset
  const char* env_cpu;
  const char* env_culling;
  PgxpSettingsInput in;
  int request;  // -1 none, else (on, cpu, culling) all = request
  PgxpSwitches want;
};

TEST(PgxpState, ResolveSwitches) {
  const PgxpSettingsInput none{};
  PgxpSettingsInput settings_all{1, 1, 1, 0.75f, 1, 1, 1, 1, 0, 0};
  PgxpSettingsInput netplay = settings_all;
  netplay.netplay = 1;
  PgxpSettingsInput mod_only = settings_all;
  mod_only.mod_only = 1;
  const ResolveCase cases[] = {
      {"defaults", nullptr, nullptr, nullptr, none, -1, {0, 0, 0, 0}},
      {"settings", nullptr, nullptr, nullptr, settings_all, -1, {1, 1, 1, 0}},
      {"empty cpu env is off", nullptr, "", nullptr, settings_all, -1, {1, 1, 0, 0}},
      {"env culling", nullptr, nullptr, "1", settings_all, -1, {1, 1, 1, 1}},
      {"netplay drops culling", nullptr, nullptr, "1", netplay, -1, {1, 1, 1, 0}},
      {"culling needs geometry", "0", nullptr, "1", settings_all, -1, {0, 1, 1, 0}},
      {"mod only ignores settings", nullptr, nullptr, nullptr, mod_only, -1, {0, 0, 0, 0}},
      {"mod request", nullptr, nullptr, nullptr, mod_only, 1, {1, 1, 1, 1}},
      {"env geometry", "yes", nullptr, nullptr, none, -1, {1, 0, 0, 0}},
  };
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(c.name);
    test_reset_machine();
    auto env = [](const char* name, const char* v) {
      if (v != nullptr) host_env_set(name, v);
      else host_env_unset(name);
    };
    env("PSX_GEOMETRY_CORRECTION", c.env_geometry);
    env("PSX_PGXP_CPU_MODE", c.env_cpu);
    env("PSX_PGXP_CULLING", c.env_culling);
    host_env_unset("PSX_PERSPECTIVE_TEXTURING");
    if (c.request >= 0) psx_pgxp_mod_request(c.request, c.request, c.request);
    PgxpSwitches out{};
    PgxpSwitchReport report{};
    psx_pgxp_resolve_switches(&out, &c.in, &report);
    EXPECT_EQ(out.geometry, c.want.geometry);
    EXPECT_EQ(out.perspective, c.want.perspective);
    EXPECT_EQ(out.cpu_mode, c.want.cpu_mode);
    EXPECT_EQ(out.culling, c.want.culling);
    EXPECT_EQ(psx_pgxp_cpu_mode(), c.want.cpu_mode);
    EXPECT_EQ(psx_pgxp_culling(), c.want.culling);
    EXPECT_EQ(psx_gte_geometry_correction_enabled(), c.want.geometry != 0);
    // Geometry correction or perspective texturing switch PGXP on.
    EXPECT_EQ(psx_pgxp_setting_enabled(), (c.want.geometry | c.want.perspective) != 0 ? 1 : 0);
    EXPECT_EQ(psx_pgxp_mod_request_peek(nullptr, nullptr), 0) << "request taken";
    EXPECT_EQ(report.requested, c.request > 0 ? 1 : 0);
    if (c.in.tolerance_given == 0) {
      EXPECT_EQ(psx_pgxp_tolerance(), -1.0f);
      EXPECT_EQ(psx_pgxp_position_fallback(), 0);
    } else {
      EXPECT_EQ(psx_pgxp_tolerance(), 0.75f);
      EXPECT_EQ(psx_pgxp_position_fallback(), 1);
    }
  }
  host_env_unset("PSX_GEOMETRY_CORRECTION");
  host_env_unset("PSX_PGXP_CPU_MODE");
  host_env_unset("PSX_PGXP_CULLING");
  test_reset_machine();
}

// ---- Mapping ------------------------------------------------------------------

TEST_F(PgxpTest, AddressesMapToCellsByRegion) {
  // RAM through its segments and 2 MiB mirrors; byte addresses share a word's cell.
  PgxpCell* c = psx_pgxp_cell_peek(0x80001000);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c, &g_pgxp.table[0x400]);
  for (uint32_t a : {0x00001000u, 0xA0001000u, 0x80201000u, 0x80001003u}) EXPECT_EQ(psx_pgxp_cell_peek(a), c) << std::hex << a;
  EXPECT_EQ(psx_pgxp_cell_peek(0x80800010), &g_pgxp.table[0x200004]);  // extra-RAM window
  EXPECT_EQ(psx_pgxp_cell_peek(0x1F000008), &g_pgxp.table[0x400002]);  // expansion area
  EXPECT_EQ(psx_pgxp_cell_peek(0x1F8003FC), &g_pgxp.scratch[0xFF]);
  EXPECT_EQ(psx_pgxp_cell_peek(0x9F800004), &g_pgxp.scratch[1]);
  for (uint32_t a : {0x1F801810u, 0x1F100000u, 0xBFC00000u, 0x01000000u}) EXPECT_EQ(psx_pgxp_cell_peek(a), nullptr) << std::hex << a;
}

TEST(PgxpMap, OnlyScratchpadCellsBeforeTheTableExists) {
  test_reset_machine();
  EXPECT_EQ(psx_pgxp_cell_peek(0x80001000), nullptr);
  EXPECT_EQ(psx_pgxp_cell_peek(0x1F800000), &g_pgxp.scratch[0]);
}

// ---- Loads ------------------------------------------------------------------------

TEST_F(PgxpTest, LoadIntoR0ChangesNoShadow) {
  *mem(0x80001000) = precise_cell(0x00050004, fx(4.25), fx(5.5));
  const PgxpCell before = reg(0);
  psx_pgxp_track_load(&ctx, itype(kLW, 4, 0, 0), 0x80001000, 0x00050004);
  EXPECT_EQ(std::memcmp(&reg(0), &before, sizeof before), 0);
}

TEST_F(PgxpTest, WholeWordLoadRetargetsAndCopies) {
  *mem(0x80001000) = precise_cell(0x00050004, fx(4.25), fx(5.5), 300, kPgxpPerspValid);
  g_pgxp.reg_slots[8] = PgxpDoubleSlot{2.0, 2, g_pgxp.generation};
  // The high half changed in memory: x survives, y, z and perspective go.
  psx_pgxp_track_load(&ctx, itype(kLW, 4, 8, 0), 0x80001000, 0x00060004);
  EXPECT_EQ(reg(8).value, 0x00060004u);
  EXPECT_EQ(reg(8).flags, kPgxpXValid);
  EXPECT_EQ(reg(8).x, fx(4.25));
  EXPECT_EQ(g_pgxp.reg_slots[8].generation, 0u) << "the load drops the register's double";
  // LWL at offset 3 and LWR at offset 0 are whole words too; elsewhere fresh.
  *mem(0x80001000) = precise_cell(0x00050004, fx(4.25), fx(5.5));
  psx_pgxp_track_load(&ctx, itype(kLWL, 4, 9, 3), 0x80001003, 0x00050004);
  EXPECT_EQ(reg(9).flags, kPgxpXValid | kPgxpYValid);
  psx_pgxp_track_load(&ctx, itype(kLWR, 4, 9, 0), 0x80001000, 0x00050004);
  EXPECT_EQ(reg(9).flags, kPgxpXValid | kPgxpYValid);
  psx_pgxp_track_load(&ctx, itype(kLWR, 4, 9, 1), 0x80001001, 0x00000500);
  EXPECT_EQ(reg(9).flags, 0);
  EXPECT_TRUE(current(reg(9)));
  psx_pgxp_track_load(&ctx, itype(kLB, 4, 9, 0), 0x80001000, 4);
  EXPECT_EQ(reg(9).flags, 0);
  // A word with no cell (I/O) gives a fresh shadow.
  psx_pgxp_track_load(&ctx, itype(kLW, 4, 9, 0), 0x1F801814, 0x1234);
  EXPECT_TRUE(current(reg(9)));
  EXPECT_EQ(reg(9).value, 0x1234u);
  EXPECT_EQ(reg(9).flags, 0);
}

TEST_F(PgxpTest, HalfwordLoadsTakeTheAddressedHalf) {
  *mem(0x80001000) = precise_cell(0xFFFB0004, fx(4.25), fx(-4.75), 0, kPgxpYDeviates);
  // LH of the high half: x = the cell's y, y = the exact sign extension.
  psx_pgxp_track_load(&ctx, itype(kLH, 4, 8, 2), 0x80001002, 0xFFFFFFFB);
  EXPECT_EQ(reg(8).x, fx(-4.75));
  EXPECT_EQ(reg(8).y, int32_t(0xFFFF0000u));
  EXPECT_EQ(reg(8).flags, kPgxpXValid | kPgxpYValid | kPgxpXDeviates);
  // LHU of the low half.
  psx_pgxp_track_load(&ctx, itype(kLHU, 4, 9, 0), 0x80001000, 0x0004);
  EXPECT_EQ(reg(9).x, fx(4.25));
  EXPECT_EQ(reg(9).y, 0);
  EXPECT_EQ(reg(9).flags, kPgxpXValid | kPgxpYValid);
  // A half that no longer matches memory's shadow: only the exact extension.
  psx_pgxp_track_load(&ctx, itype(kLHU, 4, 9, 0), 0x80001000, 0x0007);
  EXPECT_EQ(reg(9).flags, kPgxpYValid);
}

// ---- Stores -------------------------------------------------------------------------

TEST_F(PgxpTest, StoreFromR0GivesAFreshZero) {
  *mem(0x80001000) = precise_cell(0x00050004, fx(4.25), fx(5.5));
  psx_pgxp_track_store(&ctx, itype(kSW, 4, 0, 0), 0x80001000, 0);
  EXPECT_TRUE(current(*mem(0x80001000)));
  EXPECT_EQ(mem(0x80001000)->value, 0u);
  EXPECT_EQ(mem(0x80001000)->flags, 0);
}

TEST_F(PgxpTest, WholeWordStoreCopiesTheRegisterAndRecordsIt) {
  uint32_t pc = 0x80012345, frame = 77;
  psx_pgxp_set_ring_sources(&pc, &frame);
  reg(8) = precise_cell(0x00050004, fx(4.25), fx(5.5), 300);
  psx_pgxp_track_store(&ctx, itype(kSW, 4, 8, 0), 0x80001000, 0x00050004);
  const PgxpCell& m = *mem(0x80001000);
  EXPECT_EQ(m.x, fx(4.25));
  EXPECT_EQ(m.z, 300);
  const PgxpStoreRecord* ring = nullptr;
  uint32_t capacity = 0;
  ASSERT_EQ(psx_pgxp_store_ring(&ring, &capacity), 1u);
  EXPECT_EQ(ring[0].op, 0x2B);
  EXPECT_EQ(ring[0].reg, 8);
  EXPECT_EQ(ring[0].src_live, 1);
  EXPECT_EQ(ring[0].pc, pc);
  EXPECT_EQ(ring[0].frame, frame);
  EXPECT_EQ(ring[0].dst_flags, kPgxpXValid | kPgxpYValid | kPgxpZValid);
  EXPECT_EQ(ring[0].x, fx(4.25));
  // SWL at offset 3 is a whole word; at other offsets the cell is dropped.
  psx_pgxp_track_store(&ctx, itype(kSWL, 4, 8, 3), 0x80001007, 0x00050004);
  EXPECT_EQ(mem(0x80001004)->flags, kPgxpXValid | kPgxpYValid | kPgxpZValid);
  psx_pgxp_track_store(&ctx, itype(kSWL, 4, 8, 1), 0x80001005, 0x00050004);
  EXPECT_EQ(mem(0x80001004)->generation, 0u);
  psx_pgxp_track_store(&ctx, itype(kSWR, 4, 8, 0), 0x80001004, 0x00050004);
  EXPECT_TRUE(current(*mem(0x80001004)));
  psx_pgxp_track_store(&ctx, itype(kSWR, 4, 8, 2), 0x80001006, 0x00050004);
  EXPECT_EQ(mem(0x80001004)->generation, 0u);
  psx_pgxp_set_ring_sources(nullptr, nullptr);
}

TEST_F(PgxpTest, ByteStoreKeepsTheOtherHalf) {
  *mem(0x80001000) = precise_cell(0x00050004, fx(4.25), fx(5.5), 300, kPgxpPerspValid | kPgxpYDeviates);
  psx_pgxp_track_store(&ctx, itype(kSB, 4, 8, 1), 0x80001001, 0xAB);
  const PgxpCell& m = *mem(0x80001000);
  EXPECT_EQ(m.value, 0x0005AB04u);
  EXPECT_EQ(m.flags, kPgxpYValid | kPgxpYDeviates);
  EXPECT_EQ(m.y, fx(5.5));
  EXPECT_EQ(m.z, 0);
  // Into a stale word a byte store does nothing.
  mem(0x80001000)->generation = 0;
  psx_pgxp_track_store(&ctx, itype(kSB, 4, 8, 0), 0x80001000, 0x11);
  EXPECT_EQ(mem(0x80001000)->value, 0x0005AB04u);
}

TEST_F(PgxpTest, HalfwordStoreIntoAStaleWordStartsANewShadow) {
  reg(8) = precise_cell(0x00000007, fx(7.5), 0);
  psx_pgxp_track_store(&ctx, itype(kSH, 4, 8, 2), 0x80001002, 0x00000007);
  const PgxpCell& m = *mem(0x80001000);
  EXPECT_TRUE(current(m));
  EXPECT_EQ(m.value, 0x00070000u) << "the other half reads as 0";
  EXPECT_EQ(m.flags, kPgxpYValid);
  EXPECT_EQ(m.y, fx(7.5));
  // A register whose low half differs gives no precision.
  reg(9) = precise_cell(0x00000008, fx(8.5), 0);
  psx_pgxp_track_store(&ctx, itype(kSH, 4, 9, 0), 0x80001000, 0x00000009);
  EXPECT_EQ(mem(0x80001000)->value, 0x00070009u);
  EXPECT_EQ(mem(0x80001000)->flags, kPgxpYValid);
}

TEST_F(PgxpTest, CpuModeDoublesBecomePreciseOnStore) {
  psx_pgxp_set_cpu_mode(1);
  g_pgxp.reg_slots[8] = PgxpDoubleSlot{5.75, 5, g_pgxp.generation};
  psx_pgxp_track_store(&ctx, itype(kSW, 4, 8, 0), 0x80001000, 5);
  EXPECT_EQ(mem(0x80001000)->x, fx(5.75));
  EXPECT_EQ(mem(0x80001000)->flags, kPgxpXValid | kPgxpYValid);
  // A double in (w + 1, w + 2) deviates; one two pixels off is not used.
  g_pgxp.reg_slots[8] = PgxpDoubleSlot{6.5, 5, g_pgxp.generation};
  psx_pgxp_track_store(&ctx, itype(kSH, 4, 8, 2), 0x80001002, 5);
  EXPECT_EQ(mem(0x80001000)->y, fx(6.5));
  EXPECT_EQ(mem(0x80001000)->flags, kPgxpXValid | kPgxpYValid | kPgxpYDeviates);
  g_pgxp.reg_slots[8] = PgxpDoubleSlot{7.0, 5, g_pgxp.generation};
  psx_pgxp_track_store(&ctx, itype(kSW, 4, 8, 0), 0x80001000, 5);
  EXPECT_EQ(mem(0x80001000)->flags, 0);
}

TEST_F(PgxpTest, HostWritesInvalidateTheWord) {
  *mem(0x80001000) = precise_cell(5, 0, 0);
  psx_pgxp_invalidate_word(0x00001000);
  EXPECT_EQ(mem(0x80001000)->generation, 0u);
}

// ---- GTE transfers ---------------------------------------------------------------------

TEST_F(PgxpTest, TransfersBetweenRegistersAndTheGte) {
  reg(8) = precise_cell(word(10, 20), fx(10.25), fx(20.5));
  psx_pgxp_track_cop2(&ctx, cop2(4, 8, 14), word(10, 20), 0);  // MTC2 r8 -> SXY2
  EXPECT_EQ(g_pgxp.gte_data[14].x, fx(10.25));
  EXPECT_EQ(g_pgxp.gte_data[15].x, fx(10.25)) << "SXYP mirrors SXY2";
  psx_pgxp_track_cop2(&ctx, cop2(0, 9, 15), word(10, 20), 0);  // MFC2 r9 <- SXYP
  EXPECT_EQ(reg(9).y, fx(20.5));
  psx_pgxp_track_cop2(&ctx, cop2(0, 0, 15), word(10, 20), 0);  // MFC2 into r0
  EXPECT_EQ(reg(0).generation, 0u);
  // Without CPU mode CFC2 gives a fresh shadow and CTC2 a fresh control cell.
  g_pgxp.gte_ctrl[5] = precise_cell(3, fx(3.5), 0);
  psx_pgxp_track_cop2(&ctx, cop2(2, 10, 5), 3, 0);
  EXPECT_EQ(reg(10).flags, 0);
  psx_pgxp_track_cop2(&ctx, cop2(6, 8, 6), word(10, 20), 0);
  EXPECT_EQ(g_pgxp.gte_ctrl[6].flags, 0);
  psx_pgxp_set_cpu_mode(1);
  psx_pgxp_track_cop2(&ctx, cop2(2, 10, 5), 3, 0);
  EXPECT_EQ(reg(10).x, fx(3.5));
  psx_pgxp_track_cop2(&ctx, cop2(6, 8, 6), word(10, 20), 0);
  EXPECT_EQ(g_pgxp.gte_ctrl[6].x, fx(10.25));
}

TEST_F(PgxpTest, Lwc2AndSwc2MoveShadowsThroughMemory) {
  *mem(0x80001000) = precise_cell(word(3, 4), fx(3.5), fx(4.5));
  psx_pgxp_track_cop2(&ctx, itype(0x32, 4, 15, 0), word(3, 4), 0x80001000);  // LWC2 SXYP
  EXPECT_EQ(g_pgxp.gte_data[15].x, fx(3.5));
  EXPECT_EQ(g_pgxp.gte_data[14].x, fx(3.5)) << "a write to SXYP lands in SXY2";
  psx_pgxp_track_cop2(&ctx, itype(0x3A, 4, 14, 8), word(3, 4), 0x80001008);  // SWC2 SXY2
  EXPECT_EQ(mem(0x80001008)->y, fx(4.5));
  const PgxpStoreRecord* ring = nullptr;
  ASSERT_EQ(psx_pgxp_store_ring(&ring, nullptr), 1u);
  EXPECT_EQ(ring[0].op, 0x3A);
  EXPECT_EQ(ring[0].reg, 14);
}

}  // namespace
