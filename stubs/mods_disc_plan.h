// The stand-in mod disc plan that tests program (stubs/mods_disc_plan.cpp).
#pragma once
#include <cstdint>
#include <vector>

struct StubDiscOverlay {
  uint32_t lba, count;         // sectors [lba, lba + count)
  std::vector<uint8_t> data;   // count x 2048 user-data bytes
};
struct StubDiscPatch {
  uint32_t lba;
  uint32_t offset;             // byte of the 2048 user-data bytes
  uint8_t old_byte, new_byte;  // applied only over old_byte
};
struct StubDiscTrackEntry {
  uint32_t start, length;      // LBA range of the track
  int32_t source;              // image LBA of its first sector; -1: served from memory
  uint8_t fill;                // byte of every in-memory sector
};
struct StubDiscPlan {
  uint32_t extra_track_lba = 0;
  std::vector<StubDiscOverlay> overlays;
  std::vector<StubDiscPatch> patches;
  std::vector<StubDiscTrackEntry> tracks;  // replacement list after data track 1
};
extern StubDiscPlan g_stub_disc_plan;  // empty: no plan
