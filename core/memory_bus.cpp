// The memory bus: callbacks, the physical level, the RAM write and this
// title's store-site rules.  Device register dispatch is io_ports.cpp.
//
// Sections: state; callbacks; physical reads; physical writes; RAM write and
// store-site rules; render-pass write; host writes and statistics.
#include "core/memory_bus.h"

#include <cstring>

#include "core/code_text_guard.h"
#include "core/game_start.h"
#include "core/guest_context.h"
#include "core/icache.h"
#include "core/irq_delivery.h"
#include "core/mem_trace.h"
#include "core/memory_map.h"
#include "core/scheduler.h"
#include "debug/debug_hooks.h"
#include "devices/dma.h"
#include "devices/pgxp_memory.h"
#include "frontend/frame_count.h"
#include "overlay/bios_backend.h"
#include "overlay/datashard.h"
#include "platform/host_env.h"
#include "present/render_pass.h"

uint32_t last_store_pc;
MemBusState g_bus;

const GuestMemCallbacks kPsxMemCallbacks = {psx_mem_read32, psx_mem_write32, psx_mem_read16,
                                            psx_mem_write16, psx_mem_read8,  psx_mem_write8};

namespace {

constinit EnvSwitch kEvcbProtect{"PSX_MOSS_CARD_EVCB_PROTECT", EnvRule::kFirstCharOne, false};

constexpr uint32_t kCacheControlAddress = 0xFFFE0130u;
constexpr uint32_t kScph1001Crc = 0x37157331u;

// Little-endian access of `width` bytes at off inside a region whose size is
// a power of two (mask = size - 1); each byte wraps, so a misaligned access
// at the region's end stays inside it.
inline uint32_t region_load(const uint8_t* base, uint32_t off, uint32_t mask, uint32_t width) {
  if (((off & (width - 1)) == 0) && off + width - 1 <= mask) {
    uint32_t v = 0;
    std::memcpy(&v, base + off, width);
    return v;
  }
  uint32_t v = 0;
  for (uint32_t i = 0; i < width; i++) v |= uint32_t(base[(off + i) & mask]) << (8 * i);
  return v;
}

inline void region_store(uint8_t* base, uint32_t off, uint32_t mask, uint32_t width, uint32_t value) {
  if (((off & (width - 1)) == 0) && off + width - 1 <= mask) {
    std::memcpy(base + off, &value, width);
    return;
  }
  for (uint32_t i = 0; i < width; i++) base[(off + i) & mask] = uint8_t(value >> (8 * i));
}

inline uint32_t ram_word(uint32_t p) { return region_load(g_ram, p & g_mem.ram_mask, g_mem.ram_mask, 4); }

inline uint32_t bus_mode() { return g_memtrace.state; }

inline bool recording_allowed() {
  return bus_mode() == 1 && (g_bus.recording_guard & 1) == 0 && g_memtrace.suspend_depth == 0 &&
         g_dma.dma_depth <= 0;
}

inline bool cache_isolated() {
  return g_bus.status_word != nullptr && (*g_bus.status_word & 0x10000u) != 0 && g_dma.dma_depth == 0 &&
         g_bus.host_store_depth == 0;
}

inline bool dma_or_host_write() { return g_dma.dma_depth > 0 || g_bus.host_store_depth > 0; }

// p: physical address with RAM mirrors folded.
inline uint32_t fold_physical(uint32_t address) {
  uint32_t p = address & 0x1FFFFFFFu;
  if (p < 0x800000u) p &= g_mem.ram_mask;
  return p;
}

inline bool in_extra_window(uint32_t p, uint32_t width) {
  return p >= kExtraRamPhys && p <= 0xFFFFFFu && g_mem.extra_ram_used <= kExtraRamBytes &&
         uint64_t(p - kExtraRamPhys) + width <= g_mem.extra_ram_used;
}

inline bool in_expansion(uint32_t p, uint32_t width) {
  return p >= kExpansionPhys && uint64_t(p - kExpansionPhys) + width <= g_mem.expansion_used;
}

// The isolated-cache step of a physical write: tag writes, and with cache
// control 0x80 (scratchpad on, tag test off) the bytes land in the
// scratchpad instead of RAM.
void isolated_store(uint32_t address, uint32_t value, uint32_t width) {
  if (bus_mode() == 1) psx_memtrace_note_side_effect();
  psx_icache_store_tag(g_mem.cache_control, address, value);
  if ((g_mem.cache_control & 0x81u) == 0x80u)
    for (uint32_t i = 0; i < width; i++) g_scratchpad[(address + i) & 0x3FFu] = uint8_t(value >> (8 * i));
}

// ---- Callback layer, shared by the three widths ----

template <uint32_t W>
uint32_t callback_read(uint32_t address) {
  if (bus_mode() == 2) return psx_memtrace_read(address, W, 0);
  if constexpr (W != 1) {
    if (psx_datashard_capture_armed != 0 && g_dma.dma_depth == 0 && !psx_irq_in_handler())
      psx_datashard_note_read(address, W);
  }
  auto phys = [](uint32_t a) -> uint32_t {
    if constexpr (W == 4) return psx_mem_phys_read32(a);
    else if constexpr (W == 2) return psx_mem_phys_read16(a);
    else return psx_mem_phys_read8(a);
  };
  if (recording_allowed()) {
    g_bus.recording_guard |= 1;
    uint32_t v = phys(address);
    g_bus.recording_guard &= uint8_t(~1u);
    if (!psx_irq_in_handler()) psx_memtrace_read(address, W, v);
    return v;
  }
  return phys(address);
}

void render_pass_write(uint32_t address, uint32_t value, uint32_t width);

template <uint32_t W>
void callback_write(uint32_t address, uint32_t value) {
  constexpr uint32_t kMask = W == 4 ? 0xFFFFFFFFu : W == 2 ? 0xFFFFu : 0xFFu;
  if (psx_store_observer != nullptr) psx_store_observer(address, value);
  if (g_sched.render_pass_step != 0) {
    render_pass_write(address, value, W);
    return;
  }
  if (bus_mode() == 2) {
    psx_memtrace_write(address, W, value & kMask);
    return;
  }
  if constexpr (W != 1) {
    if (psx_datashard_capture_armed != 0) {
      if (g_dma.dma_depth > 0) psx_datashard_poison_dma();
      else if (!psx_irq_in_handler()) psx_datashard_note_write(address, W);
    }
  }
  auto phys = [](uint32_t a, uint32_t v) {
    if constexpr (W == 4) psx_mem_phys_write32(a, v);
    else if constexpr (W == 2) psx_mem_phys_write16(a, v);
    else psx_mem_phys_write8(a, v);
  };
  if (recording_allowed()) {
    if (!psx_irq_in_handler()) psx_memtrace_write(address, W, value & kMask);
    g_bus.recording_guard |= 1;
    phys(address, value);
    g_bus.recording_guard &= uint8_t(~1u);
    return;
  }
  phys(address, value);
}

// ---- Physical reads, shared by the three widths ----

template <uint32_t W>
uint32_t phys_read(uint32_t address) {
  constexpr uint32_t kOpenBus = W == 4 ? 0xFFFFFFFFu : W == 2 ? 0xFFFFu : 0xFFu;
  if (address >= 0xC0000000u) return 0;
  uint32_t p = fold_physical(address);
  if (p <= 0x7FFFFFu) {
    uint32_t v = region_load(g_ram, p, g_mem.ram_mask, W);
    if constexpr (W == 4) {
      if (psx_framerec_armed != 0) psx_framerec_note_read(p, v);
    }
    return v;
  }
  if (in_extra_window(p, W)) return region_load(g_extra_ram, p - kExtraRamPhys, kExtraRamBytes - 1, W);
  if (in_expansion(p, W)) return region_load(g_expansion, p - kExpansionPhys, kExpansionBytes - 1, W);
  if (p >= kExpansionPhys && p <= 0x1F7FFFFFu) return kOpenBus;
  if (p >= 0x1F800000u && p <= 0x1F8003FFu) return region_load(g_scratchpad, p - 0x1F800000u, 0x3FF, W);
  if (p >= 0x1F801000u && p <= 0x1F803FFFu) {
    if constexpr (W == 4) return psx_io_read32(p);
    else if constexpr (W == 2) return psx_io_read16(p);
    else return psx_io_read8(p);
  }
  if (p >= 0x1FC00000u && p <= 0x1FC7FFFFu) return region_load(g_bios_rom, p - 0x1FC00000u, kBiosRomBytes - 1, W);
  return 0;
}

bool store_site_drops(uint32_t p);
bool ram_write_guard_drops(uint32_t p, uint32_t value);
void ram_write(uint32_t p, uint32_t width, uint32_t value);

template <uint32_t W>
void phys_write(uint32_t address, uint32_t value) {
  g_bus.write_count++;
  if (cache_isolated()) {
    isolated_store(address, value, W);
    return;
  }
  if constexpr (W == 4) {
    if (address == kCacheControlAddress) {
      g_mem.cache_control = value;
      return;
    }
  }
  if (address >= 0xC0000000u) return;
  uint32_t p = fold_physical(address);
  if constexpr (W == 4) {
    if (p <= 15 && store_site_drops(p)) return;
  }
  if (p <= 0x7FFFFFu) {
    if constexpr (W == 4) {
      if (ram_write_guard_drops(p, value)) return;
    }
    ram_write(p, W, value);
    return;
  }
  if (in_extra_window(p, W)) {
    region_store(g_extra_ram, p - kExtraRamPhys, kExtraRamBytes - 1, W, value);
    return;
  }
  if (in_expansion(p, W)) {
    region_store(g_expansion, p - kExpansionPhys, kExpansionBytes - 1, W, value);
    return;
  }
  if (p >= kExpansionPhys && p <= 0x1F7FFFFFu) return;
  if (p >= 0x1F800000u && p <= 0x1F8003FFu) {
    if (dma_or_host_write()) psx_pgxp_invalidate_word(p);
    region_store(g_scratchpad, p - 0x1F800000u, 0x3FF, W, value);
    return;
  }
  if (p >= 0x1F801000u && p <= 0x1F803FFFu) {
    if constexpr (W == 4) psx_io_write32(p, value);
    else if constexpr (W == 2) psx_io_write16(p, value);
    else psx_io_write8(p, value);
  }
  // Everything else, the ROM included, is read-only or unmapped.
}

// ============================================================================
// RAM write and this title's store-site rules
// ============================================================================

bool scph1001_bios() { return g_bios_backend_active.info.crc32 == kScph1001Crc; }

// Whether the RAM word at physical x still equals the ROM word the BIOS
// copied it from (kernel image below 0x10000, shell image 0x30000-0x5AFFF).
bool code_intact(uint32_t x) {
  uint32_t rom_off;
  if (x < 0x10000u) rom_off = x + 0xFB00u;
  else if (x >= 0x30000u && x <= 0x5AFFFu) rom_off = x - 0x18000u;
  else return false;
  rom_off &= ~3u;
  if (rom_off + 4 > kBiosRomBytes) return false;
  return ram_word(x & ~3u) == region_load(g_bios_rom, rom_off, kBiosRomBytes - 1, 4);
}

// Kernel and shell store sites whose writes to guest address 0 (or the
// first 16 bytes) are dropped once the game has started.
bool store_site_drops(uint32_t p) {
  if (!psx_boot_game_started()) return false;
  uint32_t pc = last_store_pc;
  if (pc == 0x00000F00u) return scph1001_bios() && code_intact(0xF00);
  if (p != 0) return false;
  switch (pc) {
    case 0x80012434u: case 0x800125ACu: case 0xBFC04E90u:
    case 0xBFC04EF0u: case 0xBFC05164u: case 0xBFC0D634u:
      return true;
    case 0x80056EB4u: case 0x800585E4u: case 0x80058788u: case 0x80059C50u:
      return scph1001_bios() && code_intact(pc & 0x1FFFFFFFu);
    default:
      return false;
  }
}

// The memory-card event-block guard: the kernel code at 0x1CE4 must not set
// the status of an event block of class 0xF0000011 that reads 0x4000 back to
// 0x2000 (mode 0x2000).  Also feeds the 0x80079D44 watch.
bool ram_write_guard_drops(uint32_t p, uint32_t value) {
  if (last_store_pc == 0x00001CE4u && value == 0x2000u && p >= 4 && p <= 0x7FFFF7u && kEvcbProtect.on() &&
      psx_boot_game_started() && scph1001_bios() && code_intact(0x1CE4)) {
    uint32_t w4 = ram_word(p + 4);
    if (ram_word(p) == 0x4000u && ram_word(p - 4) == 0xF0000011u && ram_word(p + 8) == 0x2000u &&
        (w4 == 0x4u || w4 == 0x100u || w4 == 0x200u || w4 == 0x2000u || w4 == 0x8000u))
      return true;
  }
  if (p == 0x79D44u) {
    D44WatchRecord& r = g_bus.d44[g_bus.d44_seq & (kD44WatchSize - 1)];
    r.seq = g_bus.d44_seq++;
    r.new_value = value;
    r.old_value = ram_word(p);
    r.store_pc = last_store_pc;
    r.dma_depth = g_dma.dma_depth;
    r.dma_channel = g_dma.dma_current.channel;
    r.dma_madr = g_dma.dma_current.madr;
    r.dma_bcr = g_dma.dma_current.bcr;
    r.frame = uint32_t(psx_frame_count);
  }
  return false;
}

void ram_write(uint32_t p, uint32_t width, uint32_t value) {
  uint32_t writer = g_dma.dma_depth > 0 && g_dma.dma_current.start_pc != 0 ? g_dma.dma_current.start_pc
                                                                           : last_store_pc;
  psx_parity_note_store(p, width, writer);
  psx_ramwatch_note_write(p, value, width);
  psx_mem_track_ram_write(p, width, value);
  if (dma_or_host_write()) psx_pgxp_invalidate_word(p);
  region_store(g_ram, p, g_mem.ram_mask, width, value);
}

// ============================================================================
// Render-pass write
// ============================================================================

void render_pass_write(uint32_t address, uint32_t value, uint32_t width) {
  if (address < 0xC0000000u) {
    uint32_t p = address & 0x1FFFFFFFu;
    if (p >= g_mem.ram_size && p > 0x7FFFFFu) {
      uint8_t* base = nullptr;
      uint32_t off = 0, first_page = 0;
      if (in_extra_window(p, width)) {
        base = g_extra_ram;
        off = p - kExtraRamPhys;
        first_page = 256;
      } else if (in_expansion(p, width)) {
        base = g_expansion;
        off = p - kExpansionPhys;
      }
      if (base != nullptr) {
        for (uint32_t page = off >> 12; page <= (off + width - 1) >> 12; page++)
          if (!psx_mem_pass_save_page(first_page + page)) return;
        for (uint32_t i = 0; i < width; i++) base[off + i] = uint8_t(value >> (8 * i));
        return;
      }
    }
  }
  PassMemory memory = {g_ram, g_mem.ram_size, g_scratchpad, kScratchpadBytes, 0, psx_io_write_sized};
  if (cache_isolated()) {
    memory.swallowed = 1;
    isolated_store(address, value, width);
  }
  int32_t kind = psx_pass_write_apply(&memory, address, value, width);
  if (kind >= 0 && kind < 6) g_bus.pass_refusals[kind]++;
}

}  // namespace

