// What the GPU keeps for the debug port beyond its counters: the first 128
// CPU-to-VRAM uploads, a ring of the last 256 VRAM-to-CPU readbacks, the
// primitive census (a 48 MiB ring written as CSV on request) and the two
// precision switches that ask the GTE side for precise geometry.
#pragma once
#include <cstdint>

#include "gpu/gpu_pgxp.h"

constexpr int kUploadHistoryEntries = 128;
constexpr int kReadHistoryEntries = 256;
constexpr uint32_t kCensusRecords = 0x200000;

// One upload (100 bytes; the port fills the word fields as pixels arrive).
struct UploadHistoryEntry {
  uint16_t x, y, w, h;
  uint32_t first_words[4];
  int32_t words;            // data words received
  uint32_t function;        // guest function current at GP0 A0
  uint32_t sp, ra;
  uint32_t s1, s2, a0, a1;
  uint32_t frame;
  uint32_t stack[10];       // guest words from sp upward
};
static_assert(sizeof(UploadHistoryEntry) == 100, "100-byte entries");

// One readback (44 bytes; GPUREAD fills the word fields).
struct ReadHistoryEntry {
  uint16_t x, y, w, h;
  uint32_t function;
  uint32_t sp, s1;
  uint32_t first_words[4];
  int32_t reads;
  uint32_t frame;
};
static_assert(sizeof(ReadHistoryEntry) == 44, "44-byte entries");

// One drawing command of the census (24 bytes).
struct CensusRecord {
  uint32_t frame;
  uint32_t src_addr;
  int16_t cam_x, cam_y;
  int16_t x, y;
  int16_t xmin, xmax;
  int16_t base_x;
  uint8_t opcode;
  uint8_t tagged;
};
static_assert(sizeof(CensusRecord) == 24, "24-byte records");

// ---- Filled by the GP0 path ----
// GP0 A0 / C0: append an entry (the upload only while fewer than 128).
void psx_gpu_upload_history_open();
void psx_gpu_read_history_open();
// A data word of the open upload / a word GPUREAD returned.
void psx_gpu_upload_history_word(uint32_t word);
void psx_gpu_read_history_word(uint32_t word, bool transfer_ended);
// The census record of the drawing command in gp0_cmd_buf (first vertex x, y).
void psx_gpu_census_note(uint32_t opcode, int x, int y);
// Smallest and largest x of the polygon or rectangle in gp0_cmd_buf.
void psx_gp0_prim_x_extent(uint32_t opcode, int* xmin, int* xmax);

// ---- Queries (debug port) ----
[[nodiscard]] int32_t psx_gpu_upload_history_count();
int psx_gpu_upload_history_get(int32_t i, uint16_t* x, uint16_t* y, uint16_t* w, uint16_t* h, uint32_t* fw0,
                               uint32_t* fw1, int32_t* words);
int psx_gpu_upload_history_regs(int32_t i, uint32_t* func, uint32_t* sp, uint32_t* ra, uint32_t* s1,
                                uint32_t stack[10]);
int psx_gpu_upload_history_regs2(int32_t i, uint32_t* s2, uint32_t* a0, uint32_t* a1, uint32_t* frame);
[[nodiscard]] uint64_t psx_gpu_read_history_total();
[[nodiscard]] int32_t psx_gpu_read_history_count();
int psx_gpu_read_history_get(int32_t i, uint16_t* x, uint16_t* y, uint16_t* w, uint16_t* h, uint32_t* func,
                             uint32_t* sp, uint32_t* s1, uint32_t* fw0, uint32_t* fw1, int32_t* reads);
uint32_t psx_gpu_read_history_frame(int32_t i);
// The debug port clears the upload count.
void psx_gpu_upload_history_clear();

int psx_gpu_census_enable(int on);
[[nodiscard]] uint64_t psx_gpu_census_count();
// Writes the records of frames frame_lo..frame_hi as CSV: the number
// written, 0 when the ring was never allocated, -1 when path cannot be opened.
int ws_census_write(uint32_t frame_lo, uint32_t frame_hi, const char* path);

// ---- Precision switches (setters in gpu/gpu_pgxp.h) ----
// Returns projection_correction and stores projection_vertices.
int psx_gpu_projection_state(uint64_t* vertices);
void psx_gpu_count_projection_vertex();
// The software rasterizer's count of vertex-w settings with valid weights.
[[nodiscard]] uint64_t psx_gpu_perspective_triangles();

// Histories, census and switches back to their start (tests).
void psx_gpu_history_reset_for_tests();
// 1 when the selected renderer is OpenGL and the OpenGL renderer is ready
// (start-up asks it when deciding on the frame hook).
[[nodiscard]] int psx_gpu_gl_ready();
