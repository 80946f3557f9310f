// PGXP vertex lookups, checkpoints and diagnostics.
//
// Case groups:
//   PgxpLookup.Word*        word lookup outcomes and the miss ring
//   PgxpLookup.Vertex*      shadow, fallback, agreement forms, tolerance, rebase
//   PgxpCheckpoint.*        nesting, rollback of memory and registers, wrap overflow, restore
//   PgxpDiagnostics.*       triangle ring pass flag, shadow query
#include "devices/gte_caches.h"
#include "tests/devices/pgxp_fixture.h"

namespace {

using namespace pgxp_test;

constexpr uint32_t kAddr = 0x80002000;

class PgxpLookup : public PgxpTest {
 protected:
  int lookup(uint32_t address, uint32_t w, int32_t* x = nullptr, int32_t* y = nullptr, int16_t* z = nullptr) {
    return psx_pgxp_vertex_lookup(address, w, int16_t(w), int16_t(w >> 16), x, y, z);
  }
};

TEST_F(PgxpLookup, WordLookupOutcomesAndMisses) {
  const uint32_t w = word(5, 6);
  int32_t x = 0, y = 0;
  uint16_t z = 9;
  EXPECT_EQ(psx_pgxp_word_lookup(0x1F801810, w, &x, &y, &z), 0);  // no cell
  EXPECT_EQ(psx_pgxp_word_lookup(kAddr, w, &x, &y, &z), 0);       // never written
  *mem(kAddr) = precise_cell(word(5, 7), fx(5.5), fx(7.5));
  EXPECT_EQ(psx_pgxp_word_lookup(kAddr, w, &x, &y, &z), 0);  // another word
  *mem(kAddr) = precise_cell(w, fx(5.5), fx(6.5));
  mem(kAddr)->flags = kPgxpXValid;
  EXPECT_EQ(psx_pgxp_word_lookup(kAddr, w, &x, &y, &z), 0);  // partial
  // x and y but no depth: written, counted as no_z, answered 0.
  *mem(kAddr) = precise_cell(w, fx(5.5), fx(6.5));
  EXPECT_EQ(psx_pgxp_word_lookup(kAddr, w, &x, &y, &z), 0);
  EXPECT_EQ(x, fx(5.5));
  EXPECT_EQ(y, fx(6.5));
  EXPECT_EQ(z, 0);
  *mem(kAddr) = precise_cell(w, fx(5.5), fx(6.5), 400);
  EXPECT_EQ(psx_pgxp_word_lookup(kAddr, w, &x, &y, &z), 1);
  EXPECT_EQ(z, 400);
  PgxpStats st{};
  psx_pgxp_stats_copy(&st);
  EXPECT_EQ(st.word_lookups, 6u);
  EXPECT_EQ(st.word_untracked, 2u);
  EXPECT_EQ(st.word_mismatch, 1u);
  EXPECT_EQ(st.word_partial, 1u);
  EXPECT_EQ(st.word_no_z, 1u);
  EXPECT_EQ(st.word_hit, 1u);
  const PgxpMissRecord* ring = nullptr;
  ASSERT_EQ(psx_pgxp_miss_ring(&ring, nullptr), 5u);
  const uint8_t reasons[5] = {1, 1, 2, 3, 4};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ring[i].reason, reasons[i]) << i;
  EXPECT_EQ(ring[2].shadow, word(5, 7));
  EXPECT_EQ(ring[2].live, 1);
  // Disabled: nothing answered or counted.
  psx_pgxp_set_enabled(0);
  EXPECT_EQ(psx_pgxp_word_lookup(kAddr, w, &x, &y, &z), 0);
  psx_pgxp_stats_copy(&st);
  EXPECT_EQ(st.word_lookups, 6u);
}

