// PGXP state: the shadow block, its switches and their start-up resolution,
// enabling with the lazy allocation of the large tables, the generation
// stamp, suspension, and the mapping of guest addresses to cells.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "devices/gte_caches.h"
#include "devices/pgxp_internal.h"
#include "gpu/gpu_pgxp.h"
#include "platform/host_env.h"

constinit PgxpShadowState g_pgxp = [] {
  PgxpShadowState s{};
  s.position_fallback = 1;
  s.tolerance = 0.5f;
  s.generation = 1;
  return s;
}();

void psx_pgxp_reset() {
  std::free(g_pgxp.table);
  std::free(g_pgxp.store_ring);
  std::free(g_pgxp.checkpoint.bitmap);
  std::free(g_pgxp.checkpoint.log);
  std::memset(static_cast<void*>(&g_pgxp), 0, sizeof g_pgxp);
  g_pgxp.position_fallback = 1;
  g_pgxp.tolerance = 0.5f;
  g_pgxp.generation = 1;
}

// ---- Generation and suspension ----------------------------------------------

void pgxp_advance_generation() {
  PgxpShadowState& s = g_pgxp;
  if (++s.generation != 0) return;
  // The 2^32 wrap: stamps would repeat, so everything is cleared.
  if (s.checkpoint.depth > 0) s.checkpoint.overflow = 1;
  if (s.table != nullptr) std::memset(static_cast<void*>(s.table), 0, sizeof(PgxpCell) * kPgxpTableCells);
  std::memset(static_cast<void*>(s.scratch), 0, sizeof s.scratch);
  std::memset(static_cast<void*>(s.regs), 0, sizeof s.regs);
  std::memset(static_cast<void*>(s.gte_data), 0, sizeof s.gte_data);
  std::memset(static_cast<void*>(s.gte_ctrl), 0, sizeof s.gte_ctrl);
  std::memset(static_cast<void*>(s.reg_slots), 0, sizeof s.reg_slots);
  std::memset(static_cast<void*>(s.gte_data_slots), 0, sizeof s.gte_data_slots);
  std::memset(static_cast<void*>(s.gte_ctrl_slots), 0, sizeof s.gte_ctrl_slots);
  s.generation = 1;
}

void psx_pgxp_bump_generation() {
  if (g_pgxp.suspension_depth != 0) {
    g_pgxp.deferred_bump = 1;
    return;
  }
  pgxp_advance_generation();
}

int psx_pgxp_suspend() {
  ++g_pgxp.suspension_depth;
  g_pgxp.active = 0;
  return g_pgxp.active;
}

int psx_pgxp_resume() {
  PgxpShadowState& s = g_pgxp;
  if (s.suspension_depth == 0) return 0;
  if (--s.suspension_depth > 0) return s.suspension_depth;
  if (s.deferred_bump != 0) {
    s.deferred_bump = 0;
    pgxp_advance_generation();
  }
  s.active = s.enabled;
  return s.active;
}

int psx_pgxp_suspend_depth() { return g_pgxp.suspension_depth; }

// ---- Enable -----------------------------------------------------------------------

int psx_pgxp_set_enabled(int on) {
  PgxpShadowState& s = g_pgxp;
  on = on != 0;
  if (on != 0 && s.store_ring == nullptr)
    s.store_ring = static_cast<PgxpStoreRecord*>(std::calloc(kPgxpStoreRingRecords, sizeof(PgxpStoreRecord)));
  bool allocated = false;
  if (on != 0 && s.table == nullptr) {
    // Zero-filled and committed by the OS page by page as guest words are
    // first shadowed; never freed while running.
    s.table = static_cast<PgxpCell*>(std::calloc(kPgxpTableCells, sizeof(PgxpCell)));
    if (s.table == nullptr) on = 0;
    else allocated = true;
  }
  if (!allocated && s.enabled == on) return s.active;
  s.enabled = on;
  psx_pgxp_bump_generation();
  s.active = (s.enabled != 0 && s.suspension_depth == 0) ? 1 : 0;
  return s.active;
}

// ---- Plain switches ------------------------------------------------------------

int psx_pgxp_active() { return g_pgxp.active; }
int psx_pgxp_is_active() { return g_pgxp.active; }
int psx_pgxp_setting_enabled() { return g_pgxp.enabled; }
int psx_pgxp_set_cpu_mode(int on) { return g_pgxp.cpu_mode = on != 0; }
int psx_pgxp_cpu_mode() { return g_pgxp.cpu_mode; }
int psx_pgxp_set_projection_correction(int on) {
  on = on != 0;
  if (g_pgxp.projection_correction != on) {
    g_pgxp.projection_correction = on;
    psx_pgxp_bump_generation();
  }
  return on;
}
int psx_pgxp_projection_correction() { return g_pgxp.projection_correction; }
int psx_pgxp_set_position_fallback(int on) { return g_pgxp.position_fallback = on != 0; }
int psx_pgxp_position_fallback() { return g_pgxp.position_fallback; }
int psx_pgxp_set_preserve_projection(int on) { return g_pgxp.preserve_projection = on != 0; }
int psx_pgxp_preserve_projection() { return g_pgxp.preserve_projection; }
int psx_pgxp_set_culling(int on) { return g_pgxp.culling = on != 0; }
int psx_pgxp_culling() { return g_pgxp.culling; }
float psx_pgxp_set_tolerance(float tolerance) { return g_pgxp.tolerance = tolerance; }
float psx_pgxp_tolerance() { return g_pgxp.tolerance; }
uint32_t psx_pgxp_generation() { return g_pgxp.generation; }
void psx_pgxp_set_generation(uint32_t generation) { g_pgxp.generation = generation; }

