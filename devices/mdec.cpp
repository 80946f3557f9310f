// MDEC: command and parameter intake, whole-command decoding (run-length,
// dequantisation, inverse DCT, colour conversion), output draining, the
// start-up self-test of the fast paths and save-state chunk 15.
//
// Sections: buffers; block decoding; inverse DCT; colour conversion;
// commands; ports and DMA; queries; self-test; save state.
#include "devices/mdec.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/scheduler.h"

MdecState g_mdec;

namespace {

constexpr uint32_t kParamsFirstAlloc = 256;    // halfwords
constexpr uint32_t kOutputFirstAlloc = 4096;   // bytes
constexpr uint32_t kCyclesPerHundredth = 338688;  // 33,868,800 cycles a second
constexpr uint32_t kActiveSlackCycles = 169344;   // 5 ms

// Standard 8x8 zigzag scan: position -> row-major index (8r + c).
constexpr uint8_t kZigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Blocks are stored column by column: row-major index i goes to 8c + r.
constexpr uint8_t stored_index(uint8_t i) { return uint8_t(8 * (i % 8) + i / 8); }

inline int32_t sext(int32_t v, int bits) { return int32_t(uint32_t(v) << (32 - bits)) >> (32 - bits); }
inline int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// ============================================================================
// Buffers
// ============================================================================

bool grow_params(uint32_t halfwords) {
  MdecState& m = g_mdec;
  if (halfwords <= m.params_alloc) return true;
  uint32_t cap = m.params_alloc == 0 ? kParamsFirstAlloc : m.params_alloc;
  while (cap < halfwords) cap *= 2;
  void* p = std::realloc(m.params, size_t(cap) * sizeof(int16_t));
  if (p == nullptr) return false;
  m.params = static_cast<int16_t*>(p);
  m.params_alloc = cap;
  return true;
}

bool grow_output(uint32_t bytes) {
  MdecState& m = g_mdec;
  if (bytes <= m.output_alloc) return true;
  uint32_t cap = m.output_alloc == 0 ? kOutputFirstAlloc : m.output_alloc;
  while (cap < bytes) cap *= 2;
  void* p = std::realloc(m.output, cap);
  if (p == nullptr) return false;
  m.output = static_cast<uint8_t*>(p);
  m.output_alloc = cap;
  return true;
}

// ============================================================================
// Block decoding
// ============================================================================

struct ParamCursor {
  const int16_t* params;
  uint32_t count;
  uint32_t pos;
  bool more() const { return pos < count; }
  uint16_t next() { return uint16_t(params[pos++]); }
  uint16_t peek() const { return uint16_t(params[pos]); }
};

inline int32_t coefficient(int32_t v, int32_t k, bool dc) {
  int32_t c;
  if (k == 0) {
    c = v * 32;
  } else {
    c = dc ? v * k * 16 : ((v * k) & ~7) * 2;
    if (v < 0) c += 8;
    else if (v > 0) c -= 8;
  }
  return clamp(c, -16384, 16383);
}

// One 8x8 block of coefficients (column-major); false when no input is left.
bool decode_block(ParamCursor& in, const uint8_t q[64], int32_t coef[64]) {
  std::memset(coef, 0, 64 * sizeof(int32_t));
  while (in.more() && in.peek() == 0xFE00) in.pos++;
  if (!in.more()) return false;
  uint16_t h0 = in.next();
  int32_t scale = h0 >> 10;
  coef[0] = coefficient(sext(h0 & 0x3FF, 10), q[0], true);
  uint32_t p = 0;
  while (in.more() && p < 63) {
    uint16_t h = in.next();
    if (h == 0xFE00) break;
    p += (h >> 10) + 1u;
    if (p > 63) break;
    coef[stored_index(kZigzag[p])] = coefficient(sext(h & 0x3FF, 10), q[p] * scale, false);
  }
  return true;
}

}  // namespace

// ============================================================================
// Inverse DCT
// ============================================================================

void psx_mdec_idct_reference(const int16_t m[64], const int32_t b[64], int32_t out[64]) {
  int32_t t[64];
  for (int i = 0; i < 8; i++)
    for (int k = 0; k < 8; k++) {
      int32_t sum = 0;
      for (int n = 0; n < 8; n++) sum += m[8 * k + n] * b[8 * i + n];
      t[8 * k + i] = int16_t((sum + 0x4000) >> 15);
    }
  for (int i = 0; i < 8; i++)
    for (int k = 0; k < 8; k++) {
      int32_t sum = 0;
      for (int n = 0; n < 8; n++) sum += t[8 * i + n] * m[8 * k + n];
      out[8 * i + k] = clamp(sext((sum + 0x4000) >> 15, 9), -128, 127);
    }
}

