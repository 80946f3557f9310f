// The device register ports 0x1F801000-0x1F803FFF: dispatch by address and
// width to the memory-control registers, SIO0, the interrupt controller,
// DMA, the root counters, CD-ROM, the GPU ports, the MDEC and the SPU, and
// the I_MASK write history.
//
// Every access first brings the scheduler up to date, so a device sees its
// registers at the current cycle.  s = 8 * (p & 3) is the byte shift, h =
// 8 * (p & 2) the halfword shift of a narrow access.
#include <cstring>

#include "audio/spu.h"
#include "cdrom/cdrom_controller.h"
#include "core/guest_context.h"
#include "core/irq_delivery.h"
#include "core/memory_bus.h"
#include "core/memory_map.h"
#include "core/run_from_address.h"
#include "core/scheduler.h"
#include "debug/debug_hooks.h"
#include "devices/dma.h"
#include "devices/irq_controller.h"
#include "devices/mdec.h"
#include "devices/root_counters.h"
#include "devices/sio.h"
#include "gpu/gpu_ports.h"
#include "gpu/gpu_state.h"
#include "overlay/bios_backend.h"
#include "present/render_pass.h"

namespace {

// Memory-control words 0x1F801000-0x1F80103C.
inline bool in_memctl(uint32_t p) { return p >= 0x1F801000u && p <= 0x1F80103Fu; }
inline bool in_sio(uint32_t p) { return p >= 0x1F801040u && p <= 0x1F80105Fu; }
inline bool in_dma(uint32_t p) { return p >= 0x1F801080u && p <= 0x1F8010FFu; }
inline bool in_timers(uint32_t p) { return p >= 0x1F801100u && p <= 0x1F80112Fu; }
inline bool in_cdrom(uint32_t p) { return p >= 0x1F801800u && p <= 0x1F801803u; }
inline bool in_mdec(uint32_t p) { return p >= 0x1F801820u && p <= 0x1F801827u; }
inline bool in_spu(uint32_t p) { return p >= 0x1F801C00u && p <= 0x1F801FFFu; }

inline uint32_t byte_shift(uint32_t p) { return 8 * (p & 3); }
inline uint32_t half_shift(uint32_t p) { return 8 * (p & 2); }

inline uint32_t& memctl_word(uint32_t p) { return g_mem.memctl[(p - 0x1F801000u) >> 2]; }

// Common prologue: a refused render-pass read gives 0 without touching the
// device or counting; otherwise the scheduler catches up and the access
// counts.
inline bool io_enter_read(uint32_t p, uint32_t width) {
  if (g_sched.render_pass_step != 0 && render_pass_device_read(p, width) == 0) return false;
  psx_sched_sync();
  g_bus.io_access_count++;
  return true;
}

inline void io_enter_write() {
  psx_sched_sync();
  g_bus.io_access_count++;
}

void acknowledge(uint32_t value, uint32_t lanes) {
  if (psx_irq_acknowledge(value, lanes)) g_bus.vblank_ack_count++;
}

// This title's shell uploads words to GP0 in a loop at 0x80050B1C; its
// source is the RAM word before the one r4 now points at.
uint32_t gp0_source_address() {
  GuestCpuContext* ctx = psx_debug_port_context;
  if (ctx != nullptr && last_store_pc == 0x80050B1Cu && g_bios_backend_active.info.crc32 == 0x37157331u) {
    // Shell code intact at 0x50B1C: RAM equals ROM offset 0x50B1C - 0x18000.
    uint32_t ram = 0, rom = 0;
    std::memcpy(&ram, g_ram + (0x50B1Cu & g_mem.ram_mask), 4);
    std::memcpy(&rom, g_bios_rom + (0x50B1Cu - 0x18000u), 4);
    if (ram == rom) return psx_mem_word_offset_kseg(ctx->gpr[4] - 4);
  }
  return 0x1F801810u;
}

}  // namespace

// ============================================================================
// Reads
// ============================================================================

uint32_t psx_io_read32(uint32_t p) {
  if (!io_enter_read(p, 4)) return 0;
  uint32_t v = 0;
  if (in_memctl(p)) v = memctl_word(p & ~3u);
  else if (in_sio(p)) v = psx_sio_read_register(p);
  else if (p == 0x1F801060u) v = g_mem.ram_size_reg;
  else if (p == 0x1F801070u) v = psx_irq_read_stat();
  else if (p == 0x1F801074u) v = g_irq.i_mask;
  else if (in_dma(p)) v = dma_read_register(p);
  else if (in_timers(p)) v = timer_read_register(p);
  else if (in_cdrom(p)) v = psx_cdrom_read_register(p);
  else if (p == 0x1F801810u) v = gpuread_read();
  else if (p == 0x1F801814u) v = gpustat_read();
  else if (p == 0x1F801820u || p == 0x1F801824u) v = mdec_read_status(p);
  else if (in_spu(p)) v = psx_spu_read_register(p);
  psx_dbg_trace_mmio_read(p, v, 4);
  return v;
}

