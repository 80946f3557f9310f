// SIO0 port: the serial port of the two controller ports and the two
// memory-card slots.  The guest selects a port, writes one byte at a time,
// waits for the device's acknowledge (ACK) and IRQ7, and reads the byte the
// device sent back.  This file is the port itself: registers, the choice of
// device, byte and ACK timing, IRQ7, the scheduler's queries, power-on state.
// The controller protocol is devices/pad.*, the card protocol and files
// devices/memcard.*, the save-state chunk devices/sio_state.*, the rings and
// counters devices/sio_trace.*.
//
// States of the cycle-paced model (all on the main thread):
//   idle (timing_active 0)
//   -> shifting: a data write starts a 1088-cycle shift (sio_write_register)
//   -> shifting + buffered: a second write waits behind the shift; a third
//      is dropped
//   -> the shift completes: the byte is exchanged with the device
//      (psx_sio_advance_paced); a buffered byte starts shifting at once
//   -> ACK due 170 cycles later when the device acknowledged; when it fires
//      status bit 7 rises and IRQ7 is raised (control bit 12)
//   A shift and an ACK may overlap.  Dropping the select line, disabling TX
//   in flight or resetting the port returns to idle (control write).
#pragma once
#include <cstdint>

struct SioState {
  uint8_t tx_byte;            // last byte the guest wrote to the data register
  uint8_t rx_byte = 0xFF;     // last byte received from the selected device; what a data read returns
  uint16_t status = 0x0005;   // status register as the guest reads it (bits 0, 1, 2, 7, 9)
  uint16_t mode;              // mode register, stored only
  uint16_t ctrl;              // control register
  uint16_t baud;              // baud-rate reload register, stored only
  int32_t device;             // device of the current transfer: 0 none, 1 controller, 2 memory card
  uint32_t port;              // port (0/1) the last select byte addressed (control bit 13)
  uint32_t byte_seq;          // bytes exchanged since start; never reset by psx_sio_init
  uint32_t access_count;      // register reads and writes
  uint16_t last_status_read = 0xFFFF;  // status value last returned to the guest
  int32_t timing_active;      // 1 while a shift, a buffered byte or an ACK is in flight
  int32_t shift_active;       // 1 while a byte is being shifted out
  uint8_t shift_byte;         // the byte being shifted
  int32_t shift_remaining;    // cycles until the shift completes
  int32_t shift_ack_irq;      // control bit 12 when the shifting byte was written
  int32_t tx_buffered;        // 1 when a second byte waits behind the shift
  uint8_t buffered_byte;      // that byte
  int32_t buffered_ack_irq;   // control bit 12 when the buffered byte was written
  int32_t ack_active;         // 1 while an ACK is due
  int32_t ack_remaining;      // cycles until the ACK
  int32_t ack_irq_enabled;    // ACK interrupt enable that applies to the due ACK
  int32_t bus_owner;          // owner by the first byte: 0 none, 1 card (0x81), 2 pad (0x01), 3 other
  int32_t bus_byte_index;     // bytes written since the select line was last raised
  int32_t ack_pending;        // 1 while the access-counted ACK countdown runs (only from a save state)
  int32_t ack_countdown;      // psx_sio_tick calls left until that ACK
  int32_t ack_visible_reads;  // status reads that still show the ACK bit
  uint8_t arm_source;         // source of the last ACK arming: 1 card, 2 controller
  uint8_t arm_port;           // port at the last arming
  uint8_t arm_delay;          // ACK delay recorded at the last arming (170)
  uint8_t arm_card_state;     // card protocol state at the last arming
  uint32_t arm_byte_seq;      // byte_seq at the last arming
  uint8_t hold;               // the card activity hold is set
  uint32_t hold_seq;          // byte_seq noted with the hold
  uint64_t hold_cycle;        // guest cycle noted with the hold
};
extern SioState g_sio;

// Status bits.
constexpr uint16_t kSioStatTxReady = 0x0001;
constexpr uint16_t kSioStatRxNotEmpty = 0x0002;
constexpr uint16_t kSioStatTxFinished = 0x0004;
constexpr uint16_t kSioStatAck = 0x0080;
constexpr uint16_t kSioStatIrq = 0x0200;
// Control bits.
constexpr uint16_t kSioCtrlTxEnable = 0x0001;
constexpr uint16_t kSioCtrlSelect = 0x0002;
constexpr uint16_t kSioCtrlAcknowledge = 0x0010;
constexpr uint16_t kSioCtrlReset = 0x0040;
constexpr uint16_t kSioCtrlAckIrq = 0x1000;
constexpr uint16_t kSioCtrlPort = 0x2000;
// Timing, guest cycles.
constexpr int32_t kSioByteCycles = 1088;
constexpr int32_t kSioAckDelayCycles = 170;
constexpr int32_t kSioSyncAckCycles = kSioByteCycles + kSioAckDelayCycles;
constexpr uint64_t kSioCardHoldCycles = 5644800;

// Power-on state of the port, both controller ports and both card contexts.
void psx_sio_init();

// Registers 0x1F801040-0x1F80105F (memory bus).
uint32_t psx_sio_read_register(uint32_t address);
void sio_write_register(uint32_t address, uint32_t value);
// Advances the port (0: only the access-counted countdown moves).  The
// register functions and every guest read of I_STAT call it with 0.
void psx_sio_tick(uint32_t cycles);
void psx_sio_tick_quantum();
// Scheduler: the device step (0 is ignored); cycles to the next event, or
// 0xFFFFFFFF when none or when IRQ7 is masked in irq_mask.
void psx_sio_advance(uint32_t cycles);
void psx_sio_advance_paced(int64_t cycles);
uint32_t psx_sio_cycles_to_next_event(uint32_t irq_mask);
// Hands one byte to the selected device (or selects one) and records it.
// True when the device acknowledged the byte.
bool sio_exchange_byte(uint8_t byte);

// The handoff log of I_MASK writes (every guest write of I_MASK).
void psx_sio_note_imask_write(uint32_t old_mask, uint32_t new_mask);

uint32_t psx_sio_trace_total();
int psx_sio_card_active();
int psx_sio_card_hold();
uint32_t psx_sio_status();
uint32_t psx_sio_control();
uint32_t psx_sio_rx_byte();
int32_t psx_sio_ack_visible_reads();
// Any pointer may be null.
void psx_sio_irq_pending(int32_t* ack_pending, int32_t* ack_countdown, uint32_t* status, uint32_t* ctrl,
                         int32_t* card_active);

// Program-start state of every SIO0 block (port, pads, cards, counters and
// rings, environment cache), for tests.
void psx_sio_reset_for_tests();
