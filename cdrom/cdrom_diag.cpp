// CD-ROM diagnostics: ring writers (trace, command and sector histories,
// timing), their readers for the debug port, the snapshot and sector dump,
// the timing and warm-route JSON fragments, and the two optional log lines.
// Every write is one fixed-size store at a masked index; nothing allocates.
//
// Sections: storage; writers; readers; JSON fragments; log lines; unused
// entry points.
#include "cdrom/cdrom_diag.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "cdrom/cdrom_internal.h"
#include "cdrom/disc_access.h"
#include "codegen_abi/current_function.h"
#include "core/function_trace.h"
#include "core/irq_delivery.h"
#include "core/memory_bus.h"
#include "devices/irq_controller.h"
#include "netplay/netplay.h"
#include "platform/host_env.h"

// ============================================================================
// Storage
// ============================================================================

namespace {

struct CdDiagState {
  uint64_t trace_count, command_count, sector_count, timing_count;
  int64_t last_exposed;  // timing record whose INT1 / INT4 was posted last; -1 none
  uint64_t window_seq, window_cycle, stream_starts;
  uint64_t delay_count[kCdDelayKinds], delay_cycles[kCdDelayKinds];
};

// Zero-filled static storage: the OS commits pages as the rings fill.
CdTraceRecord g_trace[kCdTraceRingSize];
CdCommandRecord g_commands[kCdCommandHistorySize];
CdSectorRecord g_sectors[kCdSectorHistorySize];
CdTimingRecord g_timing[kCdTimingRingSize];
CdDiagState g_diag = {0, 0, 0, 0, -1, 0, 0, 0, {}, {}};

constinit EnvSwitch kBisect{"PSX_RB_CD_BISECT", EnvRule::kNonEmptyNotZero, false};

int32_t cycles_until(uint64_t at) {
  const uint64_t now = cdrom_now();
  if (at == 0 || at <= now) return 0;
  return at - now > 0x7FFFFFFFu ? 0x7FFFFFFF : int32_t(at - now);
}

}  // namespace

// ============================================================================
// Writers
// ============================================================================

void cdrom_trace_record(char kind, uint32_t addr, uint32_t val, uint8_t w) {
  const CdDriveState& s = g_cdrom;
  CdTraceRecord& r = g_trace[g_diag.trace_count & (kCdTraceRingSize - 1)];
  const CdSlot& slot = s.slots[s.read_slot & 7];
  r.seq = g_diag.trace_count++;
  r.addr = addr;
  r.val = val;
  r.func = psx_current_function;
  r.pc = last_store_pc;
  r.frame = psx_frame_counter();
  r.i_stat = g_irq.i_stat;
  r.kind = kind;
  r.w = w;
  r.index = s.index;
  r.stat = s.stat;
  r.irq_enable = s.irq_enable;
  r.irq_flag = s.irq_flag;
  r.param_count = uint8_t(s.param_count);
  r.response_read = uint8_t(s.response_read);
  r.response_count = uint8_t(s.response_count);
  r.sector_avail = cdrom_slot_has_unread(slot) ? 1 : 0;
  r.request = s.request;
  r.mode = s.mode;
  r.pending_cmd = s.pending_cmd;
  r.pending = uint8_t(s.pending_active != 0);
  r.reading = uint8_t(s.reading != 0);
  r.read_cmd = s.read_cmd;
  r.sector_pos = slot.read_pos;
  r.sector_size = slot.size;
  r.pending_delay = s.pending_active ? cycles_until(s.pending_due) : 0;
  r.read_delay = s.read_delay;
}

