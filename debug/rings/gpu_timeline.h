// The GPU timeline: timestamped GPU and presentation events (VBlanks,
// display and draw-area changes, list DMA start and end, presents, captures,
// fills), on from start.
#pragma once
#include <cstdint>

constexpr uint32_t kGpuTimelineSize = 32768;

struct GpuTimelineRecord {
  uint64_t cycle;  // the scheduler's accounted counter (without the batch in progress)
  uint32_t frame;  // psx_frame_counter
  uint32_t a, b;   // the writer's values
  uint8_t kind;    // 1..9
};

// One event; nothing while disabled.
void psx_gputimeline_record(uint8_t kind, uint32_t a, uint32_t b);
void psx_gputimeline_set_disabled(int32_t disabled);
[[nodiscard]] uint64_t psx_gputimeline_count();
// 1 and the record when it is below the counter and still held, else 0.
[[nodiscard]] int psx_gputimeline_get(uint64_t number, GpuTimelineRecord* out);
[[nodiscard]] const char* psx_gputimeline_kind_name(uint32_t kind);
// The data-shard reader's switch, set by a debug command.
void psx_datashard_set_enabled(int32_t on);
[[nodiscard]] int32_t psx_datashard_reader_enabled();