uint16_t psx_io_read16(uint32_t p) {
  if (!io_enter_read(p, 2)) return 0;
  uint32_t h = half_shift(p);
  uint32_t v = 0;
  if (in_memctl(p)) v = memctl_word(p) >> h;
  else if (in_sio(p)) v = psx_sio_read_register(p);
  else if (p >= 0x1F801060u && p <= 0x1F801063u) v = g_mem.ram_size_reg >> h;
  else if (p >= 0x1F801070u && p <= 0x1F801072u) v = psx_irq_read_stat() >> h;
  else if (p >= 0x1F801074u && p <= 0x1F801076u) v = g_irq.i_mask >> h;
  else if (in_dma(p)) v = dma_read_register(p & 0x1F8010FCu) >> h;
  else if (in_timers(p)) v = timer_read_register(p);
  else if (in_mdec(p)) v = mdec_read_status(p & 0x1F801824u) >> h;
  else if (in_spu(p)) v = psx_spu_read_register(p);
  // CD-ROM and GPU ports give 0 to a 16-bit read without reaching the device.
  v &= 0xFFFFu;
  psx_dbg_trace_mmio_read(p, v, 2);
  return uint16_t(v);
}

uint8_t psx_io_read8(uint32_t p) {
  if (!io_enter_read(p, 1)) return 0;
  uint32_t s = byte_shift(p);
  uint32_t v = 0;
  if (in_memctl(p)) v = memctl_word(p) >> s;
  else if (p >= 0x1F801040u && p <= 0x1F80104Fu) v = psx_sio_read_register(p);
  else if (p >= 0x1F801060u && p <= 0x1F801063u) v = g_mem.ram_size_reg >> s;
  else if (p >= 0x1F801070u && p <= 0x1F801073u) v = psx_irq_read_stat() >> s;
  else if (p >= 0x1F801074u && p <= 0x1F801077u) v = g_irq.i_mask >> s;
  else if (in_dma(p)) v = dma_read_register(p & 0x1F8010FCu) >> s;
  else if (in_cdrom(p)) v = psx_cdrom_read_register(p);
  else if (in_mdec(p)) v = mdec_read_status(p & 0x1F801824u) >> s;
  // Timers, SPU and GPU ports give 0 to an 8-bit read.
  v &= 0xFFu;
  psx_dbg_trace_mmio_read(p, v, 1);
  return uint8_t(v);
}

// ============================================================================
// Writes
// ============================================================================

void psx_io_write32(uint32_t p, uint32_t v) {
  io_enter_write();
  psx_dbg_trace_mmio_write(p, v, 4);
  if (in_memctl(p)) memctl_word(p & ~3u) = v;
  else if (in_sio(p)) sio_write_register(p, v);
  else if (p == 0x1F801060u) g_mem.ram_size_reg = v;
  else if (p == 0x1F801070u) acknowledge(v, 0xFFFFFFFFu);
  else if (p == 0x1F801074u) psx_irq_write_mask(v, 0xFFFFFFFFu, 32);
  else if (in_dma(p)) dma_write_register(p, v, 0xFFFFFFFFu);
  else if (in_timers(p)) timer_write_register(p, v);
  else if (in_cdrom(p)) psx_cdrom_write_register(p, v);
  else if (p == 0x1F801810u) {
    psx_gpu_set_gp0_source_addr(gp0_source_address());
    gp0_write(v);
  } else if (p == 0x1F801814u) gp1_write(v);
  else if (p == 0x1F801820u || p == 0x1F801824u) psx_mdec_write_register(p, v);
  else if (in_spu(p)) psx_spu_write_register(p, v);
}