TEST_F(PgxpLookup, VertexFromTheShadow) {
  const uint32_t w = word(5, 6);
  *mem(kAddr) = precise_cell(w, fx(5.25), fx(6.375), 300);
  int32_t x = 0, y = 0;
  int16_t z = 0;
  EXPECT_EQ(lookup(kAddr, w, &x, &y, &z), 2);
  EXPECT_EQ(x, fx(5.25));
  EXPECT_EQ(y, fx(6.375));
  EXPECT_EQ(z, 300);
  EXPECT_EQ(psx_pgxp_vertex_probe(kAddr, w, 5, 6), 2);
  PgxpStats st{};
  psx_pgxp_stats_copy(&st);
  EXPECT_EQ(st.lookups, 1u) << "probes are not counted";
  EXPECT_EQ(st.dataflow_hit, 1u);
  EXPECT_EQ(st.w_valid, 1u);
}

TEST_F(PgxpLookup, MismatchFallsBackToTheScreenVertexCache) {
  psx_gte_set_geometry_correction(1);
  psx_pgxp_set_position_fallback(1);
  psx_gte_write_screen_vertex(fx(3.5), fx(5.25), word(3, 5));
  *mem(kAddr) = precise_cell(word(4, 5), fx(4.5), fx(5.5));
  int32_t x = 0, y = 0;
  EXPECT_EQ(lookup(kAddr, word(3, 5), &x, &y), 1);
  EXPECT_EQ(x, fx(3.5));
  EXPECT_EQ(y, fx(5.25));
  PgxpStats st{};
  psx_pgxp_stats_copy(&st);
  EXPECT_EQ(st.value_mismatch, 1u);
  EXPECT_EQ(st.fallback_hit, 1u);
  // "No address" goes straight to the fallback.
  EXPECT_EQ(lookup(0xFFFFFFFF, word(3, 5)), 1);
  // Without the fallback: the integers.
  psx_pgxp_set_position_fallback(0);
  EXPECT_EQ(lookup(kAddr, word(3, 5), &x, &y), 0);
  EXPECT_EQ(x, 3 << 16);
  EXPECT_EQ(y, 5 << 16);
  psx_pgxp_stats_copy(&st);
  EXPECT_EQ(st.native, 1u);
}

TEST_F(PgxpLookup, ToleranceAndAgreementForms) {
  const uint32_t w = word(5, 6);
  struct Case {
    double px;
    float tolerance;
    int preserve;
    uint16_t extra;
    int want;
  } cases[] = {
      {5.4, 0.5f, 0, 0, 2},    {5.4, 0.3f, 0, 0, 0},   {5.4, -1.0f, 0, 0, 2},
      {6.2, -1.0f, 0, 0, 0},   // strict form fails: trunc_reject
      {6.2, -1.0f, 1, 0, 2},   // window form passes, no tolerance test
      {6.2, 0.5f, 1, 0, 0},    // window form passes, beyond the tolerance
      {6.2, 0.5f, 0, kPgxpXDeviates, 2},  // deviation form: 1.2 px above is 0.2 past [0, 1]
      {6.2, 0.1f, 0, kPgxpXDeviates, 0},
      {3.9, -1.0f, 0, kPgxpXDeviates, 0},  // more than one pixel below
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.px << " tol " << c.tolerance << " preserve " << c.preserve);
    psx_pgxp_set_tolerance(c.tolerance);
    psx_pgxp_set_preserve_projection(c.preserve);
    *mem(kAddr) = precise_cell(w, fx(c.px), fx(6.0), 0, c.extra);
    int32_t x = 0;
    EXPECT_EQ(lookup(kAddr, w, &x), c.want);
    EXPECT_EQ(x, c.want != 0 ? fx(c.px) : 5 << 16);
  }
  PgxpStats st{};
  psx_pgxp_stats_copy(&st);
  EXPECT_EQ(st.trunc_reject, 2u);
  EXPECT_EQ(st.tolerance_reject, 3u);
}

TEST_F(PgxpLookup, DepthSurvivesATolerenceRejection) {
  psx_pgxp_set_tolerance(0.1f);
  const uint32_t w = word(5, 6);
  *mem(kAddr) = precise_cell(w, fx(5.5), fx(6.0), 300);
  int32_t x = 0;
  int16_t z = 0;
  EXPECT_EQ(lookup(kAddr, w, &x, nullptr, &z), 0);
  EXPECT_EQ(z, 300);
  PgxpStats st{};
  psx_pgxp_stats_copy(&st);
  EXPECT_EQ(st.depth_only, 1u);
}

