// Stand-in for the native overlay dispatch and the overlay capture until the
// overlay issue builds them: no native overlay code exists, nothing is
// marked, captured or logged.
#include <cstring>

#include "core/guest_context.h"
#include "overlay/overlay_native.h"

int overlay_native_dispatch(GuestCpuContext*, uint32_t) { return 0; }
int psx_overlay_call_native(GuestCpuContext*, uint32_t) { return 0; }
bool psx_overlay_native_entry_marked(uint32_t) { return false; }
uint32_t psx_overlay_current_entry() { return 0; }
uint32_t psx_overlay_current_func() { return 0; }
uint32_t psx_overlay_occupant_crc(uint32_t, uint8_t* valid) {
  if (valid != nullptr) *valid = 0;
  return 0;
}
bool psx_overlay_fp_log_enabled() { return false; }
void psx_overlay_fp_snapshot(OverlayFpSnapshot* record, const GuestCpuContext* ctx) {
  std::memcpy(record->gpr, ctx->gpr, sizeof record->gpr);
  record->hi = ctx->hi;
  record->lo = ctx->lo;
}
void psx_overlay_fp_log(uint32_t, const OverlayFpSnapshot*, const GuestCpuContext*, int) {}
