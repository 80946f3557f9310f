// The frame latency ring: per host frame, when input was sampled and when
// the frame was paced, its swap began and its swap returned, in
// microseconds of the host's monotonic clock; summarised for the debug port.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t kLatencyRingSize = 4096;

struct LatencyRecord {
  uint64_t input;       // ticks when the frame's input was sampled
  uint64_t paced;       // stage 1; 0 until stamped
  uint64_t swap_begin;  // stage 2
  uint64_t swap_end;    // stage 3
  uint64_t frame;       // the counter at the record's opening
};

// Opens the next frame's record and stamps its input.
void psx_latency_begin_frame();
void psx_latency_restamp_input();
// Stamps stage 1..3 of the newest record; nothing before the first frame.
void psx_latency_mark(int32_t stage);
void psx_latency_set_backend(const char* name);
void psx_latency_set_present_mode(int32_t mode);
// Mean, min, max, p50 and p95 of four intervals over the last `window`
// frames (0 or less: 240) as a JSON object; answers the characters written.
size_t psx_latency_summary_json(char* buffer, size_t capacity, int32_t window);
// The last `count` frames (0 or less: 120) as a JSON array.
size_t psx_latency_frames_json(char* buffer, size_t capacity, int32_t count);
[[nodiscard]] int32_t psx_latency_frames_for(int32_t a, int32_t b);
// The record of frame n, null when not (or no longer) held.
[[nodiscard]] LatencyRecord* psx_latency_record(uint64_t frame);