void cdrom_command_history_record(char kind, uint8_t cmd, const uint8_t* params, int32_t count) {
  const CdDriveState& s = g_cdrom;
  CdCommandRecord& r = g_commands[g_diag.command_count & (kCdCommandHistorySize - 1)];
  r = CdCommandRecord{};
  r.seq = g_diag.command_count++;
  r.cycle = cdrom_now();
  r.frame = psx_frame_counter();
  r.func = psx_current_function;
  r.pc = last_store_pc;
  r.i_stat = g_irq.i_stat;
  r.kind = uint8_t(kind);
  r.cmd = cmd;
  r.param_count = uint8_t(count < 0 ? 0 : count > 16 ? 16 : count);
  if (params != nullptr) std::memcpy(r.params, params, r.param_count);
  r.stat = s.stat;
  r.request = s.request;
  r.irq_enable = s.irq_enable;
  r.irq_flag = s.irq_flag;
  r.mode = s.mode;
  for (int i = 0; i < 3; i++) {
    r.seek_msf[i] = s.seek_msf[i];
    r.read_msf[i] = uint8_t(s.read_msf[i]);
  }
  r.read_cmd = s.read_cmd;
  r.reading = uint8_t(s.reading != 0);
  r.pending_cmd = s.pending_cmd;
  r.pending = uint8_t(s.pending_active != 0);
  r.queued_cmd = s.queued_cmd;
  r.queued = uint8_t(s.busy != 0);
  if (kind == 'C') {
    r.response_count = uint8_t(s.response_count > 16 ? 16 : s.response_count);
    std::memcpy(r.response, s.response_fifo, r.response_count);
  }
}

void cdrom_sector_history_record(int32_t lba, int32_t size, const uint8_t* bytes, uint8_t delivered) {
  const CdDriveState& s = g_cdrom;
  CdSectorRecord& r = g_sectors[g_diag.sector_count & (kCdSectorHistorySize - 1)];
  r.seq = g_diag.sector_count++;
  r.lba = lba;
  r.size = size;
  r.frame = psx_frame_counter();
  r.mode = s.mode;
  r.have_raw = s.last_have_raw;
  r.raw_mode = s.last_raw_mode;
  r.xa_file = s.last_file;
  r.xa_channel = s.last_channel;
  r.xa_submode = s.last_submode;
  r.xa_coding = s.last_coding;
  r.data_delivered = delivered;
  r.xa_audio_delivered = 0;
  r.skip_reason = delivered ? 0 : 1;
  r.bytes_len = kCdSectorHistoryBytes;
  std::memcpy(r.bytes, bytes, kCdSectorHistoryBytes);
}

uint64_t cdrom_timing_append(uint64_t due, uint64_t buffer, int32_t lba) {
  const uint64_t seq = g_diag.timing_count++;
  CdTimingRecord& r = g_timing[seq & (kCdTimingRingSize - 1)];
  r = CdTimingRecord{};
  r.seq = seq;
  r.due = due;
  r.buffer = buffer;
  r.frame = psx_frame_counter();
  r.lba = lba;
  return seq;
}

namespace {

CdTimingRecord* timing_slot(uint64_t seq) {
  CdTimingRecord& r = g_timing[seq & (kCdTimingRingSize - 1)];
  return seq < g_diag.timing_count && r.seq == seq ? &r : nullptr;
}

}  // namespace

void cdrom_timing_set_flags(uint64_t seq, uint8_t flags) {
  if (CdTimingRecord* r = timing_slot(seq)) r->flags |= flags;
}

void cdrom_timing_arm(uint64_t seq, uint64_t cycle) {
  CdTimingRecord* r = timing_slot(seq);
  if (r == nullptr) return;
  r->flags |= kCdTimingIrqArmed;
  r->irq_arm = cycle;
  g_diag.last_exposed = int64_t(seq);
}

void cdrom_timing_intc_seen(uint64_t cycle) {
  if (g_diag.last_exposed < 0) return;
  CdTimingRecord* r = timing_slot(uint64_t(g_diag.last_exposed));
  if (r == nullptr || (r->flags & kCdTimingIntcSeen) != 0) return;
  r->flags |= kCdTimingIntcSeen;
  r->intc = cycle;
}

void cdrom_timing_count_delay(CdDelayKind kind, int64_t cycles) {
  g_diag.delay_count[kind]++;
  g_diag.delay_cycles[kind] += uint64_t(cycles < 0 ? 0 : cycles);
  if (kind == kCdDelayReadStart) g_diag.stream_starts++;
}

