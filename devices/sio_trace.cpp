// SIO0 diagnostics: the exchange and IRQ rings, the card transaction log,
// the card handoff log, the arm audits, counters and the debug accessors.
//
// Sections: storage; recording; accessors.
#include "devices/sio_trace.h"

#include <cstring>

#include "codegen_abi/current_function.h"
#include "core/irq_delivery.h"
#include "core/memory_bus.h"
#include "core/memory_map.h"
#include "core/scheduler.h"
#include "devices/irq_controller.h"
#include "devices/memcard.h"
#include "devices/sio.h"

// ============================================================================
// Storage
// ============================================================================

SioCounters g_sio_counters;

namespace {

// Zero-filled static storage: the OS commits pages as the rings fill.
SioTraceRecord g_trace_ring[kSioTraceRingSize];
SioIrqRecord g_irq_ring[kSioIrqRingSize];
CardHandoffRecord g_handoff_ring[kCardHandoffRingSize];
CardTransaction g_txn_ring[kCardTxnRingSize];
CardTransaction g_txn_open;

// A byte of this title's BIOS data area that the traces sample.  Read from
// RAM directly: a guest read callback would show up in (or consume records
// of) the memory-access trace.
constexpr uint32_t kCounterByte = 0x00007514u;
uint8_t counter_byte() { return g_ram[kCounterByte & g_mem.ram_mask]; }

}  // namespace

// ============================================================================
// Recording
// ============================================================================

void sio_trace_exchange(uint8_t tx, uint8_t mc_pre, uint8_t dev_pre, uint8_t abort, uint8_t irq_cd) {
  const SioState& s = g_sio;
  SioTraceRecord& r = g_trace_ring[s.byte_seq & (kSioTraceRingSize - 1)];
  r.seq = s.byte_seq;
  r.tx = tx;
  r.rx = s.rx_byte;
  r.mc_pre = mc_pre;
  r.mc_post = uint8_t(g_card.live.state);
  r.dev_pre = dev_pre;
  r.dev_post = uint8_t(s.device);
  r.ctrl = s.ctrl;
  r.func = psx_current_function;
  r.abort = abort;
  r.irq_cd = irq_cd;
  r.in_exc = psx_irq_in_handler();
  r.ctr = counter_byte();
  r.sr = psx_mem_status_word();
  r.slot0 = uint8_t(g_card.saved[0].state);
  r.slot1 = uint8_t(g_card.saved[1].state);
  r.zero[0] = r.zero[1] = 0;
}

void sio_trace_irq(uint32_t i_stat_before, uint32_t i_stat_after) {
  const SioState& s = g_sio;
  SioCounters& c = g_sio_counters;
  SioIrqRecord& r = g_irq_ring[c.irq_total & (kSioIrqRingSize - 1)];
  r.seq = c.irq_total;
  r.byte_seq = s.arm_byte_seq;
  r.i_stat_before = i_stat_before;
  r.i_stat_after = i_stat_after;
  r.mc_state = s.arm_card_state;
  r.active_device = uint32_t(s.device);
  r.ctrl = s.ctrl;
  r.func = psx_current_function;
  r.counter_7514 = counter_byte();
  r.src = s.arm_source;
  r.slot = s.arm_port;
  r.delay = s.arm_delay;
  r.zero = 0;
  c.irq_total++;
}

void sio_handoff_record(uint8_t kind, uint8_t byte) {
  SioCounters& c = g_sio_counters;
  if (c.handoff_armed == 0) return;
  CardHandoffRecord& r = g_handoff_ring[c.handoff_total & (kCardHandoffRingSize - 1)];
  r.kind = kind;
  r.byte = byte;
  r.imask = uint16_t(g_irq.i_mask & kIrqLineMask);
  r.pc = last_store_pc;
  r.func = psx_current_function;
  r.ctrl = g_sio.ctrl;
  r.status = g_sio.status;
  r.card_state = uint32_t(g_card.live.state);
  r.cyc = psx_sched_now();
  c.handoff_total++;
}

void sio_handoff_note_tx(uint8_t byte) {
  if (byte == 0x81 && (g_sio.ctrl & kSioCtrlSelect) != 0) g_sio_counters.handoff_armed = 1;
  if (byte == 0x52 || byte == 0x53 || byte == 0x57 || byte == 0x81) sio_handoff_record(kHandoffTx, byte);
}

void psx_sio_note_imask_write(uint32_t old_mask, uint32_t new_mask) {
  bool was = (old_mask & 0x80) != 0, now = (new_mask & 0x80) != 0;
  if (!was && now) sio_handoff_record(kHandoffB7Set, 0);
  if (was && !now) sio_handoff_record(kHandoffB7Clear, 0);
}

