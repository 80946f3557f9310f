// DMA controller (see devices/dma.h for the channel states and invariants).
//
// Sections: helpers and diagnostics; registers; channel start, stop and
// completion; advance and next event; save state; data delivery for mods;
// diagnostics access.
#include "devices/dma.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "audio/audio_events.h"
#include "audio/spu.h"
#include "cdrom/cdrom_controller.h"
#include "codegen_abi/current_function.h"
#include "core/code_text_guard.h"
#include "core/memory_bus.h"
#include "core/memory_map.h"
#include "core/step_mode.h"
#include "debug/debug_hooks.h"
#include "debug/fatal.h"
#include "devices/dma_internal.h"
#include "devices/gpu_list_walk.h"
#include "devices/irq_controller.h"
#include "devices/mdec.h"
#include "frontend/frame_count.h"
#include "gpu/gpu_list_hooks.h"
#include "gpu/gpu_ports.h"
#include "gpu/gpu_state.h"
#include "overlay/overlay_capture.h"

DmaState g_dma;

namespace {

// Diagnostics live apart from the state block so that a reset of the block
// stays cheap and the chunk image stays the block's own fields.
struct DmaDiagnostics {
  DmaTraceRecord trace[kDmaTraceRingSize];      // at index total & 0x3FFF
  uint64_t trace_total;
  DmaCdHistoryRecord cd_history[kDmaCdHistorySize];  // at index sequence & 0x1FFF
  uint64_t cd_history_total;
  DmaCdReadLogEntry cd_log[kDmaCdReadLogSize];  // at index total & 0xFFFF
  uint32_t cd_log_total;
  DmaCounters counters;
};
DmaDiagnostics g_diag;

constexpr uint32_t kEvStart = 5, kEvComplete = 6, kEvArmed = 8, kEvEnqueue = 9, kEvDequeue = 10;
constexpr uint32_t kMdecOutCost = 14;  // guest cycles per word of channel 1
constexpr uint32_t kSpuWordCycles = 48;
constexpr uint32_t kCdExemptLo = 0x1C0000, kCdExemptHi = 0x1FFFFF;  // no capture, no read log

inline uint32_t sync_mode(uint32_t chcr) { return (chcr >> 9) & 3; }
inline bool enabled(uint32_t n) { return (g_dma.dpcr >> (4 * n + 3)) & 1; }
inline uint32_t irq_flag(uint32_t dicr) {
  return ((dicr >> 15) & 1) | (((dicr >> 23) & 1) & ((dicr >> 24) & 0x7F ? 1u : 0u));
}
inline uint32_t dicr_read_form() { return g_dma.dicr | irq_flag(g_dma.dicr) << 31; }
inline uint32_t next_address(uint32_t address, uint32_t chcr) {
  return dma_ram_address((chcr & kChcrDecrement) ? address - 4 : address + 4);
}
inline uint32_t sat_add(uint32_t a, uint32_t b) { return a + b < a ? 0xFFFFFFFFu : a + b; }
inline bool cd_exempt(uint32_t offset) { return offset >= kCdExemptLo && offset <= kCdExemptHi; }

inline uint32_t ram_word(uint32_t offset) {
  uint32_t w;
  std::memcpy(&w, g_ram + offset, 4);
  return w;
}

// BS (0 means 65536) and BA (0 means 1).
inline uint32_t block_size(uint32_t bcr) { return (bcr & 0xFFFF) != 0 ? bcr & 0xFFFF : 0x10000; }
inline uint32_t block_count(uint32_t bcr) { return (bcr >> 16) != 0 ? bcr >> 16 : 1; }

// The word count of a start (64 bits: BS x BA can reach 2^32).
uint64_t word_count(uint32_t n) {
  const DmaChannel& c = g_dma.chan[n];
  if (n == 3 && (c.bcr & 0xFFFF) == 0) return psx_cdrom_sector_words();
  if (sync_mode(c.chcr) == 1) return uint64_t(block_size(c.bcr)) * block_count(c.bcr);
  return block_size(c.bcr);
}

void trace(uint32_t kind, int32_t channel, uint32_t words, uint32_t address, uint32_t value, uint32_t lanes,
           uint32_t dicr_before, uint32_t i_stat_before) {
  DmaTraceRecord& r = g_diag.trace[g_diag.trace_total & (kDmaTraceRingSize - 1)];
  r = DmaTraceRecord{};
  r.sequence = g_diag.trace_total++;
  r.frame = uint32_t(psx_frame_count);
  r.kind = kind;
  r.channel = channel;
  r.words = words;
  r.address = address;
  r.value = value;
  r.lanes = lanes;
  if (channel >= 0) {
    r.madr = g_dma.chan[channel].madr;
    r.bcr = g_dma.chan[channel].bcr;
    r.chcr = g_dma.chan[channel].chcr;
  }
  r.dpcr = g_dma.dpcr;
  r.dicr_before = dicr_before;
  r.dicr_after = dicr_read_form();
  r.i_stat_before = i_stat_before;
  r.i_stat_after = g_irq.i_stat;
  r.function = psx_current_function;
  r.pc = last_store_pc;
}

// ---- Channel 3's transfer history and read log ----

DmaCdHistoryRecord* cd_open_record() { return &g_diag.cd_history[(g_diag.cd_history_total - 1) & (kDmaCdHistorySize - 1)]; }

void cd_history_open(uint32_t words) {
  DmaCdHistoryRecord& r = g_diag.cd_history[g_diag.cd_history_total & (kDmaCdHistorySize - 1)];
  r = DmaCdHistoryRecord{};
  r.sequence = g_diag.cd_history_total++;
  r.frame_open = uint32_t(psx_frame_count);
  r.start_address = r.current_address = g_dma.cd_xfer.start_address;
  r.words = words;
  r.bcr = g_dma.chan[3].bcr;
  r.chcr = g_dma.chan[3].chcr;
  r.dpcr = g_dma.dpcr;
  r.dicr_open = dicr_read_form();
  r.i_stat_open = g_irq.i_stat;
  r.function = psx_current_function;
  r.pc = last_store_pc;
}

void cd_history_close(uint8_t state) {
  if (g_diag.cd_history_total == 0) return;
  DmaCdHistoryRecord* r = cd_open_record();
  if (r->state != 0) return;
  r->state = state;
  r->frame_close = uint32_t(psx_frame_count);
  r->dicr_close = dicr_read_form();
  r->i_stat_close = g_irq.i_stat;
}

void cd_history_word(uint32_t address, uint32_t word) {
  if (g_diag.cd_history_total == 0) return;
  DmaCdHistoryRecord* r = cd_open_record();
  if (r->moved < 16) r->first_words[r->moved] = word;
  r->last_words[r->moved & 15] = word;
  r->moved++;
  r->current_address = address;
}

void cd_log_append(int32_t sector, uint32_t address, uint32_t length) {
  g_diag.cd_log[g_diag.cd_log_total & (kDmaCdReadLogSize - 1)] = {sector, address, length};
  g_diag.cd_log_total++;
}

// Length in bytes of a range from offset, cut at the end of RAM.
uint32_t cut_at_ram_end(uint32_t offset, uint64_t bytes) {
  uint32_t room = offset < g_mem.ram_size ? g_mem.ram_size - offset : 0;
  return bytes < room ? uint32_t(bytes) : room;
}

// RAM write of one DMA word (through the bus for dirty tracking, the
// code-text guard and write attribution).
inline void dma_store(uint32_t offset, uint32_t word) { psx_mem_phys_write32(offset, word); }

// A DMA operation in progress (invariant 2).  Plain begin/end rather than a
// guard object: bus paths keep only trivially destructible locals.
// A walk's hold advances other channels inside a start, so an operation
// gives back the one it interrupted (channel -1 outside all of them).
inline DmaCurrent op_begin(uint32_t n, uint32_t madr, uint32_t bcr) {
  DmaCurrent outer = g_dma.dma_current;
  g_dma.dma_depth++;
  g_dma.dma_current = {int32_t(n), madr, bcr, g_dma.start_pc[n]};
  return outer;
}
inline void op_end(const DmaCurrent& outer) {
  g_dma.dma_depth--;
  g_dma.dma_current = g_dma.dma_depth > 0 ? outer : DmaCurrent{-1, 0, 0, 0};
}

[[noreturn]] void insane_length(uint32_t n, uint64_t words) {
  const DmaChannel& c = g_dma.chan[n];
  char message[160];
  std::snprintf(message, sizeof message,
                "DMA ch%u insane transfer length 0x%llX words (MADR=0x%08X BCR=0x%08X CHCR=0x%08X)", n,
                static_cast<unsigned long long>(words), c.madr, c.bcr, c.chcr);
  psx_fatal(message);
}

}  // namespace