void cdrom_diag_clear_on_init() {
  psx_cdrom_trace_clear();
  psx_cdrom_command_history_clear();
  psx_cdrom_sector_history_clear();
}

// ============================================================================
// Readers
// ============================================================================

uint64_t psx_cdrom_trace_ring(const CdTraceRecord** base) {
  if (base != nullptr) *base = g_trace;
  return g_diag.trace_count;
}
uint64_t psx_cdrom_command_history(const CdCommandRecord** base) {
  if (base != nullptr) *base = g_commands;
  return g_diag.command_count;
}
uint64_t psx_cdrom_sector_history(const CdSectorRecord** base) {
  if (base != nullptr) *base = g_sectors;
  return g_diag.sector_count;
}
void psx_cdrom_trace_clear() {
  std::memset(g_trace, 0, sizeof g_trace);
  g_diag.trace_count = 0;
}
void psx_cdrom_command_history_clear() {
  std::memset(g_commands, 0, sizeof g_commands);
  g_diag.command_count = 0;
}
void psx_cdrom_sector_history_clear() {
  std::memset(g_sectors, 0, sizeof g_sectors);
  g_diag.sector_count = 0;
}

void psx_cdrom_snapshot(CdSnapshot* out) {
  if (out == nullptr) return;
  const CdDriveState& s = g_cdrom;
  const CdSlot& slot = s.slots[s.read_slot & 7];
  std::memset(out, 0, sizeof *out);
  out->seq = g_diag.trace_count;
  out->index = s.index;
  out->stat = s.stat;
  out->request = s.request;
  out->irq_enable = s.irq_enable;
  out->irq_flag = s.irq_flag;
  out->mode = s.mode;
  std::memcpy(out->seek_msf, s.seek_msf, 3);
  out->pending_cmd = s.pending_cmd;
  out->queued_cmd = s.queued_cmd;
  out->busy = uint8_t(s.busy != 0);
  out->queued_count = uint8_t(s.queued_count);
  out->has_disc = psx_cdrom_has_disc();
  out->param_count = s.param_count;
  out->response_read = s.response_read;
  out->response_count = s.response_count;
  out->sector_read_pos = slot.read_pos;
  out->sector_available = cdrom_slot_has_unread(slot) ? 1 : 0;
  out->sector_size = slot.size;
  out->reading = int32_t(s.reading);
  for (int i = 0; i < 3; i++) out->read_msf[i] = s.read_msf[i];
  out->read_cmd = s.read_cmd;
  out->filter_file = s.filter_file;
  out->filter_channel = s.filter_channel;
  out->muted = s.muted;
  out->read_delay = s.read_delay;
  out->irq_delay = cycles_until(s.irq_raise_at);
  out->pending_active = s.pending_active;
  out->pending_delay = s.pending_active ? cycles_until(s.pending_due) : 0;
  out->pending_phase = s.pending_phase;
  out->speed_divisor = s.speed_divisor;
  out->i_stat = g_irq.i_stat;
  out->last_lba = s.last_lba;
  out->last_size = s.last_size;
  out->last_frame = s.last_frame;
  out->last_mode = s.last_mode;
  out->last_have_raw = s.last_have_raw;
  out->int1_pended = s.int1_pended;
  out->int1_lost = s.int1_lost;
  out->ring_starved = s.ring_starved;
  out->ring_dropped = s.ring_dropped;
  out->read_hold_events = s.read_hold_events;
  out->read_hold_cycles = s.read_hold_cycles;
  out->int1_pending_now = s.int1_held;
}

size_t psx_cdrom_sector_dump(int32_t pos, int32_t len, uint8_t* destination, CdSectorDumpInfo* info) {
  const CdDriveState& s = g_cdrom;
  if (info != nullptr) {
    const CdSlot& slot = s.slots[s.read_slot & 7];
    *info = CdSectorDumpInfo{};
    info->available = cdrom_slot_has_unread(slot) ? 1 : 0;
    info->read_pos = slot.read_pos;
    info->size = slot.size;
    info->last_lba = s.last_lba;
    info->last_size = s.last_size;
    info->last_frame = s.last_frame;
    info->last_mode = s.last_mode;
    info->last_have_raw = s.last_have_raw;
  }
  if (destination == nullptr || s.last_size <= 0 || pos < 0 || pos >= s.last_size || len <= 0) return 0;
  int32_t n = s.last_size - pos;
  if (len < n) n = len;
  std::memcpy(destination, s.last_sector + pos, size_t(n));
  return size_t(n);
}