void sio_txn_open() {
  SioCounters& c = g_sio_counters;
  std::memset(&g_txn_open, 0, sizeof g_txn_open);
  g_txn_open.txn_seq = c.txn_closed;
  g_txn_open.start_byte_seq = g_sio.byte_seq;
  g_txn_open.start_func = psx_current_function;
  g_txn_open.slot = uint8_t(g_card.slot);
  g_txn_open.sector = 0xFFFF;
  c.txn_open = 1;
}

void sio_txn_close(uint8_t reason) {
  SioCounters& c = g_sio_counters;
  if (c.txn_open == 0) return;
  CardTransaction& t = g_txn_open;
  t.end_reason = reason;
  t.end_func = psx_current_function;
  if (reason != kTxnSuccess && reason != kTxnAbortBadCmd && reason != kTxnAbortOther)
    t.terminal_state = uint8_t(g_card.live.state);
  g_txn_ring[c.txn_closed & (kCardTxnRingSize - 1)] = t;
  c.txn_closed++;
  c.txn_open = 0;
  // A read cut off right after its command: the guest gave up on the card.
  if (reason == kTxnAbortOther && t.bytes == 3 && t.tx[0] == 0x81 && t.tx[1] == 'R') {
    c.handoff_armed = 1;
    sio_handoff_record(kHandoffProbeAbort, 0x52);
  }
}

void sio_txn_after_card_byte(uint8_t tx, int32_t state_before, uint32_t acks_before) {
  if (g_sio_counters.txn_open == 0) return;
  CardTransaction& t = g_txn_open;
  const CardProtocolContext& live = g_card.live;
  if (t.bytes < 256) {
    t.tx[t.bytes] = tx;
    t.rx[t.bytes] = g_sio.rx_byte;
  }
  t.bytes++;
  t.end_byte_seq = g_sio.byte_seq;
  if (t.cmd == 0 && live.command != 0) t.cmd = live.command;
  if (live.state >= 6) t.sector = live.sector;
  if (g_sio_counters.mc_acks != acks_before) t.acks++;
  if (state_before != 0 && live.state == 0) {
    t.terminal_state = uint8_t(state_before);
    uint8_t reason = state_before == 1                                            ? kTxnAbortBadCmd
                     : state_before == 12 || state_before == 18 || state_before == 22 ? kTxnSuccess
                                                                                      : kTxnAbortOther;
    sio_txn_close(reason);
  }
}

void sio_arm_audit_update(uint16_t status_before, bool armed) {
  const SioState& s = g_sio;
  SioArmAudit& a = g_sio_counters.audit[s.device == 2 ? 0 : s.device == 1 ? 1 : 2];
  a.tx_total++;
  if (armed) a.armed++;
  else if ((s.status & kSioStatAck) == 0) a.no_ack++;
  else if ((s.ctrl & kSioCtrlAckIrq) == 0) a.no_ackirqen++;
  a.ctrl_last = s.ctrl;
  a.stat_pre_last = status_before;
  a.stat_post_last = s.status;
  a.countdown = s.ack_countdown;
}

void sio_trace_reset() {
  std::memset(&g_sio_counters, 0, sizeof g_sio_counters);
  std::memset(&g_txn_open, 0, sizeof g_txn_open);
  // Only the touched prefix of the large rings needs clearing for tests;
  // a full clear would commit all of them.  Tests read slots they wrote.
  std::memset(g_handoff_ring, 0, sizeof g_handoff_ring);
}

// ============================================================================
// Accessors
// ============================================================================

uint32_t psx_sio_trace_snapshot(const SioTraceRecord** out_ring, uint32_t* out_next) {
  if (out_ring != nullptr) *out_ring = g_trace_ring;
  if (out_next != nullptr) *out_next = g_sio.byte_seq & (kSioTraceRingSize - 1);
  return g_sio.byte_seq;
}

uint32_t psx_sio_irq_ring_snapshot(const SioIrqRecord** out_ring, uint32_t* out_next) {
  uint32_t total = g_sio_counters.irq_total;
  if (out_ring != nullptr) *out_ring = g_irq_ring;
  if (out_next != nullptr) *out_next = total & (kSioIrqRingSize - 1);
  return total;
}