uint32_t dma_ram_address(uint32_t madr) { return madr & g_mem.ram_mask & 0x7FFFFCu; }

// ============================================================================
// Registers
// ============================================================================

uint32_t dma_read_register(uint32_t address) {
  if (address == 0x1F8010F0u) return g_dma.dpcr;
  if (address == 0x1F8010F4u) return dicr_read_form();
  if (address >= 0x1F801080u && address < 0x1F8010F0u) {
    uint32_t n = (address - 0x1F801080u) >> 4;
    switch (address & 0xF) {
      case 0: return g_dma.chan[n].madr;
      case 4: return g_dma.chan[n].bcr;
      case 8:
        if (n == 2) {
          g_diag.counters.chcr2_reads++;
          if (g_dma.gpu_walk.active) {
            g_diag.counters.walk_polls++;
            g_gpu_walk_diag.stats.chcr2_reads++;
          }
        }
        return g_dma.chan[n].chcr;
      case 12: return 0;
      default: break;
    }
  }
  g_diag.counters.unknown_accesses++;
  return 0;
}

namespace {
void dma_stop_channel(uint32_t n) {
  if (n <= 1) g_dma.mdec_xfer[n] = DmaMdecTransfer{};
  if (n == 3) {
    if (g_dma.cd_xfer.active) cd_history_close(2);
    g_dma.cd_xfer = DmaCdTransfer{};
  }
  if (n == 2 && g_dma.gpu_walk.active) psx_dma_gpu_walk_stop();
  g_dma.completion[n] = DmaCompletion{};
}

void write_dicr(uint32_t value, uint32_t lanes) {
  uint32_t before = dicr_read_form();
  uint32_t i_stat_before = g_irq.i_stat;
  uint32_t writable = lanes & 0x00FF807Fu;
  uint32_t merged = (g_dma.dicr & ~writable) | (value & writable);
  g_dma.dicr = merged & (~(value & lanes) | 0x80FFFFFFu);
  if ((before >> 31) == 0 && irq_flag(g_dma.dicr)) irq_raise(3, (g_dma.dicr >> 24) & 0x7F);
  trace('W', -1, 0, 0x1F8010F4u, value, lanes, before, i_stat_before);
}
}  // namespace

