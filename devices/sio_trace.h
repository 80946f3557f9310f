// SIO0 diagnostics for the debug port: a record per exchanged byte, per IRQ7
// raised, per card transaction (with every byte sent and received), a small
// log of card handoff moments, per-device arm audits and plain counters.
// None of it changes what the guest sees.  The rings are static (about
// 28 + 40 + 34 MiB, committed on first touch) so recording never allocates.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t kSioTraceRingSize = 1u << 20;
constexpr uint32_t kSioIrqRingSize = 1u << 20;
constexpr uint32_t kCardHandoffRingSize = 256;
constexpr uint32_t kCardTxnRingSize = 1u << 16;

struct SioTraceRecord {
  uint32_t seq;         // byte_seq before the byte
  uint8_t tx;           // byte sent by the guest
  uint8_t rx;           // rx_byte after the exchange
  uint8_t mc_pre;       // card protocol state before
  uint8_t mc_post;      // card protocol state after
  uint8_t dev_pre;      // SIO0 device before
  uint8_t dev_post;     // SIO0 device after
  uint16_t ctrl;        // control register
  uint32_t func;        // psx_current_function
  uint8_t abort;        // the byte caused a card abort
  uint8_t irq_cd;       // ack_countdown before the byte, at most 255
  uint8_t in_exc;       // inside a delivered interrupt
  uint8_t ctr;          // guest byte at 0x00007514 (this title's BIOS data)
  uint32_t sr;          // COP0 SR of the live context (0 when none)
  uint8_t slot0;        // saved card state of slot 0
  uint8_t slot1;        // saved card state of slot 1
  uint8_t zero[2];
};
static_assert(sizeof(SioTraceRecord) == 28);

struct SioIrqRecord {
  uint32_t seq;            // IRQ ring total before the record
  uint32_t byte_seq;       // arm_byte_seq
  uint32_t i_stat_before;
  uint32_t i_stat_after;
  uint32_t mc_state;       // arm_card_state
  uint32_t active_device;  // SIO0 device
  uint32_t ctrl;
  uint32_t func;
  uint32_t counter_7514;
  uint8_t src;             // arm_source: 1 card, 2 pad
  uint8_t slot;            // arm_port
  uint8_t delay;           // arm_delay
  uint8_t zero;
};
static_assert(sizeof(SioIrqRecord) == 40);

enum CardHandoffKind : uint8_t { kHandoffProbeAbort = 1, kHandoffB7Set = 2, kHandoffB7Clear = 3, kHandoffTx = 4,
                                 kHandoffCardAck = 5 };

struct CardHandoffRecord {
  uint8_t kind;         // CardHandoffKind
  uint8_t byte;         // data byte for tx, 0x52 for probe_abort, else 0
  uint16_t imask;       // I_MASK & 0x7FF
  uint32_t pc;          // last_store_pc
  uint32_t func;        // psx_current_function
  uint32_t ctrl;
  uint32_t status;
  uint32_t card_state;
  uint64_t cyc;         // psx_sched_now
};
static_assert(sizeof(CardHandoffRecord) == 32);

enum CardTxnEnd : uint8_t { kTxnOpen = 0, kTxnSuccess = 1, kTxnAbortReselect = 2, kTxnAbortReset = 3,
                            kTxnAbortSlot = 4, kTxnAbortBadCmd = 5, kTxnAbortOther = 6 };

struct CardTransaction {
  uint32_t txn_seq;         // closed transactions when it opened
  uint32_t start_byte_seq;
  uint32_t end_byte_seq;    // byte_seq at its last byte
  uint32_t start_func;
  uint32_t end_func;
  uint8_t slot;
  uint8_t cmd;              // first non-zero card command seen
  uint16_t sector;          // 0xFFFF until the card reached state 6
  uint16_t acks;            // bytes after which the card acknowledged a select
  uint8_t terminal_state;   // card state before the closing byte
  uint8_t end_reason;       // CardTxnEnd
  uint16_t bytes;           // bytes in the transaction
  uint8_t tx[256];          // first 256 bytes sent
  uint8_t rx[256];          // first 256 bytes received
  uint8_t zero[2];
};
static_assert(sizeof(CardTransaction) == 544);

struct SioArmAudit {
  uint32_t tx_total;
  uint32_t armed;
  uint32_t no_ack;
  uint32_t no_ackirqen;
  uint16_t ctrl_last;
  uint16_t stat_pre_last;
  uint16_t stat_post_last;
  int32_t countdown;        // ACK countdown after the exchange
};

