// Idle-loop skip: recognises a guest loop that waits for an interrupt (the
// same poll site coming back with the same cost, no store, no device access,
// at most one register counting down by one) and moves guest time forward to
// the next interrupt-producing event in whole loop iterations.  The poll
// point offers it every idle poll site; the state lives in SchedulerState.
#pragma once
#include <cstdint>

struct GuestCpuContext;

constexpr int32_t kIdleNoSkip = -2;          // classification: this loop may not be skipped
constexpr int32_t kIdleNoRegister = -1;      // classification: no register changed
constexpr uint32_t kIdleMaxPeriod = 0x8000;  // longer passes are never skipped
constexpr uint32_t kIdleRepeatsNeeded = 3;   // repeats of one classification before a skip
constexpr uint32_t kIdleRepeatCap = 1000000;
constexpr uint64_t kIdleMaxSkipCycles = 1200000;

struct IdleSkipState {
  // ---- Detector (cleared by psx_sched_reset) ----
  uint32_t site;               // poll site of the last visit; 0 = none
  uint8_t snapshot_valid;      // gpr/hi/lo below hold the registers of the last visit
  uint32_t gpr[32];            // r1..r31 at the last visit (r0 unused)
  uint32_t hi, lo;
  uint64_t store_count;        // the bus's write count at the last visit
  uint64_t device_count;       // the bus's I/O access count at the last visit
  uint64_t last_visit;         // guest cycle counter at the last visit
  uint32_t period;             // cycles of one pass of the classified loop
  int32_t reg_index = kIdleNoSkip;  // kIdleNoSkip, kIdleNoRegister or the countdown register 1..31
  int32_t delta;               // change of the countdown register per pass (-1)
  uint32_t repeats;            // passes that repeated the classification (capped at kIdleRepeatCap)
  // ---- Statistics (read by the post-load probe) ----
  uint64_t skips;              // skips performed
  uint64_t cycles_skipped;     // cycles committed by skips
  uint32_t last_skip_site;     // poll site of the last skip
  uint32_t last_skip_period;   // loop period of the last skip
  // ---- Switch and suppression ----
  int32_t switch_state = -1;   // idle skipping on (1) / off (0); -1 until start-up or a query sets it
  int32_t suppress_count;      // raised by the overlay services around their interrupt polls
};

// Clears the detector (site 0, repeat count 0, snapshot invalid, saved
// register index -2, last visit = now); run by psx_sched_reset.
void psx_idle_skip_reset_detector(uint64_t now);
// 0 while netplay or the rollback self-check is active; else the switch
// (PSX_IDLE_SKIP is read on the first query when start-up did not set it).
int psx_idle_skip_enabled();
// Offered every idle poll site; may move guest time to the next event.
void psx_idle_skip(GuestCpuContext* ctx, uint32_t site);

// Start-up: title_setting is the title configuration's idle_skip (1 on,
// 0 off, -1 not given); PSX_IDLE_SKIP overrides it when set ('1' first =
// on).  Prints "vantorine: idle_skip enabled|disabled[ (environment
// override)]".
void psx_idle_skip_init(int title_setting);

// The debug port's switch: 1 on, 0 off.
void psx_idle_skip_set_switch(int on);

// The overlay services hold the skip off around an interrupt poll made
// from native overlay code.
void psx_idle_skip_suppress();
void psx_idle_skip_unsuppress();

// Statistics; any out-parameter may be null.
void psx_idle_skip_stats(uint64_t* skips, uint64_t* cycles, uint32_t* last_site, uint32_t* last_period);