void dma_write_register(uint32_t address, uint32_t value, uint32_t lanes) {
  if (address == 0x1F8010F0u) {
    g_dma.dpcr = (g_dma.dpcr & ~lanes) | (value & lanes);
    return;
  }
  if (address == 0x1F8010F4u) {
    write_dicr(value, lanes);
    return;
  }
  if (address < 0x1F801080u || address >= 0x1F8010F0u) {
    g_diag.counters.unknown_accesses++;
    return;
  }
  uint32_t n = (address - 0x1F801080u) >> 4;
  DmaChannel& c = g_dma.chan[n];
  switch (address & 0xF) {
    case 0: c.madr = (c.madr & ~lanes) | (value & lanes); return;
    case 4: c.bcr = (c.bcr & ~lanes) | (value & lanes); return;
    case 8:
      c.chcr = (c.chcr & ~lanes) | (value & lanes);
      if (lanes & kChcrBusy) {
        if ((value & kChcrBusy) == 0) dma_stop_channel(n);
        else if (c.chcr & kChcrBusy) dma_run_channel(n);
      }
      return;
    case 12: return;
    default: g_diag.counters.unknown_accesses++; return;
  }
}

// ============================================================================
// Channel start and completion
// ============================================================================

void dma_complete_channel(uint32_t n) {
  uint32_t before = dicr_read_form();
  uint32_t i_stat_before = g_irq.i_stat;
  DmaChannel& c = g_dma.chan[n];
  c.chcr &= ~(kChcrBusy | kChcrTrigger);
  if (((g_dma.dicr >> (16 + n)) & 1) && ((g_dma.dicr >> 23) & 1)) {
    g_dma.dicr |= 1u << (24 + n);
    if ((before >> 31) == 0) irq_raise(3, (g_dma.dicr >> 24) & 0x7F);
  }
  trace('C', int32_t(n), g_dma.completion[n].words, 0, 0, 0, before, i_stat_before);
  psx_evring_push(kEvComplete, uint8_t(n), c.chcr);
  psx_evring_push(kEvDequeue, uint8_t(n + 1), c.chcr);
}

