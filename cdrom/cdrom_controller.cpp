// CD-ROM controller: the register file, posting and raising the interrupt,
// the event step the scheduler drives, and the data FIFO of DMA channel 3.
// The commands are in cdrom_commands.cpp, sector reading in cdrom_read.cpp,
// the disc and lid in cdrom_disc.cpp, the rings in cdrom_diag.cpp.
//
// Invariants:
//  1. At most one interrupt is posted: irq_flag != 0 until the guest
//     acknowledges it.  A command written meanwhile waits in the queue
//     (busy = 1; a later one replaces it) and a due second response waits.
//  2. I_STAT bit 2 is raised at most once per posting (irq_raised), never
//     before irq_raise_at and only when irq_flag & irq_enable & 7.
//  3. Any executed command cancels an armed second response.
//  4. read_slot, write_slot < 8; every slot's read_pos <= size <= 2340.
//  5. Every read start and stop clears a held INT1 (int1_held); a held one
//     is only ever released with a clear flag.
//  6. While lid_open the drive answers as empty; the lid closes only after
//     the disc-change INT5 was posted.
//  7. "now" is the scheduler's committed counter (cdrom_now), never the batch.
//
// States and the function that performs each transition:
//   interrupt  idle -> posted              cdrom_post_interrupt
//              posted -> raised            cdrom_raise_irq
//              posted/raised -> idle       acknowledge (write_register 0x1F801803, index 1)
//   command    idle -> queued              write_register 0x1F801801, index 0, flag set
//              queued -> executed          cdrom_run_queued_command
//              executed -> second armed    cdrom_execute_command
//              second armed -> delivered   cdrom_second_response
//              second armed -> cancelled   cdrom_execute_command
//   read       stopped -> reading          cdrom_start_read
//              reading -> INT1 held        cdrom_read_step
//              INT1 held -> posted         cdrom_release_held_int1
//              reading -> stopped          cdrom_stop_reading, auto-pause in cdrom_read_sector
//   lid        closed -> open, INT5 due    cdrom_disc_change (cdrom_disc.cpp)
//              INT5 due -> INT5 posted     cdrom_post_disc_change
//              open -> closed, shell held  cdrom_lid_step
//              shell held -> closed        Getstat in cdrom_execute_command
//
// Sections: state; registers; posting and raising; event; data FIFO.
#include "cdrom/cdrom_controller.h"

#include <cassert>
#include <cstring>

#include "cdrom/cdrom_internal.h"
#include "debug/debug_hooks.h"
#include "devices/irq_controller.h"
#include "platform/host_env.h"

// ============================================================================
// State
// ============================================================================

CdDriveState g_cdrom;

namespace {

constinit EnvSwitch kDmaTrace{"PSX_CD_DMA_TRACE", EnvRule::kNonEmptyNotZero, false};

constexpr uint32_t kRegIndex = 0x1F801800u;
constexpr uint32_t kReg1 = 0x1F801801u;
constexpr uint32_t kReg2 = 0x1F801802u;
constexpr uint32_t kReg3 = 0x1F801803u;
constexpr uint32_t kIrqLineCdrom = 2;

CdSlot& read_slot() { return g_cdrom.slots[g_cdrom.read_slot & (kCdSlotCount - 1)]; }

// The read slot is spent and no newer sector is waiting behind it.
void note_starved() {
  const CdDriveState& s = g_cdrom;
  if (!cdrom_slot_has_unread(s.slots[s.read_slot & 7]) && s.read_slot != s.write_slot) g_cdrom.ring_starved++;
}

bool data_available() { return (g_cdrom.request & 0x80) != 0 && cdrom_slot_has_unread(read_slot()); }

}  // namespace

// ============================================================================
// Registers
// ============================================================================

uint32_t psx_cdrom_read_register(uint32_t address) {
  CdDriveState& s = g_cdrom;
  uint8_t v = 0;
  switch (address) {
    case kRegIndex:
      v = s.index;
      if (s.param_count == 0) v |= 0x18;
      else if (s.param_count < int32_t(kCdFifoBytes)) v |= 0x10;
      if (s.response_read < s.response_count) v |= 0x20;
      if (data_available()) v |= 0x40;
      if (s.busy) v |= 0x80;
      if ((s.request & 0x80) != 0) note_starved();
      break;
    case kReg1:
      if (s.response_read < s.response_count) v = s.response_fifo[s.response_read++];
      break;
    case kReg2:
      if (data_available()) {
        CdSlot& slot = read_slot();
        v = slot.data[slot.read_pos++];
      } else if ((s.request & 0x80) != 0) {
        note_starved();
      }
      break;
    case kReg3:
      v = (s.index & 1) != 0 ? uint8_t(s.irq_flag | 0xE0) : s.irq_enable;
      break;
    default:
      break;
  }
  cdrom_trace_record('R', address, v, 1);
  return v;
}