// ============================================================================
// Exported entry points
// ============================================================================

uint32_t psx_mem_read32(uint32_t address) { return callback_read<4>(address); }
uint16_t psx_mem_read16(uint32_t address) { return uint16_t(callback_read<2>(address)); }
uint8_t psx_mem_read8(uint32_t address) { return uint8_t(callback_read<1>(address)); }
void psx_mem_write32(uint32_t address, uint32_t value) { callback_write<4>(address, value); }
void psx_mem_write16(uint32_t address, uint32_t value) { callback_write<2>(address, value); }
void psx_mem_write8(uint32_t address, uint32_t value) { callback_write<1>(address, value); }

uint32_t psx_mem_phys_read32(uint32_t address) {
  if (address == kCacheControlAddress) return g_mem.cache_control;
  return phys_read<4>(address);
}
uint16_t psx_mem_phys_read16(uint32_t address) { return uint16_t(phys_read<2>(address)); }
uint8_t psx_mem_phys_read8(uint32_t address) { return uint8_t(phys_read<1>(address)); }
void psx_mem_phys_write32(uint32_t address, uint32_t value) { phys_write<4>(address, value); }
void psx_mem_phys_write16(uint32_t address, uint32_t value) { phys_write<2>(address, value & 0xFFFFu); }
void psx_mem_phys_write8(uint32_t address, uint32_t value) { phys_write<1>(address, value & 0xFFu); }

