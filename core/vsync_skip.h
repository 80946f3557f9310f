// VSync wait skip: the dispatch of the title's vertical-blank query routine
// (called with mode -1 in tight wait loops) is answered natively, with
// exactly the register, stack, cycle and poll effects of its translation.
// When the call comes from a configured waiting site while the CD-ROM is
// loading, guest time first jumps to the next interrupt-producing event, so
// the wait ends after one call instead of thousands.
//
// The hook is disarmed (routine address 0) until a caller installs the five
// addresses with psx_vsync_query_configure; start-up fills only the site lists.
#pragma once
#include <cstddef>
#include <cstdint>

struct GuestCpuContext;

constexpr uint32_t kVsyncSiteMax = 48;             // entries per waiting-site list
constexpr uint32_t kVsyncGpustatPort = 0x1F801814u;  // what the GPUSTAT pointer variable must hold
constexpr uint32_t kVsyncTimer1Port = 0x1F801110u;   // root counter 1's value register
constexpr uint32_t kVsyncSkipMinCycles = 65;       // nearer events are not worth a skip
constexpr uint32_t kVsyncSkipMaxCycles = 1200000;  // a skip never moves time further

struct VsyncQueryConfig {
  uint32_t routine;           // KSEG0 entry of the query routine; 0 = hook disarmed
  uint32_t counter_addr;      // the routine's vertical-blank counter variable
  uint32_t gpustat_ptr_addr;  // variable that must hold kVsyncGpustatPort
  uint32_t timer_ptr_addr;    // variable that must hold kVsyncTimer1Port
  uint32_t timer_cache_addr;  // the routine's saved timer value
};

// Guest return addresses (no duplicates physically, 0 never stored).
struct VsyncSiteList {
  uint32_t count;
  uint32_t sites[kVsyncSiteMax];
};

struct VsyncStats {
  uint64_t calls;                 // hook calls for the routine
  uint64_t handled;               // calls performed natively
  uint64_t fallback_mode;         // switch off, or a0 != -1
  uint64_t fallback_diagnostic;   // a precise slice was running
  uint64_t fallback_layout;       // a pointer variable held an unexpected port
  uint64_t horizon_hits;          // skips from the main sites (or any site with horizon_any)
  uint64_t horizon_cycles;        //   cycles they skipped
  uint64_t extra_horizon_hits;    // skips from the extra sites
  uint64_t extra_horizon_cycles;  //   cycles they skipped
};

struct VsyncSkipState {
  VsyncQueryConfig config;
  VsyncSiteList horizon;          // event_horizon_sites
  VsyncSiteList extra;            // event_horizon_extra_sites
  uint32_t enabled = 1;           // the native answer at all (debug port "enable")
  uint32_t horizon_enabled = 1;   // time skips at all (debug port "horizon")
  uint32_t extra_horizon_enabled = 1;  // time skips from the extra sites (debug port "extra")
  uint32_t horizon_any = 0;       // every handled call may skip, whatever its site
  VsyncStats stats;               // only grows
};
extern VsyncSkipState g_vsync_skip;

void psx_vsync_query_configure(uint32_t routine, uint32_t counter_addr, uint32_t gpustat_ptr_addr,
                               uint32_t timer_ptr_addr, uint32_t timer_cache_addr);
// Ignore 0, an address already listed and any address beyond 48.
void psx_vsync_add_horizon_site(uint32_t return_address);
void psx_vsync_add_extra_horizon_site(uint32_t return_address);
// Store flag != 0 and return it.
uint32_t psx_vsync_set_enabled(int flag);
uint32_t psx_vsync_set_horizon(int flag);
uint32_t psx_vsync_set_extra_horizon(int flag);
uint32_t psx_vsync_set_horizon_any(int flag);

// Non-zero when the call at address a was performed natively (the game
// dispatch then skips the routine's translation).
int psx_vsync_query_hook(GuestCpuContext* ctx, uint32_t a);
// Performs the routine's mode -1 path; 1 when it did, 0 after a counted fallback.
int psx_vsync_query_skip(GuestCpuContext* ctx, uint32_t a, uint32_t counter_addr, uint32_t gpustat_ptr_addr,
                         uint32_t timer_ptr_addr, uint32_t timer_cache_addr);

// The status members of the debug port's reply (no braces); the characters
// written (a short buffer truncates).
int psx_vsync_stats_json(char* buffer, size_t size);
// Both lists' hits and cycles summed (null outputs skipped).
void psx_vsync_horizon_stats(uint64_t* out_hits, uint64_t* out_cycles);

// Program-start state (tests).
void psx_vsync_skip_reset_for_tests();