uint64_t psx_cdrom_timing_count() { return g_diag.timing_count; }

int psx_cdrom_timing_record(int64_t seq, CdTimingRecord* out) {
  if (out == nullptr || seq < 0) return 0;
  const uint64_t n = g_diag.timing_count;
  if (uint64_t(seq) >= n || n - uint64_t(seq) > kCdTimingRingSize) return 0;
  const CdTimingRecord* r = timing_slot(uint64_t(seq));
  if (r == nullptr) return 0;
  *out = *r;
  return 1;
}

void psx_cdrom_timing_reset() {
  g_diag.window_seq = g_diag.timing_count;
  g_diag.stream_starts = 0;
  g_diag.window_cycle = cdrom_now();
  std::memset(g_diag.delay_count, 0, sizeof g_diag.delay_count);
  std::memset(g_diag.delay_cycles, 0, sizeof g_diag.delay_cycles);
}

uint32_t psx_cdrom_bursts_copy(LoadBurst* out, uint32_t max) {
  const CdDriveState& s = g_cdrom;
  if (out == nullptr) return 0;
  uint32_t n = s.burst_count;
  if (n > max) n = max;
  if (n > kCdBurstRingSize) n = kCdBurstRingSize;
  for (uint32_t i = 0; i < n; i++) out[i] = s.bursts[(s.burst_count - 1 - i) % kCdBurstRingSize];
  return n;
}

uint32_t psx_cdrom_burst_count() { return g_cdrom.burst_count; }

// ============================================================================
// JSON fragments
// ============================================================================