namespace {

// Channels 2 and 4 during a render pass complete at once: the pass must not
// leave a completion behind that the real timeline never armed.
void arm_completion(uint32_t n, uint32_t words, uint64_t cycles) {
  if (psx_sched_render_pass_step()) {
    g_dma.completion[n] = DmaCompletion{};
    dma_complete_channel(n);
    return;
  }
  g_dma.completion[n] = {1, words, cycles > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(cycles)};
  psx_evring_push(kEvArmed, uint8_t(n), g_dma.chan[n].chcr);
}

void start_gpu(uint64_t words64) {
  DmaChannel& c = g_dma.chan[2];
  uint32_t mode = sync_mode(c.chcr);
  if (mode == 2 && (c.chcr & kChcrFromRam)) {
    psx_dma_gpu_walk_start();
    return;
  }
  uint32_t n = 0;
  uint32_t address = dma_ram_address(c.madr);
  if (c.chcr & kChcrFromRam) {
    // Block mode takes BS x BA as written (a product of 0 moves nothing).
    n = mode == 1 ? (c.bcr & 0xFFFF) * (c.bcr >> 16) : uint32_t(words64);
    for (uint32_t i = 0; i < n; i++) {
      uint32_t word = ram_word(address);
      psx_gpu_set_gp0_source_addr(address);
      gp0_write(word);
      address = next_address(address, c.chcr);
    }
  } else if (mode == 1) {
    n = (c.bcr & 0xFFFF) * (c.bcr >> 16);
    for (uint32_t i = 0; i < n; i++) {
      dma_store(address, gpuread_read());
      address = next_address(address, c.chcr);
    }
  }
  if (n == 0) {
    dma_complete_channel(2);
    return;
  }
  c.madr = address;
  arm_completion(2, n, n);
}

void start_cdrom(uint32_t words) {
  DmaChannel& c = g_dma.chan[3];
  if (c.chcr & kChcrFromRam) {
    // The drive takes no data: the start is dropped without a flag.
    c.chcr &= ~(kChcrBusy | kChcrTrigger);
    return;
  }
  if (g_dma.cd_xfer.active) return;
  g_dma.cd_xfer = {1, 0, words, words, 0, dma_ram_address(c.madr)};
  cd_history_open(words);
  if (words == 0) {
    cd_history_close(1);
    g_dma.cd_xfer = DmaCdTransfer{};
    dma_complete_channel(3);
  }
}

void start_spu(uint32_t words) {
  DmaChannel& c = g_dma.chan[4];
  uint32_t start = dma_ram_address(c.madr);
  uint32_t address = start;
  bool from_ram = (c.chcr & kChcrFromRam) != 0;
  for (uint32_t i = 0; i < words; i++) {
    if (from_ram) psx_spu_dma_write_word(ram_word(address));
    else dma_store(address, psx_spu_dma_read_word());
    address = next_address(address, c.chcr);
  }
  psx_audio_event_record(from_ram ? 8 : 11, words, start);
  c.madr = address;
  arm_completion(4, words, uint64_t(words) * kSpuWordCycles);
}

void start_expansion(uint32_t words) {
  DmaChannel& c = g_dma.chan[5];
  uint32_t address = dma_ram_address(c.madr);
  for (uint32_t i = 0; i < words; i++) {
    if ((c.chcr & kChcrFromRam) == 0) dma_store(address, 0);
    address = next_address(address, c.chcr);
  }
  c.madr = address;
  dma_complete_channel(5);
}

void start_otc() {
  DmaChannel& c = g_dma.chan[6];
  uint32_t count = block_size(c.bcr);
  uint32_t address = c.madr & g_mem.ram_mask & 0x7FFFFFu;
  for (uint32_t i = 0; i + 1 < count; i++) {
    psx_mem_phys_write32(address, (address - 4) & 0xFFFFFCu);
    address = (address - 4) & g_mem.ram_mask & 0x7FFFFCu;
  }
  psx_mem_phys_write32(address, 0xFFFFFFu);
  dma_complete_channel(6);
}

}  // namespace