void psx_io_write16(uint32_t p, uint32_t v) {
  io_enter_write();
  psx_dbg_trace_mmio_write(p, v, 2);
  uint32_t lo16 = v & 0xFFFFu;
  uint32_t h = half_shift(p);
  uint32_t lanes = 0xFFFFu << h;
  if (in_memctl(p)) {
    uint32_t& w = memctl_word(p);
    w = (w & ~lanes) | (lo16 << h);
  } else if (in_sio(p)) {
    sio_write_register(p, lo16);
  } else if (p >= 0x1F801060u && p <= 0x1F801063u) {
    g_mem.ram_size_reg = (g_mem.ram_size_reg & ~lanes) | (lo16 << h);
  } else if (p >= 0x1F801070u && p <= 0x1F801073u) {
    acknowledge(lo16 << h, lanes);
  } else if (p >= 0x1F801074u && p <= 0x1F801077u) {
    psx_irq_write_mask(lo16 << h, lanes, 16);
  } else if (in_dma(p)) {
    dma_write_register(p & 0x1F8010FCu, lo16 << h, lanes);
  } else if (in_timers(p)) {
    timer_write_register(p, lo16);
  } else if (in_mdec(p)) {
    uint32_t reg = p & 0x1F801824u;
    psx_mdec_write_register(reg, (mdec_read_status(reg) & ~lanes) | (lo16 << h));
  } else if (in_spu(p)) {
    psx_spu_write_register(p, lo16);
  }
  // CD-ROM and GPU ports drop 16-bit writes.
}

void psx_io_write8(uint32_t p, uint32_t v) {
  io_enter_write();
  psx_dbg_trace_mmio_write(p, v, 1);
  uint32_t lo8 = v & 0xFFu;
  uint32_t s = byte_shift(p);
  uint32_t lanes = 0xFFu << s;
  if (in_memctl(p)) {
    uint32_t& w = memctl_word(p);
    w = (w & ~lanes) | (lo8 << s);
  } else if (in_sio(p)) {
    sio_write_register(p & 0x1F80105Cu, lo8);
  } else if (p >= 0x1F801060u && p <= 0x1F801063u) {
    g_mem.ram_size_reg = (g_mem.ram_size_reg & ~lanes) | (lo8 << s);
  } else if (p >= 0x1F801070u && p <= 0x1F801073u) {
    acknowledge(lo8 << s, lanes);
  } else if (p >= 0x1F801074u && p <= 0x1F801077u) {
    psx_irq_write_mask(lo8 << s, lanes, 8);
  } else if (in_dma(p)) {
    dma_write_register(p & 0x1F8010FCu, lo8 << s, lanes);
  } else if (in_timers(p)) {
    uint32_t reg = p & 0x1F80113Cu;
    timer_write_register(reg, (timer_read_register(reg) & ~lanes) | (lo8 << s));
  } else if (in_cdrom(p)) {
    psx_cdrom_write_register(p, lo8);
  } else if (in_mdec(p)) {
    uint32_t reg = p & 0x1F801824u;
    psx_mdec_write_register(reg, (mdec_read_status(reg) & ~lanes) | (lo8 << s));
  }
  // GPU ports and the SPU drop 8-bit writes.
}

void psx_io_write_sized(uint32_t p, uint32_t value, uint32_t width) {
  if (width == 4) psx_io_write32(p, value);
  else if (width == 2) psx_io_write16(p, value);
  else psx_io_write8(p, value);
}

// ============================================================================
// I_MASK write and its history
// ============================================================================

void psx_irq_write_mask(uint32_t value, uint32_t lanes, uint32_t width_bits) {
  uint32_t old = g_irq.i_mask;
  uint32_t now = ((old & ~lanes) | (value & lanes)) & kIrqLineMask;
  g_irq.i_mask = now;
  ImaskWriteRecord& r = g_bus.imask_history[g_bus.imask_position];
  r.old_mask = old;
  r.new_mask = now;
  r.bios_key = psx_last_bios_entry;
  r.store_pc = last_store_pc;
  r.width_bits = uint8_t(width_bits);
  r.b7s = (old & 0x80u) == 0 && (now & 0x80u) != 0;
  r.b7c = (old & 0x80u) != 0 && (now & 0x80u) == 0;
  r.exc = psx_irq_in_handler();
  g_bus.imask_bit7_sets += r.b7s;
  g_bus.imask_bit7_clears += r.b7c;
  g_bus.imask_position = (g_bus.imask_position + 1) % kImaskHistorySize;
  g_bus.imask_total++;
  psx_sio_note_imask_write(old, now);
  psx_irq_update_line();
}

const ImaskWriteRecord* psx_imask_trace_ring(uint32_t* out_position, uint32_t* out_total) {
  if (out_position != nullptr) *out_position = g_bus.imask_position;
  if (out_total != nullptr) *out_total = g_bus.imask_total;
  return g_bus.imask_history;
}
uint32_t psx_imask_trace_bit7_sets() { return g_bus.imask_bit7_sets; }
uint32_t psx_imask_trace_bit7_clears() { return g_bus.imask_bit7_clears; }
