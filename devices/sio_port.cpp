// SIO0 port: registers, data and control paths, device selection, the
// cycle-paced byte/ACK model, the access-counted ACK of restored states, the
// scheduler's queries, the card activity hold and power-on state.
//
// Sections: state and helpers; registers; data write; control write; device
// selection; timing; queries; initialisation.
#include <cstring>

#include "codegen_abi/current_function.h"
#include "core/scheduler.h"
#include "debug/debug_hooks.h"
#include "devices/irq_controller.h"
#include "devices/memcard.h"
#include "devices/pad.h"
#include "devices/sio.h"
#include "devices/sio_trace.h"
#include "platform/host_env.h"

SioState g_sio;

// ============================================================================
// State and helpers
// ============================================================================

namespace {

// Controller bytes answered inside the data write (debug aid for guests
// that read the data register without waiting).
constinit EnvSwitch kPadSyncRx{"PSX_SIO_PAD_SYNC_RX", EnvRule::kFirstCharOne, false};

constexpr uint32_t kDebugPollInterval = 1024;
constexpr uint8_t kEvringEnq = 9;
constexpr uint8_t kEvringDeq = 10;
constexpr uint8_t kEvringSioDetail = 28;

void count_access() {
  if (++g_sio.access_count % kDebugPollInterval == 0) debug_dispatch_command();
}

// (address - base) rotated right by one: odd offsets fall outside 0..7.
inline uint32_t register_index(uint32_t a) {
  uint32_t off = a - 0x1F801040u;
  return (off >> 1) | (off << 31);
}

void clear_paced() {
  SioState& s = g_sio;
  s.shift_active = 0;
  s.shift_remaining = 0;
  s.shift_ack_irq = 0;
  s.tx_buffered = 0;
  s.buffered_ack_irq = 0;
  s.ack_active = 0;
  s.ack_remaining = 0;
  s.ack_irq_enabled = 0;
}

void note_arm(uint8_t source) {
  SioState& s = g_sio;
  s.arm_source = source;
  s.arm_port = uint8_t(s.port);
  s.arm_delay = uint8_t(kSioAckDelayCycles);
  s.arm_card_state = uint8_t(g_card.live.state);
  s.arm_byte_seq = s.byte_seq;
}

void count_card_abort(uint16_t ctrl) {
  SioCounters& c = g_sio_counters;
  c.mc_aborts++;
  c.mc_abort_state = uint32_t(g_card.live.state);
  c.mc_abort_ctrl = ctrl;
}

void clear_card_protocol_fields(CardProtocolContext& c) {
  c.state = 0;
  c.command = 0;
  c.sector = 0;
  c.msb = 0;
  c.lsb = 0;
  c.data_index = 0;
  c.checksum = 0;
}

inline bool card_data_state(int32_t state) { return state >= 10 && state <= 12; }

}  // namespace

// ============================================================================
// Registers
// ============================================================================

uint32_t psx_sio_read_register(uint32_t address) {
  count_access();
  psx_sio_tick(0);
  SioState& s = g_sio;
  switch (register_index(address)) {
    case 0: {
      s.status &= uint16_t(~kSioStatRxNotEmpty);
      if (s.device == 2 && card_data_state(g_card.live.state))
        psx_ramwatch_arm(s.rx_byte, uint32_t(g_card.live.state), uint32_t(g_card.live.data_index), g_card.slot);
      return s.rx_byte;
    }
    case 2: {
      uint16_t v = s.status;
      if (v != s.last_status_read) s.last_status_read = v;
      // The ACK bit stays visible for two status reads after it rises.
      if (s.ack_visible_reads > 0 && --s.ack_visible_reads == 0) s.status &= uint16_t(~kSioStatAck);
      return v;
    }
    case 4: return s.mode;
    case 5: return s.ctrl;
    case 7: return s.baud;
    default: return 0;
  }
}

namespace {
void data_write(uint8_t b);
void control_write(uint16_t v);
}  // namespace

void sio_write_register(uint32_t address, uint32_t value) {
  count_access();
  switch (register_index(address)) {
    case 0: data_write(uint8_t(value)); break;
    case 4: g_sio.mode = uint16_t(value); break;
    case 5: control_write(uint16_t(value)); break;
    case 7: g_sio.baud = uint16_t(value); break;
    default: break;
  }
  psx_sio_tick(0);
}

