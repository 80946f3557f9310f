// Launch-phase ring and its scope timer.
#include "app/phase_timer.h"

#include <cstring>
#include <set>

#include "platform/host_time.h"

PhaseRing g_phase_ring;

namespace {
// The scope open on a thread: its ring and number (0 = none).  A scope may
// be ended on another thread, which then moves the beginning thread's
// current scope back; so every thread's slot is registered and all slots
// are read and written under one lock (start-up only, never hot).
struct ThreadScope {
  PhaseRing* ring = nullptr;
  uint64_t scope = 0;
  bool registered = false;
  ~ThreadScope();
};
std::mutex g_slots_lock;
std::set<ThreadScope*> g_slots;
thread_local ThreadScope t_scope;

ThreadScope::~ThreadScope() {
  std::lock_guard<std::mutex> lock(g_slots_lock);
  g_slots.erase(this);
}

ThreadScope* this_thread_slot() {
  if (!t_scope.registered) {
    t_scope.registered = true;
    g_slots.insert(&t_scope);
  }
  return &t_scope;
}

bool copy_label(char (&dst)[64], const char* src) {
  size_t n = src != nullptr ? std::strlen(src) : 0;
  bool cut = n > 63;
  if (cut) n = 63;
  if (n != 0) std::memcpy(dst, src, n);
  dst[n] = '\0';
  return cut;
}
}  // namespace

PhaseTimer::PhaseTimer(LaunchStage stage, PhaseRing* ring) : ring_(ring), record_{} {
  {
    std::lock_guard<std::mutex> lock(ring_->lock);
    record_.scope_id = ++ring_->scope_counter;
  }
  record_.stage = stage;
  record_.start_us = host_time_us();
  std::lock_guard<std::mutex> lock(g_slots_lock);
  ThreadScope* slot = this_thread_slot();
  record_.parent_id = slot->ring == ring_ ? slot->scope : 0;
  owner_slot_ = slot;
  prev_ring_ = slot->ring;
  prev_scope_ = slot->scope;
  slot->ring = ring_;
  slot->scope = record_.scope_id;
}

PhaseTimer::~PhaseTimer() { phase_timer_stop(this); }

void PhaseTimer::set_labels(const char* package, const char* feature) {
  bool cut = copy_label(record_.package, package);
  cut = copy_label(record_.feature, feature) || cut;
  if (cut) record_.labels_truncated = 1;
}

void phase_timer_stop(PhaseTimer* t) {
  if (t == nullptr || t->stopped_) return;
  t->stopped_ = true;
  t->record_.duration_us = host_time_us() - t->record_.start_us;
  {
    // The beginning thread's current scope goes back to what it was, when
    // that thread still runs and this scope is still its current one.
    std::lock_guard<std::mutex> lock(g_slots_lock);
    auto* slot = static_cast<ThreadScope*>(t->owner_slot_);
    if (g_slots.count(slot) != 0 && slot->ring == t->ring_ && slot->scope == t->record_.scope_id) {
      slot->ring = t->prev_ring_;
      slot->scope = t->prev_scope_;
    }
  }
  PhaseRing* ring = t->ring_;
  std::lock_guard<std::mutex> lock(ring->lock);
  t->record_.seq = ring->count + 1;
  ring->slots[(t->record_.seq - 1) % kPhaseRingSlots] = t->record_;
  ring->count = t->record_.seq;
}

const char* phase_stage_name(uint32_t stage) {
  static const char* const kNames[] = {"provider_commit",   "runtime_commit",   "commit",
                                       "disc_hash",         "prepare_resources", "media_provider",
                                       "resolve",           "overlay_verify",   "derived_disc",
                                       "save_state",        "build_disc_index", "overlay_worker",
                                       "overlay_join",      "plugin_activation", "plugin_callback",
                                       "provider_netplay_commit"};
  return stage < 16 ? kNames[stage] : "unknown";
}

uint32_t phase_ring_snapshot(LaunchPhaseRecord* out, uint32_t capacity, uint64_t* total, uint64_t* overwritten,
                             PhaseRing* ring) {
  std::lock_guard<std::mutex> lock(ring->lock);
  uint64_t n = ring->count;
  if (total != nullptr) *total = n;
  if (overwritten != nullptr) *overwritten = n >= kPhaseRingSlots ? n - kPhaseRingSlots : 0;
  if (out == nullptr) return 0;
  uint64_t k = capacity;
  if (k > kPhaseRingSlots) k = kPhaseRingSlots;
  if (k > n) k = n;
  for (uint64_t i = 0; i < k; i++) out[i] = ring->slots[(n - k + i) % kPhaseRingSlots];
  return uint32_t(k);
}

void phase_ring_reset_for_tests() {
  std::lock_guard<std::mutex> lock(g_phase_ring.lock);
  std::memset(g_phase_ring.slots, 0, sizeof g_phase_ring.slots);
  g_phase_ring.scope_counter = 0;
  g_phase_ring.count = 0;
  std::lock_guard<std::mutex> slots(g_slots_lock);
  for (ThreadScope* slot : g_slots) *slot = {nullptr, 0, true};
}