// ---- Mod request -------------------------------------------------------------------

void psx_pgxp_mod_request(int on, int cpu_mode, int culling) {
  g_pgxp.mod_request[0] = on != 0;
  g_pgxp.mod_request[1] = on != 0 && cpu_mode != 0;
  g_pgxp.mod_request[2] = on != 0 && culling != 0;
}

int psx_pgxp_mod_request_peek(int* cpu_mode, int* culling) {
  if (cpu_mode != nullptr) *cpu_mode = g_pgxp.mod_request[1];
  if (culling != nullptr) *culling = g_pgxp.mod_request[2];
  return g_pgxp.mod_request[0];
}

int psx_pgxp_mod_request_take(int* cpu_mode, int* culling) {
  const int requested = psx_pgxp_mod_request_peek(cpu_mode, culling);
  psx_pgxp_mod_request_clear();
  return requested;
}

void psx_pgxp_mod_request_clear() { g_pgxp.mod_request[0] = g_pgxp.mod_request[1] = g_pgxp.mod_request[2] = 0; }

// ---- Switch resolution ----------------------------------------------------------------

namespace {

// Unset -1; set: on unless the first character is NUL or '0'.
int tri_state(const char* name) {
  const char* v = host_env_get(name);
  if (v == nullptr) return -1;
  return (v[0] == '\0' || v[0] == '0') ? 0 : 1;
}

}  // namespace

PgxpSwitches* psx_pgxp_resolve_switches(PgxpSwitches* out, const PgxpSettingsInput* in, PgxpSwitchReport* report) {
  const int g = tri_state("PSX_GEOMETRY_CORRECTION");
  const int p = tri_state("PSX_PERSPECTIVE_TEXTURING");
  const int c = tri_state("PSX_PGXP_CPU_MODE");
  const int k = tri_state("PSX_PGXP_CULLING");
  int req_cpu = 0, req_cull = 0;
  const int requested = psx_pgxp_mod_request_take(&req_cpu, &req_cull);
  const bool mod_only = in->mod_only != 0;

  const int geometry = g >= 0 ? g : ((in->geometry_correction != 0 && !mod_only) || requested != 0);
  const int perspective =
      p >= 0 ? p : (mod_only ? requested != 0 : (in->perspective_texturing != 0 || requested != 0));
  const int cpu_mode = c >= 0 ? c : ((requested != 0 && req_cpu != 0) || (in->cpu_mode != 0 && !mod_only));
  const int culling = (in->netplay != 0 || geometry == 0) ? 0 : k >= 0 ? k : (requested != 0 && req_cull != 0);

  // The order matters: geometry correction re-evaluates enabled, and the
  // tolerance and fallback must be in place before any lookup.
  g_pgxp.tolerance = in->tolerance_given != 0 ? in->tolerance : -1.0f;
  g_pgxp.position_fallback = in->position_fallback_given != 0 ? (in->position_fallback != 0) : 0;
  g_pgxp.preserve_projection = in->preserve_projection != 0;
  g_pgxp.culling = culling;
  psx_gte_set_geometry_correction(geometry);
  psx_gpu_set_pgxp_force(perspective);
  g_pgxp.cpu_mode = cpu_mode;

  if (report != nullptr) {
    *report = PgxpSwitchReport{in->geometry_correction != 0, in->perspective_texturing != 0, in->cpu_mode != 0,
                               g, p, c, k, requested, req_cpu, req_cull, in->mod_only != 0, in->netplay != 0};
  }
  *out = PgxpSwitches{geometry, perspective, cpu_mode, culling};
  return out;
}

// ---- Cells by address -------------------------------------------------------------------

PgxpCell* psx_pgxp_cell_peek(uint32_t address) { return pgxp_map(address, nullptr); }

PgxpCell* psx_pgxp_cell_for_write(uint32_t address) {
  uint64_t bit = 0;
  PgxpCell* c = pgxp_map(address, &bit);
  if (c != nullptr && g_pgxp.checkpoint.depth > 0) pgxp_log_cell(c, bit);
  return c;
}

void psx_pgxp_cell_retarget(PgxpCell* cell, uint32_t v) {
  if (cell != nullptr && pgxp_current(*cell)) pgxp_retarget(*cell, v);
}