// Movie blocks are mostly zeros: skip all-zero columns and rows and treat a
// column holding only its DC term with one multiply per output.
void psx_mdec_idct_fast(const int16_t m[64], const int32_t b[64], int32_t out[64]) {
  int32_t t[64];
  for (int i = 0; i < 8; i++) {
    const int32_t* col = b + 8 * i;
    bool ac = (col[1] | col[2] | col[3] | col[4] | col[5] | col[6] | col[7]) != 0;
    if (!ac) {
      if (col[0] == 0) {
        for (int k = 0; k < 8; k++) t[8 * k + i] = 0;
      } else {
        for (int k = 0; k < 8; k++) t[8 * k + i] = int16_t((m[8 * k] * col[0] + 0x4000) >> 15);
      }
      continue;
    }
    for (int k = 0; k < 8; k++) {
      const int16_t* row = m + 8 * k;
      int32_t sum = row[0] * col[0] + row[1] * col[1] + row[2] * col[2] + row[3] * col[3] +
                    row[4] * col[4] + row[5] * col[5] + row[6] * col[6] + row[7] * col[7];
      t[8 * k + i] = int16_t((sum + 0x4000) >> 15);
    }
  }
  for (int i = 0; i < 8; i++) {
    const int32_t* row = t + 8 * i;
    if ((row[0] | row[1] | row[2] | row[3] | row[4] | row[5] | row[6] | row[7]) == 0) {
      for (int k = 0; k < 8; k++) out[8 * i + k] = 0;
      continue;
    }
    for (int k = 0; k < 8; k++) {
      const int16_t* mk = m + 8 * k;
      int32_t sum = row[0] * mk[0] + row[1] * mk[1] + row[2] * mk[2] + row[3] * mk[3] +
                    row[4] * mk[4] + row[5] * mk[5] + row[6] * mk[6] + row[7] * mk[7];
      out[8 * i + k] = clamp(sext((sum + 0x4000) >> 15, 9), -128, 127);
    }
  }
}

