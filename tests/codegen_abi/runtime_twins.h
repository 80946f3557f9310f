// The runtime twins of the per-unit helpers as a table, so a test file that
// includes the inline copies can call both (the two headers cannot meet in
// one source file).
#pragma once
#include <cstdint>

struct GuestCpuContext;

struct UnitHelperSet {
  void (*flush)();
  void (*commit)(uint32_t);
  void (*charge)(uint32_t);
  void (*commit_scaled)(uint32_t);
  void (*charge_one)();
  void (*interlock_step)(GuestCpuContext*, uint32_t);
  void (*interlock_charge)(GuestCpuContext*, uint32_t);
  uint32_t (*read_word)(GuestCpuContext*, uint32_t, uint32_t, uint32_t);
  uint32_t (*load_half)(GuestCpuContext*, uint32_t, uint32_t, uint32_t);
  void (*load_timing)(GuestCpuContext*, uint32_t);
  uint32_t (*load_left)(GuestCpuContext*, uint32_t, uint32_t, uint32_t, uint32_t);
  uint32_t (*load_right)(GuestCpuContext*, uint32_t, uint32_t, uint32_t, uint32_t);
  void (*store_right)(GuestCpuContext*, uint32_t, uint32_t);
  void (*store_left)(GuestCpuContext*, uint32_t, uint32_t);
};

extern const UnitHelperSet kRuntimeHelpers;
