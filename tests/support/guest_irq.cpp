// A minimal guest interrupt handler's work (see guest_irq.h).
#include "tests/support/guest_irq.h"

#include "core/guest_context.h"
#include "core/poll_point.h"
#include "devices/irq_controller.h"

void test_irq_ack_and_rfe(GuestCpuContext* ctx) {
  g_irq.i_stat = 0;
  psx_irq_update_line();
  uint32_t sr = ctx->cop0[kCop0Sr];
  ctx->cop0[kCop0Sr] = (sr & ~0xFu) | ((sr >> 2) & 0xF);
  ctx->pc = ctx->cop0[kCop0Epc];
  psx_irq_request_exit();
  psx_irq_exit_check(ctx);
}