void dma_run_channel(uint32_t n) {
  DmaChannel& c = g_dma.chan[n];
  if ((c.chcr & kChcrBusy) == 0 || !enabled(n)) return;
  c.chcr &= ~kChcrTrigger;
  uint64_t words = word_count(n);
  uint32_t words32 = words > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(words);
  trace('S', int32_t(n), words32, 0, 0, 0, dicr_read_form(), g_irq.i_stat);
  psx_evring_push(kEvStart, uint8_t(n), c.chcr);
  psx_evring_push(kEvEnqueue, uint8_t(n + 1), words32);
  bool list = n == 2 && sync_mode(c.chcr) == 2;
  bool sector_count = n == 3 && (c.bcr & 0xFFFF) == 0;
  if (!list && (sync_mode(c.chcr) == 1 || sector_count) && words > kDmaInsaneWords) insane_length(n, words);

  g_dma.start_pc[n] = last_store_pc;
  DmaCurrent outer = op_begin(n, c.madr, c.bcr);
  switch (n) {
    case 0:
    case 1:
      if (g_dma.mdec_xfer[n].active) break;
      g_dma.mdec_xfer[n] = {1, 1, words32, words32, 0, 0};  // the MDEC needs no start notice
      break;
    case 2: start_gpu(words); break;
    case 3: start_cdrom(words32); break;
    case 4: start_spu(words32); break;
    case 5: start_expansion(words32); break;
    default: start_otc(); break;
  }
  op_end(outer);
}

// ============================================================================
// Advance and next event
// ============================================================================

namespace {

void mdec_finish(uint32_t n) {
  if (n == 0) psx_mdec_dma_in_done(g_dma.mdec_xfer[0].total_words);
  g_dma.mdec_xfer[n] = DmaMdecTransfer{};
  g_dma.completion[n] = DmaCompletion{};
  dma_complete_channel(n);
}

inline bool mdec_wrong_direction(uint32_t n) {
  bool from_ram = (g_dma.chan[n].chcr & kChcrFromRam) != 0;
  return n == 0 ? !from_ram : from_ram;
}

inline bool mdec_running(uint32_t n) {
  return g_dma.mdec_xfer[n].active && (g_dma.chan[n].chcr & kChcrBusy) && enabled(n);
}

void advance_mdec(uint32_t n, uint32_t elapsed) {
  if (!mdec_running(n)) return;
  DmaMdecTransfer& x = g_dma.mdec_xfer[n];
  DmaChannel& c = g_dma.chan[n];
  if (mdec_wrong_direction(n)) {
    mdec_finish(n);
    return;
  }
  if (!(n == 0 ? psx_mdec_in_ready() : psx_mdec_out_ready())) return;
  uint32_t cost = n == 0 ? 1 : kMdecOutCost;
  x.credit = sat_add(x.credit, elapsed);
  uint32_t budget = x.credit / cost;
  if (budget == 0) return;
  DmaCurrent outer = op_begin(n, c.madr, c.bcr);
  uint32_t address = dma_ram_address(c.madr);
  uint32_t moved = 0;
  if (n == 0 && (c.chcr & kChcrDecrement) == 0) {
    while (x.remaining_words != 0 && moved < budget && psx_mdec_in_ready()) {
      uint32_t to_end = (g_mem.ram_size - address) / 4;
      if (to_end == 0) break;
      uint32_t run = x.remaining_words;
      if (budget - moved < run) run = budget - moved;
      if (to_end < run) run = to_end;
      uint32_t took = psx_mdec_dma_write_block(reinterpret_cast<const uint32_t*>(g_ram + address), run);
      if (took == 0) break;
      moved += took;
      x.remaining_words -= took;
      address = dma_ram_address(address + 4 * took);
    }
  } else if (n == 0) {
    while (x.remaining_words != 0 && moved < budget && psx_mdec_in_ready()) {
      psx_mdec_dma_write_word(ram_word(address));
      moved++;
      x.remaining_words--;
      address = next_address(address, c.chcr);
    }
  } else {
    while (x.remaining_words != 0 && moved < budget && psx_mdec_out_ready()) {
      dma_store(address, psx_mdec_dma_read_word());
      moved++;
      x.remaining_words--;
      address = next_address(address, c.chcr);
    }
  }
  x.credit -= moved * cost;
  c.madr = address;
  op_end(outer);
  if (x.remaining_words == 0) mdec_finish(n);
}

inline bool cd_running() {
  const DmaChannel& c = g_dma.chan[3];
  return g_dma.cd_xfer.active && (c.chcr & kChcrBusy) && (c.chcr & kChcrFromRam) == 0 && enabled(3);
}

void advance_cdrom(uint32_t elapsed) {
  if (!cd_running() || !psx_cdrom_fifo_sector_ready()) return;
  DmaCdTransfer& x = g_dma.cd_xfer;
  DmaChannel& c = g_dma.chan[3];
  x.credit = sat_add(x.credit, elapsed);
  if (x.remaining_words == x.total_words && !cd_exempt(x.start_address))
    psx_overlay_capture_preserve_outgoing(x.start_address, cut_at_ram_end(x.start_address, uint64_t(x.total_words) * 4));
  DmaCurrent outer = op_begin(3, c.madr, c.bcr);
  uint32_t address = dma_ram_address(c.madr);
  uint32_t moved = 0;
  while (x.remaining_words != 0 && moved < x.credit && psx_cdrom_fifo_sector_ready()) {
    uint32_t word = psx_cdrom_dma_read_word();
    dma_store(address, word);
    cd_history_word(address, word);
    psx_dirty_invalidate_range(address, 4);
    moved++;
    x.remaining_words--;
    address = next_address(address, c.chcr);
  }
  x.credit -= moved;
  c.madr = address;
  op_end(outer);
  if (x.remaining_words != 0) return;
  cd_history_close(1);
  uint32_t length = cut_at_ram_end(x.start_address, uint64_t(x.total_words) * 4);
  if (length != 0 && (c.chcr & kChcrDecrement) == 0 && !cd_exempt(x.start_address)) {
    int32_t sector = psx_cdrom_setloc_lba();
    if (sector >= 0) cd_log_append(sector, x.start_address, length);
    psx_overlay_capture_record(x.start_address, length, g_ram + x.start_address);
  }
  g_dma.cd_xfer = DmaCdTransfer{};
  g_dma.completion[3] = DmaCompletion{};
  dma_complete_channel(3);
}

}  // namespace