namespace {

// ============================================================================
// Colour conversion
// ============================================================================

inline int32_t component(int32_t v) { return clamp(sext(v, 9), -128, 127); }

void ycc_reference(int32_t y, int32_t cr, int32_t cb, int32_t rgb[3]) {
  rgb[0] = component(y + ((359 * cr + 128) >> 8));
  rgb[1] = component(y + ((((-88 * cb) & ~31) + (-183 * cr) + 128) >> 8));
  rgb[2] = component(y + ((454 * cb + 128) >> 8));
}

// Eight pixels of one row to 24-bit RGB in one pass (the compiler widens the
// loop); cr and cb are already expanded to one value per pixel.
void ycc_row8_24(const int32_t* y, const int32_t* cr, const int32_t* cb, uint8_t xor_mask, uint8_t* out) {
  int32_t r[8], g[8], b[8];
  for (int i = 0; i < 8; i++) {
    r[i] = component(y[i] + ((359 * cr[i] + 128) >> 8));
    g[i] = component(y[i] + ((((-88 * cb[i]) & ~31) + (-183 * cr[i]) + 128) >> 8));
    b[i] = component(y[i] + ((454 * cb[i] + 128) >> 8));
  }
  for (int i = 0; i < 8; i++) {
    out[3 * i + 0] = uint8_t((r[i] + 128) ^ xor_mask);
    out[3 * i + 1] = uint8_t((g[i] + 128) ^ xor_mask);
    out[3 * i + 2] = uint8_t((b[i] + 128) ^ xor_mask);
  }
}

inline uint32_t to5(int32_t c) {
  uint32_t u = uint32_t(c + 128);
  return std::min<uint32_t>(((u & 0xFC) + 4) >> 3, 31);
}

// blocks: Cr, Cb, Y1, Y2, Y3, Y4 (row-major samples).
void convert_macroblock(const int32_t blocks[6][64], uint8_t* out) {
  const MdecState& m = g_mdec;
  const int32_t* cr = blocks[0];
  const int32_t* cb = blocks[1];
  for (int y = 0; y < 16; y++) {
    for (int half = 0; half < 2; half++) {
      const int32_t* yb = blocks[2 + (y / 8) * 2 + half] + (y % 8) * 8;
      int32_t crx[8], cbx[8];
      for (int i = 0; i < 8; i++) {
        int x = half * 8 + i;
        crx[i] = cr[(y / 2) * 8 + x / 2];
        cbx[i] = cb[(y / 2) * 8 + x / 2];
      }
      if (m.out_depth == 2) {
        ycc_row8_24(yb, crx, cbx, m.out_signed ? 0x80 : 0, out + y * 48 + half * 24);
      } else {
        uint16_t xor_mask = uint16_t((m.out_bit15 ? 0x8000 : 0) ^ (m.out_signed ? 0x4210 : 0));
        for (int i = 0; i < 8; i++) {
          int32_t rgb[3];
          ycc_reference(yb[i], crx[i], cbx[i], rgb);
          uint16_t px = uint16_t((to5(rgb[0]) | to5(rgb[1]) << 5 | to5(rgb[2]) << 10) ^ xor_mask);
          uint8_t* o = out + y * 32 + (half * 8 + i) * 2;
          o[0] = uint8_t(px);
          o[1] = uint8_t(px >> 8);
        }
      }
    }
  }
}

// ============================================================================
// Commands
// ============================================================================

void decode_colour(ParamCursor& in) {
  MdecState& m = g_mdec;
  uint32_t mb_bytes = m.out_depth == 2 ? 768 : 512;
  while (in.more()) {
    int32_t coef[64], blocks[6][64];
    m.counters.blocks_attempted++;
    bool complete = true;
    for (int b = 0; b < 6; b++) {
      if (!decode_block(in, b < 2 ? m.chroma_quant : m.luma_quant, coef)) {
        m.counters.result = 2 + b;
        complete = false;
        break;
      }
      psx_mdec_idct_fast(m.idct_matrix, coef, blocks[b]);
    }
    if (!complete) break;
    if (grow_output(m.output_length + mb_bytes)) {
      convert_macroblock(blocks, m.output + m.output_length);
      m.output_length += mb_bytes;
    }
    m.counters.blocks_decoded++;
  }
  if (m.counters.result == 0) m.counters.result = 1;
  m.counters.halfwords_consumed = in.pos;
  m.last_decode_cycle = int64_t(psx_sched_now());
}

void decode_mono(ParamCursor& in) {
  MdecState& m = g_mdec;
  bool stopped = false;
  while (in.more()) {
    int32_t coef[64], samples[64];
    m.counters.blocks_attempted++;
    if (!decode_block(in, m.luma_quant, coef)) {
      stopped = true;
      break;
    }
    psx_mdec_idct_fast(m.idct_matrix, coef, samples);
    if (grow_output(m.output_length + 64)) {
      for (int i = 0; i < 64; i++) m.output[m.output_length + i] = uint8_t(samples[i] + (m.out_signed ? 0 : 128));
      m.output_length += 64;
    }
    m.counters.blocks_decoded++;
  }
  m.counters.result = stopped || in.more() ? 4 : 1;
  m.counters.halfwords_consumed = in.pos;
}

void run_command() {
  MdecState& m = g_mdec;
  switch (m.command >> 29) {
    case 2: {  // quantisation tables: bytes of the halfwords, low byte first
      const uint8_t* bytes = reinterpret_cast<const uint8_t*>(m.params);
      std::memcpy(m.luma_quant, bytes, 64);
      std::memcpy(m.chroma_quant, (m.command & 1) ? bytes + 64 : bytes, 64);
      break;
    }
    case 3:  // scale table, stored transposed and divided by 8
      for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++) m.idct_matrix[8 * c + r] = int16_t(m.params[8 * r + c] >> 3);
      break;
    case 1: {
      m.decode_count++;
      m.output_length = m.output_pos = 0;
      m.counters.blocks_decoded = m.counters.blocks_attempted = m.counters.result = 0;
      m.counters.halfwords_consumed = m.counters.output_reads = m.counters.output_reads_past_end = 0;
      m.counters.halfwords_given = m.param_count;
      ParamCursor in{m.params, m.param_count, 0};
      if (m.out_depth >= 2) decode_colour(in);
      else decode_mono(in);
      break;
    }
  }
  m.param_capacity = m.param_count = 0;
  m.busy = 0;
}

