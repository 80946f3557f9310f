// Stand-in for the idle-loop skip until the idle/VSync skip issue builds it:
// there is no detector, the switch is off and no poll site is skipped (tests
// may script a skip through g_stub_idle_skip).
#include "core/idle_skip.h"

int g_stub_idle_skip_on;
void (*g_stub_idle_skip)(GuestCpuContext* ctx, uint32_t pc);

void psx_idle_skip_reset_detector(uint64_t) {}
int psx_idle_skip_enabled() { return g_stub_idle_skip_on; }
void psx_idle_skip(GuestCpuContext* ctx, uint32_t pc) {
  if (g_stub_idle_skip != nullptr) g_stub_idle_skip(ctx, pc);
}