void psx_dma_advance(uint32_t cycles) {
  if (cycles == 0) return;
  advance_mdec(0, cycles);
  advance_mdec(1, cycles);
  psx_dma_gpu_walk_advance(cycles);
  advance_cdrom(cycles);
  for (uint32_t n = 0; n < kDmaChannels; n++) {
    DmaCompletion& done = g_dma.completion[n];
    if (!done.pending) continue;
    if (done.cycles_left > cycles) {
      done.cycles_left -= cycles;
    } else {
      dma_complete_channel(n);
      g_dma.completion[n] = DmaCompletion{};
    }
  }
}

namespace {

inline uint32_t min_u32(uint32_t a, uint32_t b) { return a < b ? a : b; }
inline bool irq_enabled(uint32_t n) { return ((g_dma.dicr >> (16 + n)) & 1) && ((g_dma.dicr >> 23) & 1); }
inline uint32_t left_after_credit(uint32_t remaining, uint32_t credit) {
  return remaining > credit ? remaining - credit : 0;
}

uint32_t next_event(bool only_irq) {
  uint32_t e = 0xFFFFFFFFu;
  for (uint32_t n = 0; n < 2; n++) {
    const DmaMdecTransfer& x = g_dma.mdec_xfer[n];
    if (x.active && x.remaining_words != 0 && (!only_irq || irq_enabled(n)))
      e = min_u32(e, left_after_credit(x.remaining_words, x.credit));
  }
  const DmaCdTransfer& cd = g_dma.cd_xfer;
  if (cd.active && cd.remaining_words != 0 && (!only_irq || irq_enabled(3)))
    e = min_u32(e, left_after_credit(cd.remaining_words, cd.credit));
  if (g_dma.gpu_walk.active && (!only_irq || irq_enabled(2))) e = min_u32(e, psx_gpu_walk_wait(&g_dma.gpu_walk));
  for (uint32_t n = 0; n < kDmaChannels; n++)
    if (g_dma.completion[n].pending && (!only_irq || irq_enabled(n))) e = min_u32(e, g_dma.completion[n].cycles_left);
  return e;
}

}  // namespace

uint32_t psx_dma_cycles_to_next_event(uint32_t irq_mask) {
  return (irq_mask & 8u) ? next_event(false) : 0xFFFFFFFFu;
}

uint32_t psx_dma_cycles_to_next_irq(uint32_t irq_mask) { return (irq_mask & 8u) ? next_event(true) : 0xFFFFFFFFu; }

