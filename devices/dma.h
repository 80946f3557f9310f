// DMA controller: seven channels moving words between guest RAM and the
// devices (0 MDEC in, 1 MDEC out, 2 GPU, 3 CD-ROM, 4 SPU, 5 expansion, 6
// ordering-table clear), programmed through 0x1F801080-0x1F8010F7.  GPU
// block, SPU, OTC and expansion transfers move their data at the start and
// only delay completion; MDEC and CD-ROM transfers are paced by guest time
// and by their device's readiness; the GPU's linked list is walked by
// devices/gpu_list_walk.* one step per cycle.
//
// Sections: state block; registers; scheduler entries; save state (chunk
// 12); data delivery for mods; diagnostics.
//
// Channel states and the function performing each transition:
//   idle --CHCR write with bit 24, enabled in DPCR (dma_run_channel)--> either
//     complete at once (5, 6, zero-length, wrong-direction 2),
//     pending completion (2 block/immediate, 4: completion[n] armed),
//     paced in flight (0, 1: mdec_xfer; 3: cd_xfer), or walking (2 list).
//   pending --psx_dma_advance reaches cycles_left--> idle (dma_complete_channel)
//   paced --psx_dma_advance moves the last word--> idle (dma_complete_channel)
//   walking --list end or node limit (walk done)--> idle (dma_complete_channel)
//   any --CHCR write with bit 24 = 0 (dma_stop_channel)--> idle, no flag
//
// Invariants:
//  1. DICR bit 31 is never stored; it is computed as bit 15 OR (bit 23 AND
//     any of bits 24-30).  Line 3 is raised only on its 0 -> 1 edge.
//  2. dma_depth > 0 exactly while a start, an advance of a channel that
//     writes RAM, or a data delivery runs; dma_current.channel is -1 outside.
//  3. A channel address is always taken AND ram_mask AND 0x7FFFFC, so no
//     transfer leaves RAM.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t kDmaChannels = 7;
constexpr uint32_t kDmaDpcrReset = 0x07654321u;
constexpr uint32_t kDmaChunkTag = 12;
constexpr uint32_t kDmaChunkBytes = 253;
constexpr uint32_t kDmaInsaneWords = 0x80000;

// CHCR bits the controller gives a meaning to.
constexpr uint32_t kChcrFromRam = 1u << 0;
constexpr uint32_t kChcrDecrement = 1u << 1;
constexpr uint32_t kChcrBusy = 1u << 24;
constexpr uint32_t kChcrTrigger = 1u << 28;

struct DmaChannel {
  uint32_t madr;  // as written (all 32 bits)
  uint32_t bcr;
  uint32_t chcr;
};

// A paced MDEC transfer (channel 0 or 1).
struct DmaMdecTransfer {
  uint8_t active;
  uint8_t started;           // the MDEC was told of the start
  uint32_t total_words;
  uint32_t remaining_words;
  uint32_t credit;           // guest cycles accumulated and not yet spent on words
  uint32_t reserved;         // always 0
};

// The paced CD-ROM transfer (channel 3).
struct DmaCdTransfer {
  uint8_t active;
  uint8_t reserved;
  uint32_t total_words;
  uint32_t remaining_words;
  uint32_t credit;
  uint32_t start_address;    // RAM offset
};

// The linked-list walk (devices/gpu_list_walk.h has the operations).
struct GpuListWalk {
  uint8_t active;            // 1 while a walk is in progress
  uint8_t state;             // 1 header, 2 begin payload, 3 payload word; 0 idle
  uint8_t accept_payload;    // the begin operation's answer for the current node
  uint8_t aborted;           // ended by the node limit or a bad state
  uint32_t start_address;    // first node (translated)
  uint32_t node_address;     // current node (translated)
  uint32_t next_address;     // header bits 0-23 of the current node
  uint32_t node_words;       // header bits 24-31 of the current node
  uint32_t words_sent;       // payload words of the current node stepped over
  uint32_t wait_cycles;      // guest cycles before the next step may run
  uint32_t nodes_visited;    // headers read
  uint32_t node_limit;       // headers allowed per walk
  uint32_t steps;            // headers read plus payload words stepped
  int32_t ot_slot;           // -1 at start, +1 per node without payload
};

// A channel whose data has moved and whose completion is due later.
struct DmaCompletion {
  uint8_t pending;
  uint32_t words;
  uint32_t cycles_left;
};

// The transfer in progress, for write attribution and traces.
struct DmaCurrent {
  int32_t channel;    // -1 when none
  uint32_t madr;      // RAM address
  uint32_t bcr;       // length or BCR word
  uint32_t start_pc;  // guest pc that started the channel
};

struct DmaState {
  DmaChannel chan[kDmaChannels];     // guest registers; guest writes, transfers, completions
  uint32_t dpcr = kDmaDpcrReset;     // priorities and enables; channel n on with bit 4n+3
  uint32_t dicr;                     // as stored, bit 31 never stored
  DmaMdecTransfer mdec_xfer[2];      // channels 0 and 1 in flight
  DmaCdTransfer cd_xfer;             // channel 3 in flight
  GpuListWalk gpu_walk;              // channel 2 linked-list walk
  DmaCompletion completion[kDmaChannels];
  int32_t dma_depth;                 // > 0: RAM writes come from DMA (the bus reads it)
  DmaCurrent dma_current = {-1, 0, 0, 0};  // the operation in progress
  uint32_t start_pc[kDmaChannels];   // guest pc of each channel's last start
};
extern DmaState g_dma;