TEST_F(PgxpLookup, VertexRebasedOntoElevenBitCoordinates) {
  // The halfword 0x0805 is 2053 as 16 bits but 5 as the GPU's 11 bits.
  const uint32_t w = 0x00060805;
  *mem(kAddr) = precise_cell(w, fx(2053.25), fx(6.25));
  int32_t x = 0;
  EXPECT_EQ(psx_pgxp_vertex_lookup(kAddr, w, 5, 6, &x, nullptr, nullptr), 2);
  EXPECT_EQ(x, fx(5.25));
  // Bits 11-15 all clear: no rebase, and 2053.25 does not agree with 5.
  *mem(kAddr) = precise_cell(0x00060005, fx(2053.25), fx(6.25));
  EXPECT_EQ(psx_pgxp_vertex_lookup(kAddr, 0x00060005, 5, 6, &x, nullptr, nullptr), 0);
}

// ---- Checkpoints ---------------------------------------------------------------

class PgxpCheckpoint : public PgxpTest {};

TEST_F(PgxpCheckpoint, NestedCheckpointsRestoreOnlyAtTheOuterEnd) {
  *mem(kAddr) = precise_cell(1, fx(1.5), 0);
  reg(8) = precise_cell(8, fx(8.5), 0);
  psx_pgxp_checkpoint_begin();
  *psx_pgxp_cell_for_write(kAddr) = precise_cell(2, fx(2.5), 0);
  psx_pgxp_checkpoint_begin();
  *psx_pgxp_cell_for_write(kAddr) = precise_cell(3, fx(3.5), 0);
  *psx_pgxp_cell_for_write(0x1F800010) = precise_cell(4, fx(4.5), 0);
  reg(8) = precise_cell(9, 0, 0);
  psx_pgxp_checkpoint_end();
  EXPECT_EQ(mem(kAddr)->value, 3u) << "inner end restores nothing";
  psx_pgxp_checkpoint_end();
  EXPECT_EQ(mem(kAddr)->value, 1u);
  EXPECT_EQ(mem(kAddr)->x, fx(1.5));
  EXPECT_TRUE(current(*mem(kAddr)));
  EXPECT_EQ(mem(0x1F800010)->generation, 0u);
  EXPECT_EQ(reg(8).value, 8u);
  EXPECT_EQ(g_pgxp.checkpoint.log_count, 0u);
  // The bitmap is clear again: a second checkpoint logs afresh.
  psx_pgxp_checkpoint_begin();
  *psx_pgxp_cell_for_write(kAddr) = precise_cell(5, 0, 0);
  EXPECT_EQ(g_pgxp.checkpoint.log_count, 1u);
  psx_pgxp_checkpoint_end();
  EXPECT_EQ(mem(kAddr)->value, 1u);
  EXPECT_EQ(psx_pgxp_checkpoint_end(), 0) << "depth 0: nothing";
}

TEST_F(PgxpCheckpoint, GenerationWrapInsideDropsEveryShadow) {
  *mem(kAddr) = precise_cell(1, fx(1.5), 0);
  psx_pgxp_set_generation(0xFFFFFFFE);
  *mem(kAddr) = precise_cell(1, fx(1.5), 0);
  reg(8) = precise_cell(8, fx(8.5), 0);
  psx_pgxp_checkpoint_begin();
  psx_pgxp_bump_generation();  // 0xFFFFFFFF
  psx_pgxp_bump_generation();  // wraps to 1: overflow
  EXPECT_EQ(g_pgxp.checkpoint.overflow, 1);
  psx_pgxp_checkpoint_end();
  EXPECT_EQ(g_pgxp.checkpoint.overflow, 0);
  EXPECT_EQ(g_pgxp.generation, 0xFFFFFFFFu) << "rolled back to the open's stamp, then bumped";
  EXPECT_FALSE(current(*mem(kAddr)));
  EXPECT_FALSE(current(reg(8)));
}