uint32_t psx_dma_ready_now() {
  uint32_t e = 0xFFFFFFFFu;
  for (uint32_t n = 0; n < 2; n++) {
    if (!mdec_running(n)) continue;
    if (mdec_wrong_direction(n)) return 1;
    if (n == 0 && psx_mdec_in_ready()) e = 1;
    if (n == 1 && psx_mdec_out_ready()) {
      uint32_t credit = g_dma.mdec_xfer[1].credit;
      e = min_u32(e, credit >= kMdecOutCost - 1 ? 1 : kMdecOutCost - credit);
    }
  }
  if (cd_running() && psx_cdrom_fifo_sector_ready()) e = 1;
  const DmaChannel& c2 = g_dma.chan[2];
  if (g_dma.gpu_walk.active && (c2.chcr & kChcrBusy) && enabled(2))
    e = min_u32(e, psx_gpu_walk_wait(&g_dma.gpu_walk));
  for (uint32_t n = 0; n < kDmaChannels; n++)
    if (g_dma.completion[n].pending) e = min_u32(e, g_dma.completion[n].cycles_left);
  return e;
}

int psx_dma_cdrom_channel_armed() { return cd_running() ? 1 : 0; }
int psx_dma_gpu_walk_active() { return g_dma.gpu_walk.active ? 1 : 0; }

void psx_dma_reset() {
  std::memset(g_dma.chan, 0, sizeof g_dma.chan);
  g_dma.dpcr = kDmaDpcrReset;
  g_dma.dicr = 0;
  g_dma.mdec_xfer[0] = g_dma.mdec_xfer[1] = DmaMdecTransfer{};
  g_dma.cd_xfer = DmaCdTransfer{};
  g_dma.gpu_walk = GpuListWalk{};
  for (DmaCompletion& c : g_dma.completion) c = DmaCompletion{};
  g_diag.trace_total = 0;
  g_diag.cd_history_total = 0;
}

// ============================================================================
// Save state
// ============================================================================

namespace {
struct Writer {
  uint8_t* p;
  void u8(uint32_t v) { *p++ = uint8_t(v); }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; i++) *p++ = uint8_t(v >> (8 * i));
  }
};
struct Reader {
  const uint8_t* p;
  uint8_t u8() { return *p++; }
  uint32_t u32() {
    uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    p += 4;
    return v;
  }
};
}  // namespace

uint32_t psx_dma_state_size() { return kDmaChunkBytes; }

void psx_dma_save_state(uint8_t* out) {
  Writer w{out};
  for (const DmaChannel& c : g_dma.chan) {
    w.u32(c.madr);
    w.u32(c.bcr);
    w.u32(c.chcr);
  }
  w.u32(g_dma.dpcr);
  w.u32(g_dma.dicr);
  for (const DmaMdecTransfer& x : g_dma.mdec_xfer) {
    w.u8(x.active);
    w.u8(x.started);
    w.u32(x.total_words);
    w.u32(x.remaining_words);
    w.u32(x.credit);
    w.u32(x.reserved);
  }
  const DmaCdTransfer& cd = g_dma.cd_xfer;
  w.u8(cd.active);
  w.u8(cd.reserved);
  w.u32(cd.total_words);
  w.u32(cd.remaining_words);
  w.u32(cd.credit);
  w.u32(cd.start_address);
  const GpuListWalk& k = g_dma.gpu_walk;
  w.u8(k.active);
  w.u8(k.state);
  w.u8(k.accept_payload);
  w.u8(k.aborted);
  for (uint32_t v : {k.start_address, k.node_address, k.next_address, k.node_words, k.words_sent, k.wait_cycles,
                     k.nodes_visited, k.node_limit, k.steps, uint32_t(k.ot_slot)})
    w.u32(v);
  for (const DmaCompletion& c : g_dma.completion) {
    w.u8(c.pending);
    w.u32(c.words);
    w.u32(c.cycles_left);
  }
}