int psx_cdrom_timing_json(char* buffer, size_t size) {
  const uint64_t count = g_diag.timing_count;
  const uint64_t records = count - g_diag.window_seq;
  const uint64_t dropped = records > kCdTimingRingSize ? records - kCdTimingRingSize : 0;
  uint64_t from = g_diag.window_seq;
  if (count > kCdTimingRingSize && count - kCdTimingRingSize > from) from = count - kCdTimingRingSize;
  uint64_t data = 0, exact = 0, early = 0, late = 0, late_sum = 0, late_max = 0, bins[5] = {};
  uint64_t armed = 0, arm_sum = 0, arm_max = 0, exposed = 0, exp_sum = 0, exp_max = 0, over = 0;
  uint64_t pended = 0, lost = 0, dma = 0, max_buffer = 0, min_due = UINT64_MAX;
  for (uint64_t seq = from; seq < count; seq++) {
    const CdTimingRecord* r = timing_slot(seq);
    if (r == nullptr || (r->flags & kCdTimingData) == 0) continue;
    data++;
    if (r->buffer == r->due) {
      exact++;
      bins[0]++;
    } else if (r->buffer < r->due) {
      early++;
    } else {
      const uint64_t l = r->buffer - r->due;
      late++;
      late_sum += l;
      if (l > late_max) late_max = l;
      bins[l <= 64 ? 1 : l <= 1024 ? 2 : l <= 5000 ? 3 : 4]++;
    }
    if ((r->flags & kCdTimingIrqArmed) != 0) {
      const uint64_t d = r->irq_arm - r->buffer;
      armed++;
      arm_sum += d;
      if (d > arm_max) arm_max = d;
    }
    if ((r->flags & kCdTimingIntcSeen) != 0) {
      const uint64_t d = r->intc - r->buffer;
      exposed++;
      exp_sum += d;
      if (d > exp_max) exp_max = d;
      if (d > uint64_t(kCdSectorCycles1x)) over++;
    }
    if ((r->flags & kCdTimingPended) != 0) pended++;
    if ((r->flags & kCdTimingLost) != 0) lost++;
    if ((r->flags & kCdTimingDma) != 0) dma++;
    if (r->buffer > max_buffer) max_buffer = r->buffer;
    if (r->due < min_due) min_due = r->due;
  }
  const uint64_t span = data != 0 && max_buffer > min_due ? max_buffer - min_due : 0;
  const uint64_t now = cdrom_now();
  const uint64_t window = now > g_diag.window_cycle ? now - g_diag.window_cycle : 0;
  const uint64_t* c = g_diag.delay_count;
  const uint64_t* y = g_diag.delay_cycles;
  const uint64_t upper = y[0] + y[1] + y[2] + y[3] + y[4];
  auto avg = [](uint64_t sum, uint64_t n) { return n != 0 ? sum / n : 0; };
  return std::snprintf(
      buffer, size,
      "\"stream_starts\":%" PRIu64 ",\"records\":%" PRIu64 ",\"dropped\":%" PRIu64 ",\"data_sectors\":%" PRIu64
      ",\"schedule_exact\":%" PRIu64 ",\"schedule_early\":%" PRIu64 ",\"schedule_late\":%" PRIu64
      ",\"late_cycles_avg\":%" PRIu64 ",\"late_cycles_max\":%" PRIu64 ",\"late_bins\":[%" PRIu64 ",%" PRIu64
      ",%" PRIu64 ",%" PRIu64 ",%" PRIu64 "],\"irq_armed\":%" PRIu64 ",\"arm_delay_avg\":%" PRIu64
      ",\"arm_delay_max\":%" PRIu64 ",\"intc_exposed\":%" PRIu64 ",\"exposure_delay_avg\":%" PRIu64
      ",\"exposure_delay_max\":%" PRIu64 ",\"exposure_over_1x_sector\":%" PRIu64 ",\"pended\":%" PRIu64
      ",\"lost\":%" PRIu64 ",\"dma_refills\":%" PRIu64 ",\"data_span_cycles\":%" PRIu64 ",\"window_cycles\":%" PRIu64
      ",\"read_start_count\":%" PRIu64 ",\"read_start_cycles\":%" PRIu64 ",\"pause_count\":%" PRIu64
      ",\"pause_cycles\":%" PRIu64 ",\"seek_count\":%" PRIu64 ",\"seek_cycles\":%" PRIu64 ",\"motor_count\":%" PRIu64
      ",\"motor_cycles\":%" PRIu64 ",\"stop_count\":%" PRIu64 ",\"stop_cycles\":%" PRIu64
      ",\"latency_upper_cycles\":%" PRIu64,
      g_diag.stream_starts, records, dropped, data, exact, early, late, avg(late_sum, late), late_max, bins[0],
      bins[1], bins[2], bins[3], bins[4], armed, avg(arm_sum, armed), arm_max, exposed, avg(exp_sum, exposed),
      exp_max, over, pended, lost, dma, span, window, c[kCdDelayReadStart], y[kCdDelayReadStart],
      c[kCdDelayPause], y[kCdDelayPause], c[kCdDelaySeek], y[kCdDelaySeek], c[kCdDelayMotor], y[kCdDelayMotor],
      c[kCdDelayStop], y[kCdDelayStop], upper);
}

int psx_cdrom_warm_route_json(char* buffer, int size) {
  const CdDriveState& s = g_cdrom;
  if (buffer == nullptr || size <= 0) return 0;
  const WarmCdRoute* r = nullptr;
  if (s.route_active && s.active_route >= 0 && s.active_route < s.route_count) r = &s.routes[s.active_route];
  else if (s.route_count > 0) r = &s.routes[0];
  return std::snprintf(
      buffer, size_t(size),
      "\"configured\":%d,\"enabled\":%d,\"armed\":%d,\"active\":%d,\"routes\":%d,\"active_route\":%d,"
      "\"arm_lba\":%d,\"route_entries\":%d,\"next_entry\":%d,\"rate\":%d,\"matches\":%" PRIu64
      ",\"mismatches\":%" PRIu64 ",\"sectors\":%" PRIu64 ",\"consumer_waits\":%" PRIu64
      ",\"consumer_wait_cycles\":%" PRIu64,
      s.routes_configured, s.routes_enabled, s.route_armed, s.route_active, s.route_count,
      s.route_active ? s.active_route : -1, r != nullptr ? r->arm_lba : -1, r != nullptr ? r->entry_count : 0,
      s.next_entry, r != nullptr ? r->rate : 0, s.route_matches, s.route_mismatches, s.route_sectors,
      s.consumer_waits, s.consumer_wait_cycles);
}