void start_command(uint32_t value) {
  MdecState& m = g_mdec;
  m.command = value;
  m.out_bit15 = (value >> 25) & 1;
  m.out_signed = (value >> 26) & 1;
  m.out_depth = (value >> 27) & 3;
  m.current_block = 4;
  m.param_count = 0;
  m.busy = 1;
  switch (value >> 29) {
    case 1: m.param_capacity = 2 * (value & 0xFFFF); break;
    case 2: m.param_capacity = (value & 1) ? 64 : 32; break;
    case 3: m.param_capacity = 64; break;
    default: m.busy = 0; m.param_capacity = 0; return;
  }
  if (m.param_capacity == 0 || !grow_params(m.param_capacity)) {
    m.busy = 0;
    m.param_capacity = 0;
  }
}

inline bool wants_params() { return g_mdec.busy && g_mdec.param_count < g_mdec.param_capacity; }

// Appends a parameter word (low halfword, then the high one if still needed).
void take_param_word(uint32_t value) {
  MdecState& m = g_mdec;
  m.params[m.param_count++] = int16_t(value);
  if (m.param_count < m.param_capacity) m.params[m.param_count++] = int16_t(value >> 16);
  if (m.param_count >= m.param_capacity) run_command();
}

void write_data(uint32_t value) {
  if (wants_params()) take_param_word(value);
  else start_command(value);
}

void write_control(uint32_t value) {
  MdecState& m = g_mdec;
  if (value & 0x80000000u) {
    // Everything but the buffers themselves and the three tables.  The last
    // decode stamp stays "none": a reset is not a decode.
    MdecState keep = m;
    m = MdecState{};
    m.params = keep.params;
    m.params_alloc = keep.params_alloc;
    m.output = keep.output;
    m.output_alloc = keep.output_alloc;
    std::memcpy(m.luma_quant, keep.luma_quant, 64);
    std::memcpy(m.chroma_quant, keep.chroma_quant, 64);
    std::memcpy(m.idct_matrix, keep.idct_matrix, sizeof m.idct_matrix);
    m.out_depth = 3;
    m.current_block = 4;
    m.last_decode_cycle = kMdecNoDecode;
  }
  m.dma_in_enable = (value >> 30) & 1;
  m.dma_out_enable = (value >> 29) & 1;
}

uint32_t status_word() {
  MdecState& m = g_mdec;
  bool output_waiting = m.output_pos < m.output_length;
  uint32_t s = wants_params() ? ((m.param_capacity - m.param_count + 1) / 2 - 1) & 0xFFFF : 0xFFFF;
  s |= uint32_t(m.current_block & 7) << 16;
  s |= uint32_t(m.out_bit15) << 23 | uint32_t(m.out_signed) << 24 | uint32_t(m.out_depth & 3) << 25;
  if (output_waiting && m.dma_out_enable) s |= 1u << 27;
  bool in_ready = psx_mdec_in_ready();
  if (in_ready && m.dma_in_enable) s |= 1u << 28;
  if (m.busy) s |= 1u << 29;
  if (!in_ready) s |= 1u << 30;
  if (!output_waiting) s |= 1u << 31;
  m.last_status = s;
  return s;
}

uint32_t read_data() {
  MdecState& m = g_mdec;
  m.counters.output_reads++;
  if (m.output_pos >= m.output_length) {
    m.counters.output_reads_past_end++;
    m.output_pos = m.output_length = 0;
    return 0;
  }
  uint32_t word = 0;
  for (uint32_t i = 0; i < 4 && m.output_pos + i < m.output_length; i++)
    word |= uint32_t(m.output[m.output_pos + i]) << (8 * i);
  m.output_pos += 4;
  if (m.output_pos >= m.output_length) m.output_pos = m.output_length = 0;
  return word;
}

// ============================================================================
// Self-test
// ============================================================================