// ============================================================================
// Data write
// ============================================================================

namespace {

void paced_write(uint8_t b) {
  SioState& s = g_sio;
  if (s.bus_byte_index == 0) s.bus_owner = b == 0x81 ? 1 : b == 0x01 ? 2 : 3;
  s.bus_byte_index++;
  uint16_t ack_irq = (s.ctrl & kSioCtrlAckIrq) != 0;
  if (s.shift_active != 0) {
    if (s.tx_buffered != 0) {
      g_sio_counters.tx_writes_dropped_busy++;
      return;
    }
    s.buffered_byte = b;
    s.tx_buffered = 1;
    s.buffered_ack_irq = ack_irq;
    s.status &= uint16_t(~kSioStatTxFinished);
    g_sio_counters.tx_writes_buffered++;
    return;
  }
  s.shift_byte = b;
  s.shift_active = 1;
  s.shift_remaining = kSioByteCycles;
  s.shift_ack_irq = ack_irq;
  s.status &= uint16_t(~(kSioStatTxReady | kSioStatTxFinished));
  s.timing_active = 1;
}

// The controller answers inside the write; the ACK still comes a byte time
// plus the ACK delay later.
void sync_write(uint8_t b) {
  SioState& s = g_sio;
  clear_paced();
  s.bus_owner = 2;
  s.bus_byte_index++;
  s.timing_active = 0;
  uint16_t before = s.status;
  bool acked = sio_exchange_byte(b);
  bool armed = false;
  if (acked && (s.status & kSioStatAck) != 0 && (s.ctrl & kSioCtrlAckIrq) != 0) {
    s.status &= 0xFF7A;
    s.ack_active = 1;
    s.ack_remaining = kSioSyncAckCycles;
    s.ack_irq_enabled = 1;
    s.timing_active = 1;
    psx_evring_push(kEvringEnq, kEvringSioDetail, uint32_t(kSioSyncAckCycles));
    note_arm(2);
    armed = true;
  } else {
    s.status |= kSioStatTxReady | kSioStatTxFinished;
  }
  sio_arm_audit_update(before, armed);
}

void data_write(uint8_t b) {
  SioState& s = g_sio;
  s.tx_byte = b;
  g_sio_counters.tx_writes++;
  g_sio_counters.last_ctrl_on_tx = s.ctrl;
  sio_handoff_note_tx(b);
  if ((s.ctrl & kSioCtrlTxEnable) == 0) {
    g_sio_counters.tx_gated++;
    return;
  }
  bool sync = kPadSyncRx.on() && s.device != 2 && (b == 0x01 || s.device == 1 || s.bus_owner == 2);
  if (sync) sync_write(b);
  else paced_write(b);
}

// ============================================================================
// Control write
// ============================================================================

void control_write(uint16_t v) {
  SioState& s = g_sio;
  uint16_t o = s.ctrl;
  s.ctrl = v;
  if ((v & kSioCtrlAcknowledge) != 0) {
    s.status &= uint16_t(~(kSioStatAck | kSioStatIrq));
    s.ack_visible_reads = 0;
  }
  if ((v & kSioCtrlReset) != 0) {
    if (g_card.live.state != 0) {
      count_card_abort(v);
      if (g_sio_counters.txn_open != 0) sio_txn_close(kTxnAbortReset);
    }
    s.status = kSioStatTxReady | kSioStatTxFinished;
    s.mode = 0;
    s.ctrl = 0;
    s.baud = 0;
    pad_protocol_idle();
    g_card.live.state = 0;
    g_card.saved[0].state = 0;
    g_card.saved[1].state = 0;
    s.device = 0;
    s.ack_pending = 0;
    s.ack_countdown = 0;
    s.ack_visible_reads = 0;
    clear_paced();
    s.bus_owner = 0;
    s.bus_byte_index = 0;
    s.timing_active = 0;
  }
  bool select_raised = (o & kSioCtrlSelect) == 0 && (v & kSioCtrlSelect) != 0;
  bool select_dropped = (o & kSioCtrlSelect) != 0 && (v & kSioCtrlSelect) == 0;
  if (select_raised) {
    s.bus_owner = 0;
    s.bus_byte_index = 0;
  }
  if ((o & kSioCtrlTxEnable) != 0 && (v & kSioCtrlTxEnable) == 0 &&
      (s.shift_active != 0 || s.tx_buffered != 0 || s.ack_active != 0)) {
    clear_paced();
    if ((v & kSioCtrlSelect) == 0) {
      s.bus_owner = 0;
      s.bus_byte_index = 0;
    }
    s.timing_active = 0;
    s.status |= kSioStatTxReady | kSioStatTxFinished;
  }
  if (select_dropped) {
    // The end of a transfer: the card keeps only its FLAG byte.
    if (s.device == 2) {
      if (g_card.live.state != 0 && g_sio_counters.txn_open != 0) sio_txn_close(kTxnAbortOther);
      if (g_card.slot < 2) g_card.saved[g_card.slot].flag = g_card.live.flag;
    }
    clear_card_protocol_fields(g_card.live);
    clear_card_protocol_fields(g_card.saved[0]);
    clear_card_protocol_fields(g_card.saved[1]);
    pad_protocol_idle();
    s.device = 0;
    clear_paced();
    s.bus_owner = 0;
    s.bus_byte_index = 0;
    s.timing_active = 0;
    s.status |= kSioStatTxReady | kSioStatTxFinished;
  }
}

// ============================================================================
// Device selection
// ============================================================================

void load_card_context(uint32_t port) { g_card.live = g_card.saved[port & 1]; }

bool card_byte(uint8_t b) {
  int32_t before = g_card.live.state;
  uint32_t acks_before = g_sio_counters.mc_acks;
  bool acked = memcard_exchange_byte(b);
  sio_txn_after_card_byte(b, before, acks_before);
  return acked;
}

bool no_device_answer() {
  g_sio.rx_byte = 0xFF;
  g_sio.status |= kSioStatTxReady | kSioStatTxFinished;
  return false;
}

}  // namespace

