// BIOS backends: the translated BIOS of this build, or a BIOS module built
// for another image.  Guest BIOS code is reached only through the active
// backend's two entries; the rest of the runtime reads the active copy of its
// descriptor (kernel window, identity, kernel tables).
#pragma once
#include <cstddef>
#include <cstdint>

struct GuestCpuContext;

// The descriptor of one BIOS image, fields in order (56 bytes on the host).
struct BiosImageInfo {
  uint32_t kbless_ram_lo;      // start of the kernel patch window in RAM
  uint32_t kbless_ram_hi;      // end of that window
  uint32_t kbless_rom_off;     // offset of the kernel image inside the ROM
  uint32_t shell_entry_phys;   // physical entry of the shell; 0 = none
  uint32_t deliver_event_ret;  // return address for event delivery; 0 = none
  uint32_t size;               // image size, 0x80000
  uint32_t crc32;              // CRC-32 of the whole image (the backend's identity)
  uint32_t image_wordsum;      // 32-bit sum of the image's words
  const char* sha256;          // 64 lower-case hex digits
  const char* image_id;        // "OPENBIOS" for the built-in image
  int32_t bundled;             // 1 built-in backend, 0 module
};
static_assert(sizeof(BiosImageInfo) == 56);

// A kernel function whose RAM copy must equal the ROM: [check_start, check_end).
struct BiosKernelFunc {
  uint32_t key;          // the function's start address in RAM (physical)
  uint32_t check_start;
  uint32_t check_end;
};
static_assert(sizeof(BiosKernelFunc) == 12);

// A RAM range [start, end) that the BIOS patches itself after copying.
struct BiosKernelRange {
  uint32_t start;
  uint32_t end;
};
static_assert(sizeof(BiosKernelRange) == 8);

struct BiosBackend {
  const BiosImageInfo* descriptor;
  void (*dispatch)(GuestCpuContext* ctx, uint32_t pc);
  void (*call)(GuestCpuContext* ctx, uint32_t function, uint32_t return_address);
  const BiosKernelFunc* kernel_map;  // sorted by key
  uint32_t kernel_map_count;
  const BiosKernelRange* ranges;     // sorted by start, not overlapping
  uint32_t ranges_count;
};

// The active backend and the copies of its fields the runtime reads.
struct BiosBackendActive {
  const BiosBackend* backend;  // null before activation
  BiosImageInfo info;
  const BiosKernelFunc* kernel_map;
  uint32_t kernel_map_count;
  const BiosKernelRange* ranges;
  uint32_t ranges_count;
};
extern BiosBackendActive g_bios_backend_active;

// 0 for a null backend or one without descriptor; else makes it active.
int psx_bios_backend_activate(const BiosBackend* backend);
void psx_bios_backend_dispatch(GuestCpuContext* ctx, uint32_t pc);
void psx_bios_backend_call(GuestCpuContext* ctx, uint32_t function, uint32_t return_address);

// ---- Registry ----
// The built-in backend (the first registered one whose descriptor is
// bundled); null when none is registered.
const BiosBackend* bios_backend_builtin();
// A module backend built for the BIOS image at bios_path (registered, not yet
// active); null with the reason in error (cut to fit).
const BiosBackend* bios_module_prepare(const char* bios_path, const char* exe_dir, int allow_build, char* error,
                                       size_t error_size);
