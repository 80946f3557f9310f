// Launch-phase ring: nesting on two threads at once (parents never cross
// threads), a scope ended on another thread, labels cut to 63 characters,
// stage names, and the snapshot's bounds (3 records, 300 records, capacity 0).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/phase_timer.h"

namespace {

LaunchPhaseRecord find(const std::vector<LaunchPhaseRecord>& rs, uint64_t scope) {
  for (const LaunchPhaseRecord& r : rs)
    if (r.scope_id == scope) return r;
  ADD_FAILURE() << "scope " << scope << " not recorded";
  return {};
}

TEST(PhaseTimer, NestingOnTwoThreads) {
  phase_ring_reset_for_tests();
  struct Ids {
    uint64_t outer, inner, innermost, sibling;
  };
  Ids ids[2] = {};
  std::atomic<int> ready{0};
  auto body = [&](int t) {
    PhaseTimer outer(kStageCommit);
    ids[t].outer = outer.scope_id();
    // Both threads hold an open scope before either nests, so a parent taken
    // from the wrong thread would show.
    ready++;
    while (ready.load() < 2) std::this_thread::yield();
    {
      PhaseTimer inner(kStageResolve);
      ids[t].inner = inner.scope_id();
      PhaseTimer innermost(kStageDiscHash);
      ids[t].innermost = innermost.scope_id();
      innermost.set_ok(true);
      phase_timer_stop(&innermost);
      phase_timer_stop(&innermost);  // a second stop adds nothing
    }
    PhaseTimer sibling(kStageSaveState);
    ids[t].sibling = sibling.scope_id();
  };
  std::thread a(body, 0), b(body, 1);
  a.join();
  b.join();

  LaunchPhaseRecord rs[256];
  uint64_t total = 0, overwritten = 9;
  ASSERT_EQ(phase_ring_snapshot(rs, 256, &total, &overwritten), 8u);
  EXPECT_EQ(total, 8u);
  EXPECT_EQ(overwritten, 0u);
  std::vector<LaunchPhaseRecord> v(rs, rs + 8);
  for (uint64_t i = 0; i < 8; i++) EXPECT_EQ(v[i].seq, i + 1);
  for (const Ids& id : ids) {
    LaunchPhaseRecord outer = find(v, id.outer), inner = find(v, id.inner), innermost = find(v, id.innermost),
                      sibling = find(v, id.sibling);
    EXPECT_EQ(outer.parent_id, 0u);
    EXPECT_EQ(inner.parent_id, id.outer);
    EXPECT_EQ(innermost.parent_id, id.inner);
    EXPECT_EQ(sibling.parent_id, id.outer);  // the inner scopes were closed
    EXPECT_EQ(innermost.ok, 1u);
    EXPECT_EQ(inner.ok, 0u);
    EXPECT_EQ(outer.stage, uint32_t(kStageCommit));
    // Nested durations overlap: the outer one covers the inner ones.
    EXPECT_LE(outer.start_us, inner.start_us);
    EXPECT_GE(outer.start_us + outer.duration_us, inner.start_us + inner.duration_us);
    // The outer scope ends last on its thread.
    EXPECT_GT(outer.seq, sibling.seq);
  }
  // Scope numbers are unique across threads.
  EXPECT_NE(ids[0].outer, ids[1].outer);
}

TEST(PhaseTimer, ScopeEndedOnAnotherThread) {
  phase_ring_reset_for_tests();
  PhaseTimer outer(kStageOverlayJoin);
  auto* worker_scope = new PhaseTimer(kStageOverlayWorker);  // child of outer on this thread
  uint64_t worker_id = worker_scope->scope_id();
  std::thread t([&] {
    phase_timer_stop(worker_scope);
    // The ending thread's own current scope is untouched.
    PhaseTimer there(kStageCommit);
    EXPECT_EQ(there.record().parent_id, 0u);
  });
  t.join();
  delete worker_scope;  // already ended: no second record
  // This thread's current scope went back to the outer one.
  PhaseTimer next(kStageCommit);
  EXPECT_EQ(next.record().parent_id, outer.scope_id());
  EXPECT_NE(next.record().parent_id, worker_id);
  phase_timer_stop(&next);
  phase_timer_stop(&outer);
  LaunchPhaseRecord rs[8];
  ASSERT_EQ(phase_ring_snapshot(rs, 8, nullptr, nullptr), 4u);
  EXPECT_EQ(rs[0].stage, uint32_t(kStageOverlayWorker));
  EXPECT_EQ(rs[0].parent_id, outer.scope_id());
}

TEST(PhaseTimer, LabelsAreCut) {
  phase_ring_reset_for_tests();
  std::string long_label(80, 'p');
  {
    PhaseTimer t(kStageMediaProvider);
    t.set_labels("pkg", "feature");
    EXPECT_EQ(t.record().labels_truncated, 0u);
  }
  {
    PhaseTimer t(kStageMediaProvider);
    t.set_labels("pkg", long_label.c_str());
    EXPECT_EQ(std::string(t.record().feature), std::string(63, 'p'));
    EXPECT_EQ(std::string(t.record().package), "pkg");
    EXPECT_EQ(t.record().labels_truncated, 1u);
  }
  LaunchPhaseRecord rs[2];
  ASSERT_EQ(phase_ring_snapshot(rs, 2, nullptr, nullptr), 2u);
  EXPECT_STREQ(rs[0].feature, "feature");
  EXPECT_EQ(rs[1].labels_truncated, 1u);
}

TEST(PhaseTimer, StageNames) {
  EXPECT_STREQ(phase_stage_name(2), "commit");
  EXPECT_STREQ(phase_stage_name(12), "overlay_join");
  EXPECT_STREQ(phase_stage_name(15), "provider_netplay_commit");
  EXPECT_STREQ(phase_stage_name(16), "unknown");
}

TEST(PhaseTimer, SnapshotBounds) {
  phase_ring_reset_for_tests();
  for (int i = 0; i < 3; i++) PhaseTimer t(kStageCommit);
  LaunchPhaseRecord rs[256];
  uint64_t total = 0, over = 0;
  ASSERT_EQ(phase_ring_snapshot(rs, 256, &total, &over), 3u);
  EXPECT_EQ(rs[0].seq, 1u);
  EXPECT_EQ(rs[2].seq, 3u);
  EXPECT_EQ(over, 0u);
  for (int i = 0; i < 297; i++) PhaseTimer t(kStageCommit);
  ASSERT_EQ(phase_ring_snapshot(rs, 10, &total, &over), 10u);
  EXPECT_EQ(rs[0].seq, 291u);
  EXPECT_EQ(rs[9].seq, 300u);
  EXPECT_EQ(total, 300u);
  EXPECT_EQ(over, 44u);
  total = over = 0;
  EXPECT_EQ(phase_ring_snapshot(rs, 0, &total, &over), 0u);
  EXPECT_EQ(total, 300u);
  EXPECT_EQ(over, 44u);
  EXPECT_EQ(phase_ring_snapshot(nullptr, 10, &total, nullptr), 0u);
}

}  // namespace