namespace {

void acknowledge(uint8_t value) {
  CdDriveState& s = g_cdrom;
  const uint8_t old = s.irq_flag;
  s.irq_flag = uint8_t(s.irq_flag & (~value | 0xE0));
  if ((old & 0x1F) != 0 && (s.irq_flag & 0x1F) == 0) {
    s.irq_raised = 0;
    cdrom_post_disc_change();
  }
  if ((value & 0x40) != 0) s.param_count = 0;
  if (s.int1_held && s.int1_release_at == 0) s.int1_release_at = cdrom_now() + kCdInt1ReleaseDelay;
  cdrom_second_response();
  if (s.busy && s.irq_flag == 0) cdrom_run_queued_command();
}

void queue_command(uint8_t cmd) {
  CdDriveState& s = g_cdrom;
  s.queued_cmd = cmd;
  s.queued_count = s.param_count;
  std::memcpy(s.queued_params, s.param_fifo, kCdFifoBytes);
  s.busy = 1;
  s.param_count = 0;
  cdrom_trace_record('Q', 0, cmd, 0);
  cdrom_command_history_record('Q', cmd, s.queued_params, s.queued_count);
  cdrom_rb_trace("QUEUE", cmd, s.queued_params, s.queued_count);
}

}  // namespace

void psx_cdrom_write_register(uint32_t address, uint32_t value) {
  CdDriveState& s = g_cdrom;
  const uint8_t v = uint8_t(value);
  cdrom_trace_record('W', address, v, 1);
  switch (address) {
    case kRegIndex:
      s.index = v & 3;
      break;
    case kReg1:
      if (s.index == 0) {
        if (s.irq_flag == 0) cdrom_execute_command(v);
        else queue_command(v);
      } else if (s.index == 3) {
        s.volume_staged[3] = v;
      }
      break;
    case kReg2:
      if (s.index == 0) {
        if (s.param_count < int32_t(kCdFifoBytes)) s.param_fifo[s.param_count++] = v;
      } else if (s.index == 1) {
        s.irq_enable = v & 0x1F;
      } else if (s.index == 2) {
        s.volume_staged[0] = v;
      } else {
        s.volume_staged[2] = v;
      }
      break;
    case kReg3:
      if (s.index == 0) {
        s.request = v;
        if ((v & 0x80) == 0) read_slot().read_pos = 0;
      } else if (s.index == 1) {
        acknowledge(v);
      } else if (s.index == 2) {
        s.volume_staged[1] = v;
      } else if ((v & 0x20) != 0) {
        std::memcpy(s.volume_applied, s.volume_staged, 4);
      }
      break;
    default:
      break;
  }
}

void cdrom_run_queued_command() {
  CdDriveState& s = g_cdrom;
  assert(s.busy && s.irq_flag == 0 && "a queued command runs only with a clear flag");
  std::memcpy(s.param_fifo, s.queued_params, kCdFifoBytes);
  s.param_count = s.queued_count;
  const uint8_t cmd = s.queued_cmd;
  s.queued_cmd = 0;
  s.queued_count = 0;
  s.busy = 0;
  cdrom_execute_command(cmd);
}

// ============================================================================
// Posting and raising
// ============================================================================

void cdrom_set_response(const uint8_t* bytes, int32_t count) {
  CdDriveState& s = g_cdrom;
  if (count > int32_t(kCdFifoBytes)) count = kCdFifoBytes;
  std::memcpy(s.response_fifo, bytes, size_t(count));
  s.response_read = 0;
  s.response_count = count;
}

void cdrom_respond_stat() { cdrom_set_response(&g_cdrom.stat, 1); }

void cdrom_post_interrupt(uint8_t n) {
  CdDriveState& s = g_cdrom;
  s.irq_flag = n;
  s.responses_posted++;
  s.irq_raised = 0;
  s.irq_raise_at = cdrom_now() + kCdIrqRaiseDelay;
  cdrom_trace_record('I', 0, n, 0);
  psx_evring_push(10, 19, n);
  if ((n & s.irq_enable & 7) == 0) cdrom_trace_record('f', 0, s.irq_flag, 0);
  cdrom_raise_irq();
}