// ============================================================================
// Host writes and statistics
// ============================================================================

void psx_mem_write32_counted(uint32_t address, uint32_t value) {
  g_bus.host_store_depth++;
  psx_mem_write32(address, value);
  g_bus.host_store_depth--;
}
void psx_mem_write16_counted(uint32_t address, uint32_t value) {
  g_bus.host_store_depth++;
  psx_mem_write16(address, value);
  g_bus.host_store_depth--;
}
void psx_mem_write8_counted(uint32_t address, uint32_t value) {
  g_bus.host_store_depth++;
  psx_mem_write8(address, value);
  g_bus.host_store_depth--;
}

void psx_mem_set_status_word(uint32_t* sr) { g_bus.status_word = sr; }
uint32_t psx_mem_status_word() { return g_bus.status_word != nullptr ? *g_bus.status_word : 0; }

uint64_t psx_mem_write_count() { return g_bus.write_count; }
uint64_t psx_mem_io_access_count() { return g_bus.io_access_count; }
uint64_t psx_mem_vblank_ack_count() { return g_bus.vblank_ack_count; }
uint64_t psx_mem_pass_refusals(uint32_t kind) { return kind < 6 ? g_bus.pass_refusals[kind] : 0; }

const D44WatchRecord* psx_d44_watch_ring(uint64_t* out_seq) {
  if (out_seq != nullptr) *out_seq = g_bus.d44_seq;
  return g_bus.d44;
}

void psx_mem_bus_reset_for_tests() {
  std::memset(&g_bus, 0, sizeof g_bus);
  last_store_pc = 0;
  kEvcbProtect.forget();
}
