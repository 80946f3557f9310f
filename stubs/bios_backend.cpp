// Stand-in for the BIOS backend registry until the overlay and BIOS-module
// issue builds it: activation copies the descriptor and tables; there is no
// registry.
#include "overlay/bios_backend.h"

#include "core/bios_hle.h"

BiosBackendActive g_bios_backend_active;

int psx_bios_backend_activate(const BiosBackend* backend) {
  if (backend == nullptr || backend->descriptor == nullptr) return 0;
  g_bios_backend_active = {backend, *backend->descriptor, backend->kernel_map,
                           backend->kernel_map_count, backend->ranges, backend->ranges_count};
  psx_hle_configure(0, 0);
  return 1;
}

void psx_bios_backend_dispatch(GuestCpuContext* ctx, uint32_t pc) {
  if (g_bios_backend_active.backend != nullptr) g_bios_backend_active.backend->dispatch(ctx, pc);
}

void psx_bios_backend_call(GuestCpuContext* ctx, uint32_t function, uint32_t return_address) {
  if (g_bios_backend_active.backend != nullptr)
    g_bios_backend_active.backend->call(ctx, function, return_address);
}