void self_test() {
  int16_t matrix[64];
  uint32_t seed = 0x1234567u;
  auto rnd = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int i = 0; i < 64; i++) matrix[i] = int16_t(int32_t(rnd() % 8192) - 4096);
  bool ok = true;
  for (int n = 0; n < 512 && ok; n++) {
    int32_t block[64] = {};
    if (n < 8) {
      block[0] = n * 100;
    } else {
      int nonzero = 1 + int(rnd() % 64);
      for (int j = 0; j < nonzero; j++) block[rnd() % 64] = int32_t(rnd() % 32768) - 16384;
      if (n % 3 == 0) for (int c = 0; c < 8; c += 2) for (int r = 1; r < 8; r++) block[8 * c + r] = 0;
    }
    int32_t a[64], b[64];
    psx_mdec_idct_reference(matrix, block, a);
    psx_mdec_idct_fast(matrix, block, b);
    ok = std::memcmp(a, b, sizeof a) == 0;
  }
  for (int n = 0; n < 320 && ok; n++) {
    int32_t y[8], cr[8], cb[8];
    for (int i = 0; i < 8; i++) {
      y[i] = int32_t(rnd() % 256) - 128;
      cr[i] = int32_t(rnd() % 256) - 128;
      cb[i] = int32_t(rnd() % 256) - 128;
    }
    uint8_t xor_mask = n < 256 ? 0 : 0x80;
    uint8_t fast[24];
    ycc_row8_24(y, cr, cb, xor_mask, fast);
    for (int i = 0; i < 8 && ok; i++) {
      int32_t rgb[3];
      ycc_reference(y[i], cr[i], cb[i], rgb);
      for (int c = 0; c < 3; c++) ok = ok && fast[3 * i + c] == uint8_t((rgb[c] + 128) ^ xor_mask);
    }
  }
  if (!ok) {
    std::fprintf(stderr, "vantorine: MDEC self-test failed: fast decoding differs from the reference\n");
    std::abort();
  }
}

inline void put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline uint32_t get32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

// ============================================================================
// Ports and DMA
// ============================================================================

void psx_mdec_init() {
  std::free(g_mdec.params);
  std::free(g_mdec.output);
  g_mdec = MdecState{};
  g_mdec.last_decode_cycle = kMdecNoDecode;
  std::memset(g_mdec.luma_quant, 1, 64);
  std::memset(g_mdec.chroma_quant, 1, 64);
  g_mdec.out_depth = 3;
  g_mdec.current_block = 4;
  self_test();
}

void psx_mdec_write_register(uint32_t address, uint32_t value) {
  if (address & 4) write_control(value);
  else write_data(value);
}

uint32_t mdec_read_status(uint32_t address) { return (address & 4) ? status_word() : read_data(); }

void psx_mdec_dma_write_word(uint32_t word) { write_data(word); }
uint32_t psx_mdec_dma_read_word() { return read_data(); }

uint32_t psx_mdec_dma_write_block(const uint32_t* words, uint32_t count) {
  MdecState& m = g_mdec;
  uint32_t taken = 0;
  while (taken < count) {
    if (m.output_pos < m.output_length) break;  // input waits until the output is drained
    if (!wants_params()) {
      start_command(words[taken++]);
      continue;
    }
    uint32_t need_words = (m.param_capacity - m.param_count + 1) / 2;
    uint32_t n = std::min(need_words, count - taken);
    for (uint32_t i = 0; i < n; i++) take_param_word(words[taken + i]);
    taken += n;
  }
  return taken;
}

uint32_t psx_mdec_read_block(uint32_t* words, uint32_t count) {
  uint32_t n = 0;
  while (n < count && psx_mdec_out_ready()) words[n++] = read_data();
  return n;
}

int psx_mdec_in_ready() {
  const MdecState& m = g_mdec;
  return m.output_pos >= m.output_length && (!m.busy || m.param_count < m.param_capacity);
}

int psx_mdec_out_ready() { return g_mdec.output_pos < g_mdec.output_length; }

void psx_mdec_dma_in_done(uint32_t words) { g_mdec.counters.dma_in_words += words; }

// ============================================================================
// Queries
// ============================================================================

uint64_t psx_mdec_decode_count() { return g_mdec.decode_count; }

int64_t psx_mdec_cycles_since_decode() {
  int64_t last = g_mdec.last_decode_cycle;
  int64_t now = int64_t(psx_sched_now());
  if (last == kMdecNoDecode || last > now) return -1;
  return now - last;
}

int psx_mdec_recently_active(uint32_t hundredths) {
  int64_t since = psx_mdec_cycles_since_decode();
  return since >= 0 && uint64_t(since) <= uint64_t(hundredths) * kCyclesPerHundredth + kActiveSlackCycles;
}

