// MDEC: the movie decoder.  A decode command is decoded whole when its last
// parameter word arrives (run-length decoding, dequantisation, 8x8 inverse
// DCT with the guest's scale matrix, YUV to RGB) into an output buffer that
// the guest drains through the data port or DMA channel 1.
//
// Ports (by address bit 2): 0x1F801820 command/data, 0x1F801824
// control/status.
//
// States: idle (not busy, no output) -> busy while parameters arrive
// (psx_mdec_write_register / psx_mdec_dma_write_block) -> output waiting
// after a decode (run_command) -> idle when the output is drained
// (data port read).  A reset (control bit 31) returns to idle, keeping the
// tables.
#pragma once
#include <cstddef>
#include <cstdint>

struct MdecCounters {
  uint32_t blocks_decoded;     // macroblocks (or monochrome blocks) output by the last decode
  uint32_t blocks_attempted;   // macroblocks (or blocks) started by the last decode
  uint32_t result;             // 1 complete; 2-7 input ran out at Cr, Cb, Y1-Y4; 4 mono stopped early
  uint32_t halfwords_consumed; // parameter halfwords used by the last decode
  uint32_t halfwords_given;    // parameter halfwords the last decode was given
  uint32_t dma_in_words;       // words received by DMA in
  uint32_t output_reads;       // data-port reads since the last decode
  uint32_t output_reads_past_end;
};

struct MdecState {
  uint32_t command;         // the last command word
  uint32_t param_capacity;  // halfwords the current command needs
  uint32_t param_count;     // halfwords received so far
  int16_t* params;          // grows by doubling from 256 halfwords
  uint32_t params_alloc;    // halfwords allocated
  uint8_t* output;          // decoded pixels; grows by doubling from 4,096 bytes
  uint32_t output_alloc;    // bytes allocated
  uint32_t output_length;   // bytes of decoded output
  uint32_t output_pos;      // next byte the guest reads
  uint8_t luma_quant[64];
  uint8_t chroma_quant[64];
  int16_t idct_matrix[64];  // [8c + r] = uploaded [8r + c] >> 3
  uint8_t out_bit15;        // command bit 25
  uint8_t out_signed;       // command bit 26
  uint8_t out_depth;        // command bits 27-28: 0 4-bit, 1 8-bit, 2 24-bit, 3 15-bit
  uint8_t current_block;    // what the status reports (4 after every command)
  uint8_t busy;             // a command waits for parameters
  uint8_t reserved;         // always 0
  uint8_t dma_in_enable;    // control bit 30
  uint8_t dma_out_enable;   // control bit 29
  uint32_t last_status;
  MdecCounters counters;
  uint64_t decode_count;       // decode commands since start-up
  int64_t last_decode_cycle;   // guest cycle of the last colour decode; -1000 = none
};
extern MdecState g_mdec;

constexpr int64_t kMdecNoDecode = -1000;

void psx_mdec_init();
void psx_mdec_write_register(uint32_t address, uint32_t value);
uint32_t mdec_read_status(uint32_t address);
void psx_mdec_dma_write_word(uint32_t word);
uint32_t psx_mdec_dma_read_word();
uint32_t psx_mdec_dma_write_block(const uint32_t* words, uint32_t count);
uint32_t psx_mdec_read_block(uint32_t* words, uint32_t count);
int psx_mdec_in_ready();
int psx_mdec_out_ready();
// The end of a DMA-in transfer of `words` words.
void psx_mdec_dma_in_done(uint32_t words);

uint64_t psx_mdec_decode_count();
int64_t psx_mdec_cycles_since_decode();
int psx_mdec_recently_active(uint32_t hundredths);

struct MdecSnapshot {
  uint32_t command, param_capacity, param_count, output_length, output_pos;
  uint8_t out_depth, out_bit15, out_signed, busy, dma_in_enable, dma_out_enable;
  uint32_t last_status;
  MdecCounters counters;
};
void psx_mdec_snapshot(MdecSnapshot* out);

// Save-state chunk tag 15 (version 2), little-endian:
//   0    u32      version, 2
//   4    u32      command
//   8    u32      param_capacity
//   12   u32      last_status
//   16   8 x u32  counters, in MdecCounters order
//   48   u32      output_pos
//   52   2 x u32  reserved, 0
//   60   8 x u8   out_bit15, out_signed, out_depth, current_block, busy, reserved,
//                 dma_in_enable, dma_out_enable
//   68   64 x u8  luma_quant
//   132  64 x u8  chroma_quant
//   196  64 x i16 idct_matrix
//   324  u32      param_count (N)
//   328  u32      output_length (L)
//   332  i64      guest cycles since the last colour decode, -1 when none
//   340  N x i16  params, then L bytes of output
// Version 1 has the same layout; its cycles value 1000 also means none.
constexpr uint32_t kMdecChunkTag = 15;
uint32_t psx_mdec_state_size();  // 0 when the chunk would not fit 32 bits
void psx_mdec_save_state(uint8_t* out);
[[nodiscard]] int psx_mdec_check_state(const uint8_t* chunk, uint32_t size);
[[nodiscard]] int psx_mdec_load_state(const uint8_t* chunk, uint32_t size);

// The decoding steps, exposed for tests and the start-up self-test.
// Reference inverse DCT: B column-major coefficients -> P row-major samples.
void psx_mdec_idct_reference(const int16_t matrix[64], const int32_t block[64], int32_t out[64]);
void psx_mdec_idct_fast(const int16_t matrix[64], const int32_t block[64], int32_t out[64]);
