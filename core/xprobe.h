// xprobe: watches calls from native overlay code into guest functions whose
// address is on the watch list; per-frame crossing counts, the host stack in
// use and the interpreter/translated nesting depth, kept in rings for the
// debug port, with an optional fatal trip.
#pragma once
#include <cstddef>
#include <cstdint>

struct GuestCpuContext;

constexpr uint32_t kXprobeWatchMax = 32;
constexpr uint32_t kXprobeRingSize = 16384;
constexpr uint32_t kXprobeSummarySize = 512;

struct XprobeCrossing {
  uint32_t frame;
  uint64_t cycle;
  uint32_t src, tgt, ds, sp, ra, stk, ist, imk;
  uint16_t d;  // mixed depth, capped at 0xFFFF
  uint8_t op, site;
};

struct XprobeSummary {
  uint32_t frame, crossings, a954;
  int32_t dmax;
  uint32_t stk;
  uint64_t cycles;
};

struct XprobeState {
  uint32_t watch[kXprobeWatchMax];
  uint32_t watch_count;
  uint8_t watch_filled;
  uint8_t trips_read;  // the three trip variables were read
  int32_t frame_trip, stk_kb_trip, warmup;
  int64_t cur_frame = -1;
  uint32_t cr, a954;
  int32_t dmax;
  uint32_t stk;
  uint64_t frame_cycle;
  uint8_t tripped;
  int64_t first_depth_frame = -1;
  uint64_t first_depth_cycle;
  uint64_t ring_count;     // crossings ever written
  uint64_t summary_count;  // summaries ever written
};
extern XprobeState g_xprobe;
extern XprobeCrossing g_xprobe_ring[kXprobeRingSize];
extern XprobeSummary g_xprobe_summary[kXprobeSummarySize];

// The crossing hook around a call from native code into a guest function
// (phase 0 entry, 1 exit).
void psx_xprobe_cross(GuestCpuContext* ctx, uint32_t target, uint32_t ret, uint32_t phase);
void psx_xprobe_arm(int32_t frame_trip, int32_t stk_kb, int32_t warmup);
// Watch list: numbers in C notation separated by space, tab, comma or
// semicolon; at most 32, the rest ignored.
void psx_xprobe_watch_set(const char* text);
bool psx_xprobe_watch_get(uint32_t i, uint32_t* address);
uint32_t psx_xprobe_watch_count();
bool psx_xprobe_is_watched(uint32_t address);
// The debug port's JSON report; returns its length.
size_t psx_xprobe_write_json(char* buffer, size_t size);