void psx_mdec_snapshot(MdecSnapshot* out) {
  const MdecState& m = g_mdec;
  std::memset(out, 0, sizeof *out);  // padding too: snapshots are compared bytewise
  out->command = m.command;
  out->param_capacity = m.param_capacity;
  out->param_count = m.param_count;
  out->output_length = m.output_length;
  out->output_pos = m.output_pos;
  out->out_depth = m.out_depth;
  out->out_bit15 = m.out_bit15;
  out->out_signed = m.out_signed;
  out->busy = m.busy;
  out->dma_in_enable = m.dma_in_enable;
  out->dma_out_enable = m.dma_out_enable;
  out->last_status = m.last_status;
  out->counters = m.counters;
}

// ============================================================================
// Save state
// ============================================================================

uint32_t psx_mdec_state_size() {
  uint64_t size = 340ull + 2ull * g_mdec.param_count + g_mdec.output_length;
  return size > 0xFFFFFFFFull ? 0 : uint32_t(size);
}

void psx_mdec_save_state(uint8_t* out) {
  const MdecState& m = g_mdec;
  std::memset(out, 0, 340);
  put32(out + 0, 2);
  put32(out + 4, m.command);
  put32(out + 8, m.param_capacity);
  put32(out + 12, m.last_status);
  std::memcpy(out + 16, &m.counters, 32);
  put32(out + 48, m.output_pos);
  const uint8_t flags[8] = {m.out_bit15, m.out_signed, m.out_depth, m.current_block,
                            m.busy,      m.reserved,   m.dma_in_enable, m.dma_out_enable};
  std::memcpy(out + 60, flags, 8);
  std::memcpy(out + 68, m.luma_quant, 64);
  std::memcpy(out + 132, m.chroma_quant, 64);
  std::memcpy(out + 196, m.idct_matrix, 128);
  put32(out + 324, m.param_count);
  put32(out + 328, m.output_length);
  int64_t since = psx_mdec_cycles_since_decode();
  std::memcpy(out + 332, &since, 8);
  if (m.param_count != 0) std::memcpy(out + 340, m.params, 2 * size_t(m.param_count));
  if (m.output_length != 0) std::memcpy(out + 340 + 2 * size_t(m.param_count), m.output, m.output_length);
}

int psx_mdec_check_state(const uint8_t* chunk, uint32_t size) {
  if (chunk == nullptr || size < 340) return 0;
  uint32_t version = get32(chunk), n = get32(chunk + 324), l = get32(chunk + 328);
  if (version != 1 && version != 2) return 0;
  if (n > 0x400000u || l > 0x800000u || l < get32(chunk + 48)) return 0;
  return uint64_t(size) >= 340ull + 2ull * n + l;
}

int psx_mdec_load_state(const uint8_t* chunk, uint32_t size) {
  if (!psx_mdec_check_state(chunk, size)) return 0;
  MdecState& m = g_mdec;
  uint32_t version = get32(chunk), n = get32(chunk + 324), l = get32(chunk + 328);
  // A busy command keeps appending up to its capacity: room for that too.
  uint32_t capacity = get32(chunk + 8);
  if (capacity > 2u * 0xFFFFu) return 0;  // no command asks for more
  if (!grow_params(std::max({n, capacity, 1u})) || !grow_output(std::max(l, 1u))) return 0;
  m.command = get32(chunk + 4);
  m.param_capacity = capacity;
  m.last_status = get32(chunk + 12);
  std::memcpy(&m.counters, chunk + 16, 32);
  m.output_pos = get32(chunk + 48);
  m.out_bit15 = chunk[60];
  m.out_signed = chunk[61];
  m.out_depth = chunk[62] & 3;
  m.current_block = chunk[63];
  m.busy = chunk[64];
  m.reserved = chunk[65];
  m.dma_in_enable = chunk[66];
  m.dma_out_enable = chunk[67];
  std::memcpy(m.luma_quant, chunk + 68, 64);
  std::memcpy(m.chroma_quant, chunk + 132, 64);
  std::memcpy(m.idct_matrix, chunk + 196, 128);
  m.param_count = n;
  m.output_length = l;
  if (n != 0) std::memcpy(m.params, chunk + 340, 2 * size_t(n));
  if (l != 0) std::memcpy(m.output, chunk + 340 + 2 * size_t(n), l);
  int64_t since;
  std::memcpy(&since, chunk + 332, 8);
  int64_t now = int64_t(psx_sched_now());
  if (since < 0 || (version == 1 && since == 1000)) m.last_decode_cycle = kMdecNoDecode;
  else m.last_decode_cycle = now - since;
  return 1;
}