// ---- Registers ----
// 0x1F801080 + 16n + k (k 0 MADR, 4 BCR, 8 CHCR, 12 reads 0), DPCR
// 0x1F8010F0, DICR 0x1F8010F4 (bit 31 computed); others read 0 (counted).
uint32_t dma_read_register(uint32_t address);
// lanes: the bits the access writes (0xFFFFFFFF, 0xFFFF << 16k, 0xFF << 8k);
// the value is already shifted into them.
void dma_write_register(uint32_t address, uint32_t value, uint32_t lanes);

// ---- Scheduler entries ----
void psx_dma_reset();
void psx_dma_advance(uint32_t cycles);
// 0xFFFFFFFF when bit 3 of the mask is clear; else the fewest cycles until
// an in-flight transfer, the walk or a completion is due.
uint32_t psx_dma_cycles_to_next_event(uint32_t irq_mask);
// The same, counting only channels whose completion would interrupt.
uint32_t psx_dma_cycles_to_next_irq(uint32_t irq_mask);
// Fewest cycles until DMA work can progress (paced channels count only
// while their device is ready); bounds the scheduler's steps.
uint32_t psx_dma_ready_now();
// 1 while channel 3 is armed to take CD-ROM data.
int psx_dma_cdrom_channel_armed();
// 1 while the linked-list walk is active.
int psx_dma_gpu_walk_active();

// Starts channel n if CHCR bit 24 and its DPCR enable are set.
void dma_run_channel(uint32_t n);

// ---- Save state: chunk tag 12, 253 bytes, little-endian, packed ----
//   offset 0    7 x (3 x u32)  chan[0..6]: madr, bcr, chcr
//   offset 84   u32            dpcr
//   offset 88   u32            dicr
//   offset 92   u8 u8 4 x u32  mdec_xfer[0]: active, started, total, remaining, credit, reserved
//   offset 110  u8 u8 4 x u32  mdec_xfer[1]
//   offset 128  u8 u8 4 x u32  cd_xfer: active, reserved, total, remaining, credit, start_address
//   offset 146  4 x u8 10 x u32  gpu_walk: active, state, accept_payload, aborted, start_address,
//                              node_address, next_address, node_words, words_sent, wait_cycles,
//                              nodes_visited, node_limit, steps, ot_slot
//   offset 190  7 x (u8 u32 u32)  completion[0..6]: pending, words, cycles_left
uint32_t psx_dma_state_size();
void psx_dma_save_state(uint8_t* out);
// 0 (nothing applied) for another size, a walk state above 3, or a walk
// whose words_sent exceeds node_words; 1 when loaded.
[[nodiscard]] int psx_dma_load_state(const uint8_t* data, uint32_t size);

// ---- Data delivery for native mods ----
// Writes length bytes at address as a CD-ROM DMA would; 0 when the
// alignment, the data pointer or the range is wrong; 1 otherwise.
[[nodiscard]] int psx_dma_deliver_cd_data(uint32_t address, const uint8_t* data, uint32_t length,
                                          int32_t sector_tag);

// ---- Diagnostics ----
constexpr uint32_t kDmaTraceRingSize = 16384;
constexpr uint32_t kDmaCdHistorySize = 8192;
constexpr uint32_t kDmaCdReadLogSize = 65536;

struct DmaTraceRecord {
  uint64_t sequence;
  uint32_t frame;
  uint32_t kind;         // 'W' DICR write, 'S' channel start, 'C' completion
  int32_t channel;       // -1 for a register write
  uint32_t words;
  uint32_t address;      // register address
  uint32_t value;
  uint32_t lanes;
  uint32_t madr, bcr, chcr, dpcr;
  uint32_t dicr_before, dicr_after;      // read form
  uint32_t i_stat_before, i_stat_after;
  uint32_t function;     // psx_current_function
  uint32_t pc;           // last_store_pc
};

struct DmaCdHistoryRecord {
  uint64_t sequence;
  uint32_t frame_open, frame_close;
  uint32_t start_address, current_address;
  uint32_t words;
  uint32_t bcr, chcr, dpcr;
  uint32_t dicr_open, i_stat_open, dicr_close, i_stat_close;
  uint32_t function, pc;
  uint32_t first_words[16];
  uint32_t last_words[16];   // a ring: word i of the transfer at i & 15
  uint32_t moved;            // words moved so far
  uint8_t state;             // 0 open, 1 completed, 2 cancelled
};

struct DmaCdReadLogEntry {
  int32_t sector;
  uint32_t address;
  uint32_t length;
};

struct DmaCounters {
  uint64_t walk_starts, walk_starts_ignored, walk_ends, walk_stops;
  uint64_t chcr2_reads, walk_polls;
  uint64_t unknown_accesses;
};

const DmaTraceRecord* psx_dma_trace_ring(uint64_t* out_total);
void psx_dma_trace_clear();
const DmaCdHistoryRecord* psx_dma_cd_history(uint64_t* out_total);
// Entry by running index; sector -1 outside the last 65,536 entries.
DmaCdReadLogEntry psx_dma_cd_read_log_entry(uint32_t index);
uint32_t psx_dma_cd_read_log_total();
const DmaCounters* psx_dma_counters();
uint32_t psx_dma_dicr_read();
uint32_t psx_dma_dpcr();

// Program-start state of the block and its diagnostics (tests).
void psx_dma_reset_for_tests();
