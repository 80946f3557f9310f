// Stand-in for the BIOS backend registry until the overlay and BIOS-module
// issue builds it: activation copies the descriptor and tables; the registry
// knows only the built-in backend.
#include "overlay/bios_backend.h"

#include <cstdio>

#include "codegen_abi/run_from_address.h"
#include "core/bios_hle.h"
#include "stubs/stub_calls.h"

BiosBackendActive g_bios_backend_active;

int psx_bios_backend_activate(const BiosBackend* backend) {
  if (backend == nullptr || backend->descriptor == nullptr) return 0;
  g_bios_backend_active = {backend, *backend->descriptor, backend->kernel_map,
                           backend->kernel_map_count, backend->ranges, backend->ranges_count};
  psx_hle_configure(0, 0);
  stub_call_note("psx_bios_backend_activate");
  return 1;
}

void psx_bios_backend_dispatch(GuestCpuContext* ctx, uint32_t pc) {
  if (g_bios_backend_active.backend != nullptr) g_bios_backend_active.backend->dispatch(ctx, pc);
}

void psx_bios_backend_call(GuestCpuContext* ctx, uint32_t function, uint32_t return_address) {
  if (g_bios_backend_active.backend != nullptr)
    g_bios_backend_active.backend->call(ctx, function, return_address);
}

// ---- Registry stand-in ----
// Until the open BIOS image and its translation land, the built-in backend
// has no identity values (CRC-32 0, no SHA-256, no image id) and no kernel
// tables; it runs BIOS code through the run-from-address routine, which
// hands untranslated addresses to the dispatcher.
namespace {
const BiosImageInfo kBuiltinInfo{0x500, 0x4BA0, 0x1E4D4, 0, 0, 0x80000, 0, 0, "", "", 1};
const BiosBackend kBuiltin{&kBuiltinInfo, psx_run_call, psx_run_call_until, nullptr, 0, nullptr, 0};
}  // namespace

const BiosBackend* bios_backend_builtin() { return &kBuiltin; }

const BiosBackend* bios_module_prepare(const char*, const char*, int, char* error, size_t error_size) {
  if (error != nullptr && error_size > 0) std::snprintf(error, error_size, "%s", "BIOS modules are not part of this build");
  stub_call_note("bios_module_prepare");
  return nullptr;
}