bool sio_exchange_byte(uint8_t b) {
  SioState& s = g_sio;
  uint8_t mc_pre = uint8_t(g_card.live.state);
  uint8_t dev_pre = uint8_t(s.device);
  uint8_t irq_cd = s.ack_countdown < 0 ? 0 : s.ack_countdown > 255 ? 255 : uint8_t(s.ack_countdown);
  uint8_t abort = 0;
  bool acked = false;

  if (s.device == 1) {
    acked = pad_exchange_byte(b);
  } else if (s.device == 2) {
    if (g_card.live.state != 0) {
      acked = card_byte(b);
    } else if (b == 0x81) {
      // A new card transaction without a deselect.
      if (g_sio_counters.txn_open == 0) sio_txn_open();
      acked = card_byte(b);
    } else {
      s.device = 0;
      s.port = (s.ctrl & kSioCtrlPort) != 0;
      if (b == 0x01) {
        s.device = 1;
        acked = pad_exchange_byte(b);
      } else {
        acked = no_device_answer();
      }
    }
  } else {
    s.port = (s.ctrl & kSioCtrlPort) != 0;
    if (b == 0x81) {
      load_card_context(s.port);
      if (g_card.live.state != 0) {
        // A transaction left busy (only a restored state can) is cut off.
        count_card_abort(s.ctrl);
        if (g_sio_counters.txn_open != 0) sio_txn_close(kTxnAbortReselect);
        g_card.live.state = 0;
        abort = 1;
      }
      s.device = 2;
      g_card.slot = s.port;
      g_sio_counters.mc_probes++;
      g_sio_counters.mc_last_caller = psx_current_function;
      if (g_sio_counters.txn_open == 0) sio_txn_open();
      acked = card_byte(b);
    } else if (b == 0x01) {
      // The controller's select parks a busy card transaction in its slot.
      if (g_card.live.state != 0) {
        if (g_card.slot < 2) g_card.saved[g_card.slot] = g_card.live;
        g_card.live.state = 0;
      }
      s.device = 1;
      acked = pad_exchange_byte(b);
    } else {
      load_card_context(s.port);
      if (g_card.live.state != 0 && s.port == g_card.slot) {
        s.device = 2;
        if (g_sio_counters.txn_open == 0) sio_txn_open();
        acked = card_byte(b);
      } else {
        if (g_card.live.state != 0 && g_sio_counters.txn_open != 0) sio_txn_close(kTxnAbortSlot);
        g_card.live.state = 0;
        acked = no_device_answer();
      }
    }
  }

  sio_trace_exchange(b, mc_pre, dev_pre, abort, irq_cd);
  s.byte_seq++;
  return acked;
}

