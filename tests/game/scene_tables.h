// The scene tables that game unit 16's set-up routines fill, read back from
// guest RAM for tests: way points (SceneRecord), the node grid with its
// three routing matrices (SceneGrid) and the start slots.
#pragma once
#include <cstdint>

#include "tests/game/unit_fixture.h"

constexpr uint32_t kSceneRecordCount = 0x8018F124u;  // i16
constexpr uint32_t kSceneRecords = 0x801B5F98u;      // SceneRecord[], 28 bytes each
constexpr uint32_t kSceneGrid = 0x801B1EA4u;         // SceneGrid, 0x5B4 bytes
constexpr uint32_t kSceneSlotList = 0x801B8594u;     // 48 bytes
constexpr uint32_t kSceneRecordSize = 28;
constexpr int kSceneGridNodes = 14;

// One way point (offsets: +0x00 pos_x, +0x04 pos_y, +0x08 pos_z,
// +0x0A links[4], +0x12 link_values[4], +0x1A link_count, +0x1B node_index).
struct SceneRecord {
  int32_t pos_x, pos_y;
  int16_t pos_z;
  int16_t links[4];
  int16_t link_values[4];
  int8_t link_count;
  int8_t node_index;
};

inline uint32_t scene_record_address(int n) { return kSceneRecords + kSceneRecordSize * uint32_t(n); }

inline SceneRecord scene_record(int n) {
  const uint32_t a = scene_record_address(n);
  SceneRecord r;
  r.pos_x = int32_t(game_ram32(a));
  r.pos_y = int32_t(game_ram32(a + 4));
  r.pos_z = int16_t(game_ram16(a + 8));
  for (int k = 0; k < 4; k++) {
    r.links[k] = int16_t(game_ram16(a + 0x0A + 2 * k));
    r.link_values[k] = int16_t(game_ram16(a + 0x12 + 2 * k));
  }
  r.link_count = int8_t(game_ram8(a + 0x1A));
  r.node_index = int8_t(game_ram8(a + 0x1B));
  return r;
}

inline int16_t scene_record_count() { return int16_t(game_ram16(kSceneRecordCount)); }

// SceneGrid: +0x000 node_count, matrices of 14 x 14 i16 cells (row stride
// 28) at +0x002 exit_record, +0x18A next_node, +0x312 pair_factor; node k's
// origin x, origin y and level at +0x49C + 12k, extents at +0x544 + 4k and
// +0x57C + 4k.
inline int16_t scene_node_count() { return int16_t(game_ram16(kSceneGrid)); }
inline int16_t scene_exit_record(int i, int j) { return int16_t(game_ram16(kSceneGrid + 0x002 + 28 * i + 2 * j)); }
inline int16_t scene_next_node(int i, int j) { return int16_t(game_ram16(kSceneGrid + 0x18A + 28 * i + 2 * j)); }
inline int16_t scene_pair_factor(int i, int j) { return int16_t(game_ram16(kSceneGrid + 0x312 + 28 * i + 2 * j)); }

struct SceneNode {
  int32_t origin_x, origin_y, level, extent_x, extent_y;
};
inline SceneNode scene_node(int k) {
  return {int32_t(game_ram32(kSceneGrid + 0x49C + 12 * k)), int32_t(game_ram32(kSceneGrid + 0x4A0 + 12 * k)),
          int32_t(game_ram32(kSceneGrid + 0x4A4 + 12 * k)), int32_t(game_ram32(kSceneGrid + 0x544 + 4 * k)),
          int32_t(game_ram32(kSceneGrid + 0x57C + 4 * k))};
}

// scene_slot_list: +0x00 slot_count (i8), +0x02 slot_taken[15] (u8),
// +0x12 slot_record[15] (i16).
inline int8_t scene_slot_count() { return int8_t(game_ram8(kSceneSlotList)); }
inline uint8_t scene_slot_taken(int k) { return game_ram8(kSceneSlotList + 0x02 + k); }
inline int16_t scene_slot_record(int k) { return int16_t(game_ram16(kSceneSlotList + 0x12 + 2 * k)); }