void cdrom_raise_irq() {
  CdDriveState& s = g_cdrom;
  const uint64_t now = cdrom_now();
  if (s.irq_raise_at != 0 && now < s.irq_raise_at) return;
  if ((s.irq_flag & s.irq_enable & 7) == 0 || s.irq_raised == 1) return;
  irq_raise(kIrqLineCdrom, s.irq_flag & 7);
  s.irq_raised = 1;
  s.responses_raised = s.responses_posted;
  psx_evring_push_noaux(3, 2);
  cdrom_trace_record('F', 0, s.irq_flag, 0);
  if ((s.irq_flag & 7) == 1) cdrom_timing_intc_seen(now);
}

void cdrom_empty_slots() {
  CdDriveState& s = g_cdrom;
  for (CdSlot& slot : s.slots) slot.size = slot.read_pos = 0;
  s.read_slot = s.write_slot = 0;
}

// ============================================================================
// Event
// ============================================================================

// Order (each step sees what the earlier ones did): disc change and lid;
// raise; second response; queued command; held INT1 release; sector
// reading; CD-DA; track-end and end-of-file INT4; disc change and lid
// again; raise again.  Every step posts at most one interrupt and only with
// a clear flag, so one event never overwrites a response the guest has not
// seen.
void psx_cdrom_event(uint32_t elapsed_cycles) {
  CdDriveState& s = g_cdrom;
  cdrom_lid_step();
  cdrom_raise_irq();
  cdrom_second_response();
  if (s.busy && s.irq_flag == 0) cdrom_run_queued_command();
  if (s.int1_release_at != 0 && cdrom_now() >= s.int1_release_at) {
    s.int1_release_at = 0;
    if (s.int1_held && s.irq_flag == 0) cdrom_release_held_int1();
  }
  if (s.reading) cdrom_read_step(elapsed_cycles);
  if (s.play_active) cdrom_cdda_step(elapsed_cycles);
  cdrom_post_track_end();
  cdrom_lid_step();
  cdrom_raise_irq();
}

namespace {

inline uint32_t clamp_distance(uint64_t d) { return d > 0x7FFFFFFFu ? 0x7FFFFFFFu : uint32_t(d); }
inline uint32_t min_u32(uint32_t a, uint32_t b) { return a < b ? a : b; }

}  // namespace

uint32_t psx_cdrom_cycles_to_next_event(uint32_t irq_mask) {
  const CdDriveState& s = g_cdrom;
  if ((irq_mask & 4) == 0) return 0xFFFFFFFFu;
  const uint64_t now = cdrom_now();
  uint32_t r = 0xFFFFFFFFu;
  if ((s.irq_flag & s.irq_enable & 7) != 0)
    r = (s.irq_raise_at == 0 || now >= s.irq_raise_at) ? 0 : clamp_distance(s.irq_raise_at - now);
  if (s.pending_active) {
    if (s.pending_due > now) r = min_u32(r, clamp_distance(s.pending_due - now));
    else if (s.irq_flag == 0) r = 0;
  }
  if (s.int1_release_at != 0)
    r = s.int1_release_at > now ? min_u32(r, clamp_distance(s.int1_release_at - now)) : 0;
  if (s.reading && !cdrom_waiting_for_consumer() && s.read_delay > 0) r = min_u32(r, uint32_t(s.read_delay));
  // CD-DA sectors and their reports are due on time, not at whatever step
  // another device asks for.
  if (s.play_active && s.play_delay > 0) r = min_u32(r, uint32_t(s.play_delay));
  return r;
}

// ============================================================================
// Data FIFO
// ============================================================================

uint32_t psx_cdrom_dma_read_word() {
  if ((g_cdrom.request & 0x80) == 0) return 0;
  CdSlot& slot = read_slot();
  if (slot.size <= 0 || slot.read_pos >= slot.size || slot.read_pos + 4 > slot.size) return 0;
  uint32_t w;
  std::memcpy(&w, slot.data + slot.read_pos, 4);
  slot.read_pos += 4;
  if (kDmaTrace.on()) cdrom_trace_record('D', 0, w, 4);
  return w;
}

int psx_cdrom_fifo_sector_ready() {
  const CdSlot& slot = read_slot();
  if ((g_cdrom.request & 0x80) != 0 && slot.size > 0 && slot.read_pos + 4 <= slot.size) return 1;
  note_starved();
  return 0;
}

uint32_t psx_cdrom_sector_words() {
  int32_t size = read_slot().size;
  if (size == 0) size = (g_cdrom.mode & kCdModeWholeSector) != 0 ? 2340 : 2048;
  return uint32_t(size + 3) / 4;
}

int32_t psx_cdrom_setloc_lba() { return g_cdrom.setloc_lba; }
