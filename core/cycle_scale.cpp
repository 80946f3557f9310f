// The instruction-cost scale and its gates.
#include "core/cycle_scale.h"

#include <cstdio>
#include <cstdlib>

#include "mods/mods_lock.h"
#include "platform/host_env.h"

namespace {

void set_effective(uint32_t scale) {
  SchedulerState& s = g_sched;
  if (scale == s.effective_scale) return;
  s.effective_scale = scale;
  uint32_t m = scale > 64 ? 64 : scale;
  s.clock_ratio = scale < 2 ? kClockRatioOne : (kClockRatioOne + m / 2) / m;
  s.ratio_fraction = 0;
  sched_update_charge_slow();
}

void force_unscaled() {
  SchedulerState& s = g_sched;
  s.effective_scale = 1;
  s.clock_ratio = kClockRatioOne;
  s.ratio_fraction = 0;
  sched_update_charge_slow();
}

uint32_t get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

void sched_recompute_effective_scale() {
  const SchedulerState& s = g_sched;
  uint32_t scale = s.configured_scale == 0 ? 1 : s.configured_scale;
  if (s.mod_gate_enabled && !s.mod_gate_open) scale = 1;
  else if (s.ram_gate_count != 0 && !s.ram_gate_satisfied) scale = 1;
  set_effective(scale);
}

void psx_sched_set_cycle_scale(uint32_t n) {
  if (n == 0) n = 1;
  g_sched.configured_scale = n > 64 ? 64 : n;
  sched_recompute_effective_scale();
}

uint32_t psx_sched_cycle_scale() { return g_sched.configured_scale; }
uint32_t psx_sched_effective_scale() { return g_sched.effective_scale; }

void psx_sched_set_mod_gate(int enabled) {
  g_sched.mod_gate_enabled = enabled != 0 ? 1 : 0;
  sched_recompute_effective_scale();
}

int psx_sched_open_mod_gate(int open) {
  int locked = mods_locked();
  if (locked != 0) return locked;
  g_sched.mod_gate_open = open != 0 ? 1 : 0;
  sched_recompute_effective_scale();
  return 0;
}

void psx_sched_set_gate_reader(SchedGateReader reader) { g_sched.gate_reader = reader; }

int psx_sched_add_ram_gate(uint32_t address, uint32_t width, uint32_t mask, uint32_t value) {
  SchedulerState& s = g_sched;
  if (s.ram_gate_count >= kRamGateMax) return 0;
  if (width != 1 && width != 2 && width != 4) return 0;
  uint32_t p = address & 0x1FFFFFFFu;
  if ((p & ((width - 1) | 0x1F800000u)) != 0) return 0;
  uint32_t limit = width == 1 ? 0xFFu : width == 2 ? 0xFFFFu : 0xFFFFFFFFu;
  RamGateWatch& w = s.ram_gates[s.ram_gate_count++];
  w.address = p;
  w.width = width;
  w.mask = mask & limit;
  w.value = value & w.mask;
  s.ram_gate_satisfied = 0;
  force_unscaled();
  return 1;
}

void psx_sched_clear_ram_gates() {
  g_sched.ram_gate_count = 0;
  g_sched.ram_gate_satisfied = 0;
  sched_recompute_effective_scale();
}

void psx_sched_check_ram_gates() {
  SchedulerState& s = g_sched;
  if (s.ram_gate_count == 0 || s.gate_reader == nullptr) return;
  uint32_t ok = 1;
  for (uint32_t i = 0; i < s.ram_gate_count; i++) {
    const RamGateWatch& w = s.ram_gates[i];
    if ((s.gate_reader(w.address, w.width) & w.mask) != w.value) {
      ok = 0;
      break;
    }
  }
  if (ok != s.ram_gate_satisfied) {
    s.ram_gate_satisfied = ok;
    sched_recompute_effective_scale();
  }
}

void psx_sched_apply_scale_setting(uint32_t configured) {
  psx_sched_set_cycle_scale(configured);
  if (const char* env = host_env_get("PSX_GUEST_CYCLE_SCALE")) {
    int n = std::atoi(env);
    if (n > 0) psx_sched_set_cycle_scale(uint32_t(n));
  }
  uint32_t scale = g_sched.configured_scale;
  if (scale != 1)
    std::fprintf(stderr,
                 "[timing] guest_cycle_scale %u%s%s (instructions charge 1/%u of their guest cycles; "
                 "VBlank/timers/CD/SPU/DMA unchanged)\n",
                 scale, g_sched.ram_gate_count != 0 ? ", RAM gate" : "",
                 g_sched.mod_gate_enabled ? ", mod gate" : "", scale);
}

void psx_sched_save_state(uint8_t out[kScaleChunkBytes]) {
  put32(out + 0, g_sched.ratio_fraction & 0xFFFFu);
  put32(out + 4, g_sched.mod_gate_open);
  put32(out + 8, g_sched.ram_gate_satisfied);
}

bool psx_sched_load_state(const uint8_t* data, uint32_t length) {
  if (data == nullptr || length != kScaleChunkBytes) return false;
  SchedulerState& s = g_sched;
  s.mod_gate_open = get32(data + 4) != 0 ? 1 : 0;
  s.ram_gate_satisfied = get32(data + 8) != 0 ? 1 : 0;
  sched_recompute_effective_scale();
  s.ratio_fraction = s.clock_ratio == kClockRatioOne ? 0 : (get32(data) & 0xFFFFu);
  return true;
}
