// Boot fill and the CPU-register save-state chunk of GuestCpuContext.
#include "core/guest_context.h"

#include <cstring>

#include "devices/gte.h"

void psx_cpu_context_boot_fill(GuestCpuContext* ctx, const GuestMemCallbacks& callbacks) {
  std::memset(ctx, 0, sizeof *ctx);
  ctx->pending_load_reg = kNoPendingLoad;
  ctx->mem = callbacks;
  ctx->pc = 0xBFC00000u;            // BIOS reset vector
  ctx->cop0[kCop0Sr] = 0x00400000u;  // BEV: exceptions through the ROM vectors
}

void psx_cpu_state_save(const GuestCpuContext* ctx, uint8_t out[kCpuStateChunkBytes]) {
  std::memcpy(out, ctx, kCpuStateChunkBytes);
}

bool psx_cpu_state_load(GuestCpuContext* ctx, const uint8_t* data, size_t length) {
  if (data == nullptr || length != kCpuStateChunkBytes) return false;
  std::memcpy(ctx, data, kCpuStateChunkBytes);
  (void)psx_gte_reload_after_state_load(ctx);
  return true;
}