// ============================================================================
// Timing
// ============================================================================

namespace {

void shift_complete() {
  SioState& s = g_sio;
  SioCounters& c = g_sio_counters;
  if (s.shift_byte == 0x01 && card_data_state(g_card.live.state)) c.pad_byte_processed_in_card_data++;
  bool acked = sio_exchange_byte(s.shift_byte);
  c.shift_completions++;
  s.shift_active = 0;
  note_arm(s.device == 2 ? 1 : 2);
  if (acked) {
    s.ack_active = 1;
    s.ack_remaining = kSioAckDelayCycles;
    s.ack_irq_enabled = s.shift_ack_irq;
  }
  // The ACK bit rises with the ACK, not with the exchange.
  s.status &= uint16_t(~kSioStatAck);
  if (s.tx_buffered != 0) {
    s.shift_byte = s.buffered_byte;
    s.shift_active = 1;
    s.shift_remaining = kSioByteCycles;
    s.shift_ack_irq = s.buffered_ack_irq;
    s.tx_buffered = 0;
    s.buffered_ack_irq = 0;
    s.bus_byte_index++;
    s.status |= kSioStatRxNotEmpty | kSioStatTxFinished;
    c.tx_buffer_promoted++;
    if (s.bus_owner == 1) c.tx_buffer_promoted_during_card++;
  } else {
    s.status |= kSioStatTxReady | kSioStatRxNotEmpty | kSioStatTxFinished;
    if (s.ack_active == 0) s.timing_active = 0;
  }
}

void raise_irq7(uint32_t tag) {
  uint32_t before = g_irq.i_stat;
  irq_raise(7, tag);
  psx_evring_push(kEvringDeq, kEvringSioDetail, tag);
  sio_trace_irq(before, g_irq.i_stat);
}

void ack_fire() {
  SioState& s = g_sio;
  s.ack_active = 0;
  s.status |= kSioStatAck;
  s.ack_visible_reads = 2;
  if (s.ack_irq_enabled == 0 && (s.ctrl & kSioCtrlAckIrq) == 0) {
    s.ack_irq_enabled = 0;
    return;
  }
  s.ack_irq_enabled = 0;
  s.status |= kSioStatIrq;
  g_sio_counters.paced_ack_irqs++;
  if (s.arm_source == 1 || s.device == 2) sio_handoff_record(kHandoffCardAck, 0);
  raise_irq7(0);
  if (s.shift_active == 0 && s.tx_buffered == 0 && s.ack_active == 0) s.timing_active = 0;
}

}  // namespace

// Bounded: one turn per shift completion or ACK inside the step (at most
// two per byte time), plus one.
void psx_sio_advance_paced(int64_t n) {
  SioState& s = g_sio;
  for (;;) {
    bool shift_now = s.shift_active != 0 && s.shift_remaining <= 0;
    bool ack_now = s.ack_active != 0 && s.ack_remaining <= 0;
    if (n <= 0 && !shift_now && !ack_now) return;
    int64_t step;
    int event;  // 0 none, 1 shift, 2 ACK
    if (shift_now) {
      step = 0;
      event = 1;
    } else if (ack_now) {
      step = 0;
      event = 2;
    } else {
      step = n;
      event = 0;
      if (s.shift_active != 0 && s.shift_remaining <= n) {
        step = s.shift_remaining;
        event = 1;
      }
      // On equal steps the shift completes first; the ACK fires on the next
      // turn with step 0.
      if (s.ack_active != 0 && s.ack_remaining <= n && (event == 0 || s.ack_remaining < step)) {
        step = s.ack_remaining;
        event = 2;
      }
    }
    if (s.shift_active != 0) s.shift_remaining -= int32_t(step);
    if (s.ack_active != 0) s.ack_remaining -= int32_t(step);
    n -= step;
    if (event == 0) return;
    if (event == 1) shift_complete();
    else ack_fire();
  }
}

