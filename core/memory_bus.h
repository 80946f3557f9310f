// The memory bus: every guest store, and every guest load that translated
// code does not serve from RAM itself, arrives through the six callbacks
// installed in each context.  The callbacks first let the special run modes
// see or take the access (memory-access trace, render passes, data-shard
// capture), then the physical level maps the address onto RAM, scratchpad,
// ROM, the extra windows and the device register ports.
//
// Sections: state block; callbacks; physical level; I/O ports; host writes;
// statistics; guest TTY.  Files: memory_bus.cpp (callbacks, physical level,
// RAM write and this title's store-site rules), io_ports.cpp (device register
// dispatch and the I_MASK history), guest_tty.cpp.
#pragma once
#include <cstddef>
#include <cstdint>

// pc of the store being performed: translated code and the interpreter set
// it immediately before they call a write callback.
extern uint32_t last_store_pc;

constexpr uint32_t kImaskHistorySize = 4096;
constexpr uint32_t kD44WatchSize = 32;
constexpr uint32_t kTtyRingBytes = 65536;
constexpr uint32_t kTtyLineBytes = 272;

struct ImaskWriteRecord {
  uint32_t old_mask;
  uint32_t new_mask;
  uint32_t bios_key;       // BIOS entry last entered through the entry table
  uint32_t store_pc;       // last_store_pc
  uint8_t width_bits;      // 8, 16 or 32
  uint8_t b7s;             // bit 7 went from 0 to 1
  uint8_t b7c;             // bit 7 went from 1 to 0
  uint8_t exc;             // written inside a delivered interrupt
};

// The watch on guest 0x80079D44 (a variable of this title).
struct D44WatchRecord {
  uint64_t seq;
  uint32_t new_value;
  uint32_t old_value;
  uint32_t store_pc;
  int32_t dma_depth;
  int32_t dma_channel;
  uint32_t dma_madr;
  uint32_t dma_bcr;
  uint32_t frame;          // low half of the frame service's counter
};

struct MemBusState {
  uint32_t* status_word;          // SR of the live context (only bit 16, IsC, is read); null before start-up
  uint8_t recording_guard;        // bit 0 while a recorded access is performed
  int32_t host_store_depth;       // > 0: the write is a host write, not a guest store
  uint64_t write_count;           // every physical write of any width, dropped ones included
  uint64_t io_access_count;       // accesses of 0x1F801000-0x1F803FFF (not refused pass reads)
  uint64_t vblank_ack_count;      // writes that cleared a set I_STAT bit 0
  uint64_t pass_refusals[6];      // refused render-pass writes by kind
  ImaskWriteRecord imask_history[kImaskHistorySize];
  uint32_t imask_position;        // next record index, 0-4095
  uint32_t imask_total;           // records ever written
  uint32_t imask_bit7_sets;
  uint32_t imask_bit7_clears;
  D44WatchRecord d44[kD44WatchSize];  // indexed by seq & 31
  uint64_t d44_seq;               // sequence of the next record
  uint8_t tty_ring[kTtyRingBytes];  // captured characters at total & 0xFFFF
  uint64_t tty_total;             // characters ever captured
  char tty_line[kTtyLineBytes];   // the line being collected
  uint32_t tty_line_length;
};
extern MemBusState g_bus;

// ---- Callbacks (installed in every context) ----
uint32_t psx_mem_read32(uint32_t address);
uint16_t psx_mem_read16(uint32_t address);
uint8_t psx_mem_read8(uint32_t address);
void psx_mem_write32(uint32_t address, uint32_t value);
void psx_mem_write16(uint32_t address, uint32_t value);
void psx_mem_write8(uint32_t address, uint32_t value);
// The six callbacks in slot order.
extern const struct GuestMemCallbacks kPsxMemCallbacks;

// ---- Physical level ----
uint32_t psx_mem_phys_read32(uint32_t address);
uint16_t psx_mem_phys_read16(uint32_t address);
uint8_t psx_mem_phys_read8(uint32_t address);
void psx_mem_phys_write32(uint32_t address, uint32_t value);
void psx_mem_phys_write16(uint32_t address, uint32_t value);
void psx_mem_phys_write8(uint32_t address, uint32_t value);

// ---- I/O ports 0x1F801000-0x1F803FFF (physical addresses) ----
uint32_t psx_io_read32(uint32_t p);
uint16_t psx_io_read16(uint32_t p);
uint8_t psx_io_read8(uint32_t p);
void psx_io_write32(uint32_t p, uint32_t value);
void psx_io_write16(uint32_t p, uint32_t value);
void psx_io_write8(uint32_t p, uint32_t value);
// Width 4, 2 or otherwise 1.
void psx_io_write_sized(uint32_t p, uint32_t value, uint32_t width);
// The I_MASK write: merges the lanes, keeps bits 0-10, records the history.
void psx_irq_write_mask(uint32_t value, uint32_t lanes, uint32_t width_bits);

// ---- Host writes of guest memory ----
void psx_mem_write32_counted(uint32_t address, uint32_t value);
void psx_mem_write16_counted(uint32_t address, uint32_t value);
void psx_mem_write8_counted(uint32_t address, uint32_t value);
void psx_mem_set_status_word(uint32_t* sr);
uint32_t psx_mem_status_word();

// ---- Statistics ----
uint64_t psx_mem_write_count();
uint64_t psx_mem_io_access_count();
uint64_t psx_mem_vblank_ack_count();
uint64_t psx_mem_pass_refusals(uint32_t kind);
// The history ring; position and total through the (optional) out values.
const ImaskWriteRecord* psx_imask_trace_ring(uint32_t* out_position, uint32_t* out_total);
uint32_t psx_imask_trace_bit7_sets();
uint32_t psx_imask_trace_bit7_clears();
const D44WatchRecord* psx_d44_watch_ring(uint64_t* out_seq);

// ---- Guest TTY ----
void psx_tty_putc(int character);
// Copies the last min(length, total, 65536) characters, oldest first.
size_t psx_tty_read(char* buffer, size_t length, uint64_t* out_total);
void psx_tty_reset();

// Program-start state for tests (status word unregistered, counters zero).
void psx_mem_bus_reset_for_tests();