struct SioPaceRecord {
  uint32_t model;           // 1 cycle_paced
  uint32_t quantum;         // 64
  int32_t timing_active;
  int32_t shift_active;
  int32_t shift_remaining;
  int32_t tx_buffered;
  int32_t ack_active;
  int32_t ack_remaining;
  int32_t bus_owner;
  int32_t bus_byte_index;
  uint64_t tx_writes_buffered;
  uint64_t tx_writes_dropped_busy;
  uint64_t tx_writes_dropped_cross_device;  // always 0
  uint64_t tx_buffer_promoted;
  uint64_t tx_buffer_promoted_during_card;
  uint64_t pad_byte_processed_in_card_data;
  uint64_t cross_device_pad_during_card;    // always 0
};

// Counters and the small records; the large rings live apart (sio_trace.cpp).
struct SioCounters {
  uint32_t mc_probes, mc_acks, mc_cmds, mc_reads, mc_read_done, mc_last_caller;
  uint32_t mc_aborts, mc_abort_state, mc_abort_ctrl, mc_max_state;
  uint32_t tx_writes, tx_gated, last_ctrl_on_tx;
  uint64_t tx_writes_buffered, tx_writes_dropped_busy, tx_buffer_promoted, tx_buffer_promoted_during_card;
  uint64_t pad_byte_processed_in_card_data;
  uint64_t advance_calls, advance_timed_calls, shift_completions, paced_ack_irqs;
  uint32_t irq_total;           // IRQ ring records ever written
  uint32_t handoff_total;       // handoff records ever written
  uint8_t handoff_armed;
  uint32_t txn_closed;          // closed card transactions
  uint8_t txn_open;             // the open record is in use
  SioArmAudit audit[3];         // card, pad, none
};
extern SioCounters g_sio_counters;

// ---- Recording (called by the port and the card protocol) ----
// Appends the exchange record of one byte; pre values were taken before it.
void sio_trace_exchange(uint8_t tx, uint8_t mc_pre, uint8_t dev_pre, uint8_t abort, uint8_t irq_cd);
void sio_trace_irq(uint32_t i_stat_before, uint32_t i_stat_after);
void sio_handoff_record(uint8_t kind, uint8_t byte);
// A data register write (before the TX gate).
void sio_handoff_note_tx(uint8_t byte);
void sio_txn_open();
void sio_txn_close(uint8_t reason);
// After a byte handed to the card: updates the open record, closes it when
// the card returned to idle.
void sio_txn_after_card_byte(uint8_t tx, int32_t state_before, uint32_t acks_before);
// Synchronous controller exchange: the audit of the device now selected.
void sio_arm_audit_update(uint16_t status_before, bool armed);
void sio_trace_reset();

// ---- Accessors for the debug port ----
uint32_t psx_sio_trace_snapshot(const SioTraceRecord** out_ring, uint32_t* out_next);
uint32_t psx_sio_irq_ring_snapshot(const SioIrqRecord** out_ring, uint32_t* out_next);
const CardHandoffRecord* psx_card_handoff_snapshot(uint32_t* out_next, uint32_t* out_total);
uint32_t psx_card_handoff_capacity();
int psx_card_handoff_armed();
uint32_t psx_card_txn_snapshot(const CardTransaction** out_ring, uint32_t* out_next, int32_t* out_open);
const CardTransaction* psx_card_txn_open_record();
void psx_sio_arm_audit_snapshot(SioArmAudit out[3]);
int32_t psx_sio_arm_countdown_after_card();
void psx_sio_arm_audit_note(uint32_t device, uint16_t ctrl, uint16_t status_before, uint16_t status_after, int armed,
                            int32_t countdown);
void psx_sio_pace_snapshot(SioPaceRecord* out);
constexpr size_t kSioBurstStatsBytes = 80;
void psx_sio_burst_stats(uint8_t out[kSioBurstStatsBytes]);
uint32_t psx_memcard_probe_count();
uint32_t psx_memcard_ack_count();
uint32_t psx_memcard_cmd_count();
uint32_t psx_memcard_read_count();
uint32_t psx_memcard_read_done_count();
uint32_t psx_memcard_last_caller();
uint32_t psx_memcard_abort_count();
uint32_t psx_memcard_abort_state();
uint32_t psx_memcard_abort_ctrl();
uint32_t psx_memcard_max_state();
uint32_t psx_sio_tx_write_count();
uint32_t psx_sio_tx_gated_count();
uint32_t psx_sio_last_ctrl_on_tx();
uint64_t psx_sio_advance_calls();
uint64_t psx_sio_advance_timed_calls();
