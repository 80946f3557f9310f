// What the presentation stand-in records of the GL present calls, for the
// tests of the frame presentation step (stubs/presentation.cpp).
#pragma once
#include <cstdint>

struct PresentLayerRecord {
  uint32_t present_calls, blank_calls, oversize_calls, wide_calls, sync_cpu_calls, flush_calls;
  int32_t oversize_args[6];  // x, y, width, height, filter, flag of the last present_oversize
  int32_t present_args[5];   // width, height, filter, fit 4:3, zero of the last present
  int32_t history;           // last psx_gl_set_present_history value, -1 none
  bool wide_accepts;         // what psx_gl_present_oversize_wide answers
  bool reserve_fails;        // psx_video_reserve_pixels refuses
};
extern PresentLayerRecord g_present_layer_record;
void present_layer_record_reset();
