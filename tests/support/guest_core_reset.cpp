// Resets the run loop, the poll point, the guest threads, the CPU exception
// counters, the BIOS event HLE, the run-from-address state and the stand-ins
// they script (called by test_reset_machine).
#include <cstdint>

#include "codegen_abi/run_from_address.h"
#include "core/bios_hle.h"
#include "core/cpu_exceptions.h"
#include "core/dispatch.h"
#include "core/guest_threads.h"
#include "core/poll_point.h"
#include "core/precise_slice.h"
#include "core/run_loop.h"
#include "mods/mod_bios_hooks.h"
#include "mods/mod_call_context.h"
#include "overlay/overlay_shadow.h"
#include "tests/support/machine.h"

extern void (*g_stub_slot_service)(GuestCpuContext*, uint32_t);
extern uint64_t g_stub_slot_service_calls;
extern ModCallContext g_stub_mod_call_context;
extern int (*g_stub_mod_bios_hook)(GuestCpuContext*, uint32_t);
extern uint64_t g_stub_shadow_escapes, g_stub_shadow_resets;
extern uint64_t g_stub_run_reports, g_stub_dispatch_misses;

void test_reset_guest_core() {
  psx_run_loop_reset_for_tests();
  psx_poll_point_reset_for_tests();
  psx_guest_threads_reset_for_tests();
  psx_cpu_exceptions_reset_for_tests();
  psx_bios_hle_reset_for_tests();
  psx_run_from_address_reset_for_tests();
  psx_precise_slice_reset_for_tests();
  psx_exec_phase = 0;
  psx_in_dispatch = 0;
  g_stub_slot_service = nullptr;
  g_stub_slot_service_calls = 0;
  g_stub_mod_call_context = ModCallContext{};
  g_stub_mod_bios_hook = nullptr;
  psx_mod_hook_count = 0;
  native_call_unit_depth = 0;
  g_stub_shadow_escapes = g_stub_shadow_resets = 0;
  g_stub_run_reports = g_stub_dispatch_misses = 0;
}
