// Stand-in for the debug port's mailbox, guest event ring, RAM write watch
// arming and card read summary until the debug-port issue builds them: no
// request ever waits and nothing is recorded.
#include "debug/debug_hooks.h"

void debug_dispatch_command() {}
void psx_evring_push(uint16_t, uint8_t, uint32_t) {}
void psx_evring_push_noaux(uint16_t, uint8_t) {}
void psx_ramwatch_arm(uint8_t, uint32_t, uint32_t, uint32_t) {}
void psx_card_read_summary_add(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const uint8_t*) {}