int psx_dma_load_state(const uint8_t* data, uint32_t size) {
  if (data == nullptr || size != kDmaChunkBytes) return 0;
  GpuListWalk walk{};
  Reader wr{data + 146};
  walk.active = wr.u8();
  walk.state = wr.u8();
  walk.accept_payload = wr.u8();
  walk.aborted = wr.u8();
  walk.start_address = wr.u32();
  walk.node_address = wr.u32();
  walk.next_address = wr.u32();
  walk.node_words = wr.u32();
  walk.words_sent = wr.u32();
  walk.wait_cycles = wr.u32();
  walk.nodes_visited = wr.u32();
  walk.node_limit = wr.u32();
  walk.steps = wr.u32();
  walk.ot_slot = int32_t(wr.u32());
  if (walk.state > 3 || walk.words_sent > walk.node_words) return 0;

  bool was_active = g_dma.gpu_walk.active != 0;
  Reader r{data};
  for (DmaChannel& c : g_dma.chan) {
    c.madr = r.u32();
    c.bcr = r.u32();
    c.chcr = r.u32();
  }
  g_dma.dpcr = r.u32();
  // Bit 31 is computed, never stored: a chunk that holds it would make the
  // edge test see an interrupt that no flag backs.
  g_dma.dicr = r.u32() & 0x7FFFFFFFu;
  for (DmaMdecTransfer& x : g_dma.mdec_xfer) {
    x.active = r.u8();
    x.started = r.u8();
    x.total_words = r.u32();
    x.remaining_words = r.u32();
    x.credit = r.u32();
    x.reserved = r.u32();
  }
  DmaCdTransfer& cd = g_dma.cd_xfer;
  cd.active = r.u8();
  cd.reserved = r.u8();
  cd.total_words = r.u32();
  cd.remaining_words = r.u32();
  cd.credit = r.u32();
  cd.start_address = r.u32();
  g_dma.gpu_walk = walk;
  r.p = data + 190;
  for (DmaCompletion& c : g_dma.completion) {
    c.pending = r.u8();
    c.words = r.u32();
    c.cycles_left = r.u32();
  }
  if (was_active) psx_gpu_list_index_reset();
  if (walk.active) {
    psx_gpu_list_index_reset();
    ot_prescan(walk.start_address);
    psx_gpu_list_index_set(walk.ot_slot);
  }
  return 1;
}

// ============================================================================
// Data delivery for mods
// ============================================================================

int psx_dma_deliver_cd_data(uint32_t address, const uint8_t* data, uint32_t length, int32_t sector_tag) {
  if ((address & 3) != 0 || (length & 3) != 0) return 0;
  if (data == nullptr && length != 0) return 0;
  uint32_t offset = address & g_mem.ram_mask & 0x7FFFFCu;
  if (uint64_t(offset) + length > g_mem.ram_size) return 0;
  if (length == 0) return 1;
  DmaCurrent outer = op_begin(3, offset, length);
  bool exempt = cd_exempt(offset);
  if (!exempt) psx_overlay_capture_preserve_outgoing(offset, length);
  for (uint32_t i = 0; i < length; i += 4) {
    uint32_t word;
    std::memcpy(&word, data + i, 4);
    psx_mem_phys_write32(offset + i, word);
  }
  psx_dirty_invalidate_range(offset, length);
  if (!exempt) {
    if (sector_tag >= 0) cd_log_append(sector_tag, offset, length);
    psx_overlay_capture_record(offset, length, g_ram + offset);
  }
  op_end(outer);
  return 1;
}

// ============================================================================
// Diagnostics access
// ============================================================================

const DmaTraceRecord* psx_dma_trace_ring(uint64_t* out_total) {
  if (out_total != nullptr) *out_total = g_diag.trace_total;
  return g_diag.trace;
}
void psx_dma_trace_clear() { g_diag.trace_total = 0; }
const DmaCdHistoryRecord* psx_dma_cd_history(uint64_t* out_total) {
  if (out_total != nullptr) *out_total = g_diag.cd_history_total;
  return g_diag.cd_history;
}
DmaCdReadLogEntry psx_dma_cd_read_log_entry(uint32_t index) {
  uint32_t total = g_diag.cd_log_total;
  if (index >= total || total - index > kDmaCdReadLogSize) return {-1, 0, 0};
  return g_diag.cd_log[index & (kDmaCdReadLogSize - 1)];
}
uint32_t psx_dma_cd_read_log_total() { return g_diag.cd_log_total; }
const DmaCounters* psx_dma_counters() { return &g_diag.counters; }
DmaCounters* psx_dma_counters_mut() { return &g_diag.counters; }
uint32_t psx_dma_dicr_read() { return dicr_read_form(); }
uint32_t psx_dma_dpcr() { return g_dma.dpcr; }

void psx_dma_reset_for_tests() {
  g_dma = DmaState{};
  g_diag.trace_total = 0;
  g_diag.cd_history_total = 0;
  g_diag.cd_log_total = 0;
  g_diag.counters = DmaCounters{};
  psx_gpu_walk_reset_diagnostics();
}