const CardHandoffRecord* psx_card_handoff_snapshot(uint32_t* out_next, uint32_t* out_total) {
  uint32_t total = g_sio_counters.handoff_total;
  if (out_next != nullptr) *out_next = total & (kCardHandoffRingSize - 1);
  if (out_total != nullptr) *out_total = total;
  return g_handoff_ring;
}

uint32_t psx_card_handoff_capacity() { return kCardHandoffRingSize; }
int psx_card_handoff_armed() { return g_sio_counters.handoff_armed; }

uint32_t psx_card_txn_snapshot(const CardTransaction** out_ring, uint32_t* out_next, int32_t* out_open) {
  uint32_t closed = g_sio_counters.txn_closed;
  if (out_ring != nullptr) *out_ring = g_txn_ring;
  if (out_next != nullptr) *out_next = closed & (kCardTxnRingSize - 1);
  if (out_open != nullptr) *out_open = g_sio_counters.txn_open;
  return closed;
}

const CardTransaction* psx_card_txn_open_record() { return g_sio_counters.txn_open != 0 ? &g_txn_open : nullptr; }

void psx_sio_arm_audit_snapshot(SioArmAudit out[3]) { std::memcpy(out, g_sio_counters.audit, sizeof g_sio_counters.audit); }
int32_t psx_sio_arm_countdown_after_card() { return g_sio_counters.audit[0].countdown; }

void psx_sio_arm_audit_note(uint32_t device, uint16_t ctrl, uint16_t status_before, uint16_t status_after, int armed,
                            int32_t countdown) {
  SioArmAudit& a = g_sio_counters.audit[device == 2 ? 0 : device == 1 ? 1 : 2];
  a.tx_total++;
  if (armed != 0) a.armed++;
  else if ((status_after & kSioStatAck) == 0) a.no_ack++;
  else if ((ctrl & kSioCtrlAckIrq) == 0) a.no_ackirqen++;
  a.ctrl_last = ctrl;
  a.stat_pre_last = status_before;
  a.stat_post_last = status_after;
  a.countdown = countdown;
}

void psx_sio_pace_snapshot(SioPaceRecord* out) {
  const SioState& s = g_sio;
  const SioCounters& c = g_sio_counters;
  *out = SioPaceRecord{};
  out->model = 1;
  out->quantum = 64;
  out->timing_active = s.timing_active;
  out->shift_active = s.shift_active;
  out->shift_remaining = s.shift_remaining;
  out->tx_buffered = s.tx_buffered;
  out->ack_active = s.ack_active;
  out->ack_remaining = s.ack_remaining;
  out->bus_owner = s.bus_owner;
  out->bus_byte_index = s.bus_byte_index;
  out->tx_writes_buffered = c.tx_writes_buffered;
  out->tx_writes_dropped_busy = c.tx_writes_dropped_busy;
  out->tx_buffer_promoted = c.tx_buffer_promoted;
  out->tx_buffer_promoted_during_card = c.tx_buffer_promoted_during_card;
  out->pad_byte_processed_in_card_data = c.pad_byte_processed_in_card_data;
}

// No burst statistics are kept: every field reads 0.
void psx_sio_burst_stats(uint8_t out[kSioBurstStatsBytes]) { std::memset(out, 0, kSioBurstStatsBytes); }

uint32_t psx_memcard_probe_count() { return g_sio_counters.mc_probes; }
uint32_t psx_memcard_ack_count() { return g_sio_counters.mc_acks; }
uint32_t psx_memcard_cmd_count() { return g_sio_counters.mc_cmds; }
uint32_t psx_memcard_read_count() { return g_sio_counters.mc_reads; }
uint32_t psx_memcard_read_done_count() { return g_sio_counters.mc_read_done; }
uint32_t psx_memcard_last_caller() { return g_sio_counters.mc_last_caller; }
uint32_t psx_memcard_abort_count() { return g_sio_counters.mc_aborts; }
uint32_t psx_memcard_abort_state() { return g_sio_counters.mc_abort_state; }
uint32_t psx_memcard_abort_ctrl() { return g_sio_counters.mc_abort_ctrl; }
uint32_t psx_memcard_max_state() { return g_sio_counters.mc_max_state; }
uint32_t psx_sio_tx_write_count() { return g_sio_counters.tx_writes; }
uint32_t psx_sio_tx_gated_count() { return g_sio_counters.tx_gated; }
uint32_t psx_sio_last_ctrl_on_tx() { return g_sio_counters.last_ctrl_on_tx; }
uint64_t psx_sio_advance_calls() { return g_sio_counters.advance_calls; }
uint64_t psx_sio_advance_timed_calls() { return g_sio_counters.advance_timed_calls; }