// ============================================================================
// Log lines
// ============================================================================

void cdrom_bisect_log() {
  if (!kBisect.on()) return;
  const CdDriveState& s = g_cdrom;
  std::fprintf(stderr,
               "vantorine: rb cd-bisect ReadN-arm cyc=%llu csv=%u rd0=%d mode=%02x div=%d cmd=%02x lba=%d "
               "seek=%02d:%02d:%02d irq_f=%02x present_d=%d\n",
               (unsigned long long)cdrom_now(), psx_vblank_phase(), s.read_delay, s.mode, s.speed_divisor,
               s.read_cmd, cdrom_position_lba(), s.read_msf[0], s.read_msf[1], s.read_msf[2], s.irq_flag,
               cycles_until(s.irq_raise_at));
  std::fflush(stderr);
}

namespace {

void hex_list(char* out, size_t size, const uint8_t* bytes, int32_t count) {
  size_t at = 0;
  out[0] = '\0';
  for (int32_t i = 0; bytes != nullptr && i < count && at + 4 < size; i++)
    at += size_t(std::snprintf(out + at, size - at, i == 0 ? "%02x" : ",%02x", bytes[i]));
}

}  // namespace

void cdrom_rb_trace(const char* what, uint8_t cmd, const uint8_t* params, int32_t count) {
  if (!psx_netplay_trace_enabled()) return;
  const CdDriveState& s = g_cdrom;
  char p[50], r[50];
  hex_list(p, sizeof p, params, count);
  hex_list(r, sizeof r, s.response_fifo, s.response_count);
  const int tracks = cmd == 0x13 ? cdrom_access_track_count(s.disc) : 0;
  const int td = cmd == 0x14 && count >= 1 ? int(cdrom_access_track_start(s.disc, params[0] - (params[0] >> 4) * 6)) : -1;
  std::fprintf(stderr,
               "vantorine: rb cd-cmd %s sim=%u cyc=%llu csv=%u cmd=%02x n=%d params=%s stat=%02x rn=%d resp=%s "
               "irq_f=%02x mode=%02x reading=%d pend=%d/%d pend_cmd=%02x seek=%02d:%02d:%02d lba=%d "
               "rMSF=%02d:%02d:%02d tracks=%d td_lba=%d resim=%d\n",
               what, psx_netplay_sim_tick(), (unsigned long long)cdrom_now(), psx_vblank_phase(), cmd, count, p,
               s.stat, s.response_count, r, s.irq_flag, s.mode, int(s.reading), s.pending_active, s.pending_phase,
               s.pending_cmd, s.seek_msf[0], s.seek_msf[1], s.seek_msf[2], s.setloc_lba, s.read_msf[0],
               s.read_msf[1], s.read_msf[2], tracks, td, psx_netplay_is_resimulating());
}

// ============================================================================
// Entry points nothing calls in this build
// ============================================================================

int32_t psx_cdrom_last_lba() { return g_cdrom.last_lba; }
void psx_cdrom_event_1ms() { psx_cdrom_event(33868); }
void psx_cdrom_rearm_read_deadline() {
  CdDriveState& s = g_cdrom;
  if (s.reading && s.read_delay > 0) s.read_due = cdrom_now() + uint64_t(s.read_delay);
  else if (!s.reading) s.read_due = 0;
  s.lid_open = 0;
  s.lid_close_at = 0;
  s.shell_hold = 0;
  s.change_int5_pending = 0;
}

void psx_cdrom_diag_reset_for_tests() {
  cdrom_diag_clear_on_init();
  std::memset(g_timing, 0, sizeof g_timing);
  g_diag = CdDiagState{0, 0, 0, 0, -1, 0, 0, 0, {}, {}};
}