TEST_F(PgxpCheckpoint, EndWhileSuspendedDefersTheDrop) {
  psx_pgxp_suspend();
  psx_pgxp_checkpoint_begin();
  g_pgxp.checkpoint.overflow = 1;
  const uint32_t g = g_pgxp.generation;
  psx_pgxp_checkpoint_end();
  EXPECT_EQ(g_pgxp.generation, g);
  EXPECT_EQ(g_pgxp.deferred_bump, 1u);
  psx_pgxp_resume();
  EXPECT_EQ(g_pgxp.generation, g + 1);
}

TEST_F(PgxpCheckpoint, SnapshotAndRestoreInsideACheckpoint) {
  *mem(kAddr) = precise_cell(7, fx(7.5), 0);
  PgxpCellSnapshot snap{};
  ASSERT_EQ(psx_pgxp_cell_snapshot(kAddr, 7, &snap), 1);
  EXPECT_EQ(snap.key, kAddr & 0x1FFFFFFCu);
  EXPECT_EQ(snap.matched, 1u);
  EXPECT_EQ(psx_pgxp_cell_snapshot(kAddr + 1, 7, &snap), 0) << "unaligned";
  ASSERT_EQ(psx_pgxp_cell_snapshot(kAddr, 7, &snap), 1);
  EXPECT_EQ(psx_pgxp_cell_restore(kAddr, 7, &snap), 0) << "no checkpoint open";
  psx_pgxp_checkpoint_begin();
  psx_pgxp_cell_for_write(kAddr)->generation = 0;
  EXPECT_EQ(psx_pgxp_cell_restore(kAddr, 8, &snap), 0) << "another value";
  EXPECT_EQ(psx_pgxp_cell_restore(kAddr + 4, 7, &snap), 0) << "another address";
  EXPECT_EQ(psx_pgxp_cell_restore(kAddr, 7, &snap), 1);
  EXPECT_EQ(mem(kAddr)->x, fx(7.5));
  EXPECT_TRUE(current(*mem(kAddr)));
  EXPECT_EQ(psx_pgxp_cell_restore_forced(kAddr + 4, 7, &snap), 1);
  EXPECT_EQ(mem(kAddr + 4)->x, fx(7.5));
  psx_pgxp_checkpoint_end();
}

// ---- Diagnostics ---------------------------------------------------------------------

TEST_F(PgxpTest, TriangleRingMarksPassesAndShadowQueryReads) {
  PgxpTriRecord r{};
  r.sequence = 99;
  r.gpu[0] = 0x42;
  psx_pgxp_tri_ring_push(&r);
  psx_pgxp_checkpoint_begin();
  psx_pgxp_tri_ring_push(&r);
  psx_pgxp_checkpoint_end();
  const PgxpTriRecord* ring = nullptr;
  uint32_t capacity = 0;
  ASSERT_EQ(psx_pgxp_tri_ring(&ring, &capacity), 2u);
  EXPECT_EQ(capacity, kPgxpTriRingRecords);
  EXPECT_EQ(ring[0].sequence, 0u);
  EXPECT_EQ(ring[0].pass, 0);
  EXPECT_EQ(ring[1].pass, 1);
  EXPECT_EQ(ring[1].gpu[0], 0x42);

  reg(kPgxpRegLo) = precise_cell(3, fx(3.5), 0, 12);
  int live = 0;
  uint32_t value = 0;
  int32_t x = 0;
  int16_t z = 0;
  ASSERT_EQ(psx_pgxp_shadow_query(1, 33, &live, &value, nullptr, &x, nullptr, &z), 1);
  EXPECT_EQ(live, 1);
  EXPECT_EQ(x, fx(3.5));
  EXPECT_EQ(z, 12);
  EXPECT_EQ(psx_pgxp_shadow_query(1, 34, &live, &value, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(psx_pgxp_shadow_query(2, 32, &live, &value, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(psx_pgxp_shadow_query(0, 0x1F801810, &live, &value, nullptr, nullptr, nullptr, nullptr), 0);
  psx_pgxp_count_triangle(3);
  psx_pgxp_count_triangle(1);
  psx_pgxp_count_triangle(0);
  PgxpStats st{};
  psx_pgxp_stats_copy(&st);
  EXPECT_EQ(st.tri_precise + st.tri_mixed + st.tri_native, 3u);
  EXPECT_EQ(st.tri_mixed, 1u);
}

}  // namespace