void psx_sio_tick(uint32_t cycles) {
  SioState& s = g_sio;
  if (cycles > 0) psx_sio_advance_paced(cycles);
  // The access-counted ACK of the older model: counts calls, not cycles.
  if (s.ack_pending != 0 && s.ack_countdown > 0 && --s.ack_countdown == 0) {
    s.status |= kSioStatTxReady | kSioStatTxFinished | kSioStatAck | kSioStatIrq;
    s.ack_pending = 0;
    s.ack_visible_reads = 2;
    raise_irq7(1);
  }
}

void psx_sio_tick_quantum() { psx_sio_tick(64); }

void psx_sio_advance(uint32_t cycles) {
  if (cycles == 0) return;
  SioCounters& c = g_sio_counters;
  c.advance_calls++;
  if (g_sio.timing_active != 0) {
    c.advance_timed_calls++;
    psx_sio_advance_paced(cycles);
  }
  if (g_cards.flush_pending != 0) memcard_flush_service(psx_sched_now());
}

// ============================================================================
// Queries
// ============================================================================

uint32_t psx_sio_cycles_to_next_event(uint32_t irq_mask) {
  const SioState& s = g_sio;
  if ((irq_mask & 0x80) == 0) return 0xFFFFFFFFu;
  uint32_t r = s.ack_pending != 0 && s.ack_countdown > 0 ? uint32_t(s.ack_countdown) : 0xFFFFFFFFu;
  if (s.timing_active != 0) {
    if (s.ack_active != 0 && s.ack_remaining > 0 && uint32_t(s.ack_remaining) < r) r = uint32_t(s.ack_remaining);
    if (s.shift_active != 0 && s.shift_remaining > 0 && uint32_t(s.shift_remaining) < r)
      r = uint32_t(s.shift_remaining);
  }
  return r;
}

uint32_t psx_sio_trace_total() { return g_sio.byte_seq; }

int psx_sio_card_active() {
  return g_card.live.state != 0 || g_card.saved[0].state != 0 || g_card.saved[1].state != 0;
}

int psx_sio_card_hold() {
  SioState& s = g_sio;
  if (!psx_sio_card_active()) {
    s.hold = 0;
    return 0;
  }
  uint64_t now = psx_sched_now();
  if (s.hold != 0 && s.byte_seq == s.hold_seq) return now - s.hold_cycle < kSioCardHoldCycles;
  s.hold_seq = s.byte_seq;
  s.hold_cycle = now;
  s.hold = 1;
  return 1;
}

uint32_t psx_sio_status() { return g_sio.status; }
uint32_t psx_sio_control() { return g_sio.ctrl; }
uint32_t psx_sio_rx_byte() { return g_sio.rx_byte; }
int32_t psx_sio_ack_visible_reads() { return g_sio.ack_visible_reads; }

void psx_sio_irq_pending(int32_t* ack_pending, int32_t* ack_countdown, uint32_t* status, uint32_t* ctrl,
                         int32_t* card_active) {
  if (ack_pending != nullptr) *ack_pending = g_sio.ack_pending;
  if (ack_countdown != nullptr) *ack_countdown = g_sio.ack_countdown;
  if (status != nullptr) *status = g_sio.status;
  if (ctrl != nullptr) *ctrl = g_sio.ctrl;
  if (card_active != nullptr) *card_active = psx_sio_card_active();
}

// ============================================================================
// Initialisation
// ============================================================================

void psx_sio_init() {
  SioState& s = g_sio;
  s.tx_byte = 0;
  s.rx_byte = 0xFF;
  s.status = kSioStatTxReady | kSioStatTxFinished;
  s.mode = 0;
  s.ctrl = 0;
  s.baud = 0;
  s.device = 0;
  s.timing_active = 0;
  clear_paced();
  s.bus_owner = 0;
  s.bus_byte_index = 0;
  s.ack_pending = 0;
  s.ack_countdown = 0;
  s.ack_visible_reads = 0;
  pad_power_on();
  memcard_power_on();
  g_sio_counters.txn_open = 0;  // an open record is dropped unwritten
}

void psx_sio_reset_for_tests() {
  g_sio = SioState{};
  g_pad = PadPortState{};
  std::memset(&g_card, 0, sizeof g_card);
  std::memset(&g_cards, 0, sizeof g_cards);
  sio_trace_reset();
  kPadSyncRx.forget();
  psx_sio_init();
}
