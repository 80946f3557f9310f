// Launch-phase timing: start-up work that can take noticeable time is timed
// in nested scopes; each finished scope leaves one LaunchPhaseRecord in a
// 256-slot ring under one mutex.  A scope takes the next scope number under
// the mutex, notes the scope open on the same thread (same ring) as its
// parent, and becomes the thread's current scope until it ends.  Nested
// durations overlap: a scope's time includes its children's.
#pragma once
#include <cstdint>
#include <mutex>

enum LaunchStage : uint32_t {
  kStageProviderCommit = 0,
  kStageRuntimeCommit = 1,
  kStageCommit = 2,
  kStageDiscHash = 3,
  kStagePrepareResources = 4,
  kStageMediaProvider = 5,
  kStageResolve = 6,
  kStageOverlayVerify = 7,
  kStageDerivedDisc = 8,
  kStageSaveState = 9,
  kStageBuildDiscIndex = 10,
  kStageOverlayWorker = 11,
  kStageOverlayJoin = 12,
  kStagePluginActivation = 13,
  kStagePluginCallback = 14,
  kStageProviderNetplayCommit = 15,
};

struct LaunchPhaseRecord {
  uint64_t seq;          // 1 + records written before this one
  uint64_t scope_id;     // from the ring's scope counter at the scope's start
  uint64_t parent_id;    // scope open on the same thread at the start; 0 = none
  uint64_t start_us;     // steady clock, microseconds
  uint64_t duration_us;  // end - start
  uint32_t stage;        // LaunchStage
  uint32_t ok;           // 1 when the timed work reported success
  uint32_t labels_truncated;  // 1 when a label was cut
  char package[64];      // NUL-terminated, at most 63 characters
  char feature[64];      // NUL-terminated, at most 63 characters
};

constexpr uint32_t kPhaseRingSlots = 256;

struct PhaseRing {
  std::mutex lock;                             // orders appends and snapshots
  LaunchPhaseRecord slots[kPhaseRingSlots];    // record seq sits in slot (seq - 1) % 256
  uint64_t scope_counter = 0;                  // last scope number handed out
  uint64_t count = 0;                          // records ever written
};
extern PhaseRing g_phase_ring;

// One timed scope.  Begins on construction; ends at phase_timer_stop or,
// when not stopped, at destruction.
class PhaseTimer {
 public:
  explicit PhaseTimer(LaunchStage stage, PhaseRing* ring = &g_phase_ring);
  ~PhaseTimer();
  PhaseTimer(const PhaseTimer&) = delete;
  PhaseTimer& operator=(const PhaseTimer&) = delete;

  void set_ok(bool ok) { record_.ok = ok ? 1 : 0; }
  // Copies the labels, each cut to 63 characters (then labels_truncated = 1).
  void set_labels(const char* package, const char* feature);
  uint64_t scope_id() const { return record_.scope_id; }
  const LaunchPhaseRecord& record() const { return record_; }

 private:
  friend void phase_timer_stop(PhaseTimer* timer);
  PhaseRing* ring_;
  LaunchPhaseRecord record_;
  void* owner_slot_;          // current-scope slot of the thread that began the scope
  PhaseRing* prev_ring_;      // that thread's current scope before this one
  uint64_t prev_scope_;
  bool stopped_ = false;
};

// Ends the scope (on any thread): duration, the beginning thread's previous
// current scope restored (while this scope is still its current one), the
// record appended.  A second call does nothing.
void phase_timer_stop(PhaseTimer* timer);

// The stage's name ("commit", ...), "unknown" above 15.
const char* phase_stage_name(uint32_t stage);

// Copies the newest min(capacity, 256, count) records, oldest first; total
// and overwritten (count - 256 when at least 256) when asked.  Returns the
// number copied (0 for a null out).
uint32_t phase_ring_snapshot(LaunchPhaseRecord* out, uint32_t capacity, uint64_t* total, uint64_t* overwritten,
                             PhaseRing* ring = &g_phase_ring);

void phase_ring_reset_for_tests();
