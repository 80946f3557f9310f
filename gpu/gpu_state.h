// The GPU front end's register state (`GpuState`) beside the emulated VRAM
// (gpu/vram.h): the reset, the two register reads the guest makes (GPUSTAT
// at 0x1F801814, GPUREAD at 0x1F801810), the start-up entries and the small
// accessors other subsystems use.  The ports that change the state are in
// gpu/gpu_ports.h; the save-state chunk is gpu/gpu_savestate.h.
#pragma once
#include <cstdint>

// `GpuState`: one global block, main thread only.  The fields from
// `texpage_x` to `vram_read_row` are the text dump's keys, in that order;
// the chunk (gpu/gpu_savestate.h) holds them plus the three marked "saved".
struct GpuState {
  // ---- Draw mode (GP0 E1 and the texture-page word of textured polygons) ----
  uint32_t texpage_x;            // texture page x base, 64-pixel units (0-15)
  uint32_t texpage_y;            // texture page y base (0 or 1, 256-line units)
  uint32_t semi_transparency;    // semi-transparency mode 0-3
  uint32_t texpage_colors;       // texel depth 0-2 (4, 8, 15 bit)
  uint32_t dither_enabled;       // dither 24-bit to 15-bit
  uint32_t draw_to_display;      // drawing to the displayed area allowed
  uint32_t texture_disable;      // texture disable
  uint32_t texture_window_value; // last texture window word (20 bits); GP0 E2
  uint32_t set_mask_bit;         // force bit 15 on written pixels; GP0 E6
  uint32_t check_mask_bit;       // keep pixels whose bit 15 is set; GP0 E6
  uint32_t interlace_field;      // GPUSTAT bit 13; VBlank, GP1(08)
  uint32_t reverse_flag;         // GP1(08) bit 7
  int32_t draw_area_left, draw_area_top;      // drawing area in VRAM pixels; GP0 E3
  int32_t draw_area_right, draw_area_bottom;  // GP0 E4
  int32_t draw_offset_x, draw_offset_y;       // signed 11-bit drawing offset; GP0 E5
  // ---- Display (GP1) ----
  uint32_t hres1;                // horizontal resolution code 0-3 (256, 320, 512, 640)
  uint32_t hres2;                // 368-pixel mode
  uint32_t vres;                 // 480-line (interlaced) mode
  uint32_t video_mode;           // 0 NTSC, 1 PAL; GP1(08), start-up
  uint32_t display_depth;        // 1 = 24-bit display
  uint32_t vertical_interlace;   // vertical interlace on
  uint32_t display_disabled;     // 1 = display off; GP1(03)
  uint32_t irq1_flag;            // GPUSTAT bit 24; no command sets it; cleared by GP1(02) and reset
  uint32_t dma_direction;        // 0 off, 1 FIFO, 2 CPU to GP0, 3 GPUREAD to CPU; GP1(04)
  uint32_t lcf;                  // field bit shown in GPUSTAT bit 31; VBlank, poll fallback
  uint32_t display_area_x;       // display start x in VRAM (10 bits); GP1(05)
  uint32_t display_area_y;       // display start y in VRAM (9 bits); GP1(05)
  uint32_t h_display_x1, h_display_x2;  // horizontal range, dot-clock units (12 bits each); GP1(06)
  uint32_t v_display_y1, v_display_y2;  // vertical range, scan lines (10 bits each); GP1(07)
  uint32_t gpuread_latch;        // what GPUREAD gives with no VRAM read running; GPUREAD, GP1(10-1F)
  // ---- GP0 port ----
  uint32_t gp0_state;            // 0 command, 1 collect, 2 CPU-to-VRAM, 3 flat poly-line, 4 shaded poly-line
  uint32_t gp0_cmd_buf[16];      // words of the command being collected
  int32_t gp0_words_collected;   // words stored in gp0_cmd_buf
  int32_t gp0_words_needed;      // length of the command being collected
  uint32_t gp0_next_source_addr; // guest address of the next GP0 word; psx_gpu_set_gp0_source_addr
  uint32_t gp0_cmd_source_addr;  // guest address of the current command's first word
  uint16_t polyline_color;       // 15-bit colour of the current poly-line vertex
  int32_t polyline_prev_x;       // previous vertex, draw offset applied
  int32_t polyline_prev_y;
  uint16_t polyline_prev_c;      // 15-bit colour of the previous vertex
  uint32_t polyline_semi_trans;  // poly-line semi-transparency flag
  int32_t polyline_has_prev;     // poly-line progress 0-3
  uint16_t vram_write_x, vram_write_y, vram_write_w, vram_write_h;  // CPU-to-VRAM rectangle; GP0 A0
  uint16_t vram_write_col, vram_write_row;                          // its cursor
  int32_t vram_write_remaining;  // data words still expected
  uint32_t vram_read_active;     // a VRAM-to-CPU transfer is running (GPUSTAT bit 27); GP0 C0
  uint16_t vram_read_x, vram_read_y, vram_read_w, vram_read_h;  // VRAM-to-CPU rectangle
  uint16_t vram_read_col, vram_read_row;                        // its cursor
  // ---- Saved, not dumped ----
  uint32_t fmv_right_edge;           // right edge of the uploaded 24-bit picture (gpu/gpu_display.h)
  int32_t display_change_countdown;  // frames not presented after a 24-bit height change
  uint32_t v_display_height;         // last non-zero vertical display range length; GP1(07)
  // ---- Neither saved nor dumped ----
  uint32_t status_poll_count;        // GPUSTAT reads since the last VBlank
  uint64_t pollhack_raise;           // VBlanks synthesised by the poll fallback
  int32_t doff_min = 0x7FFFFFFF;     // smallest draw_offset_y of GP0 E5 this frame
  int32_t doff_max = -0x7FFFFFFF;    // largest (0x80000001 when none)
  uint32_t doff_cnt;                 // GP0 E5 commands this frame
  int32_t last_doff_min, last_doff_max;  // copy of the three for the last frame that had an E5
  uint32_t last_doff_cnt;
  uint32_t configured_pal;           // video standard chosen at start-up
  uint32_t display_start_history[4]; // last distinct display-start x values, oldest first; GP1(05)
  int32_t display_start_count;       // entries in display_start_history (0-4)
};
extern GpuState g_gpu;

// The counters of the GP0 path (not saved; the debug port reports them).
struct GpuCounters {
  uint64_t gp0_writes;         // every gp0_write call
  uint64_t gp0_nop;            // completed opcodes 00-01
  uint64_t gp0_fill;           // 02
  uint64_t gp0_draw;           // drawing primitives 20-7F and poly-line starts
  uint64_t gp0_env;            // E1-E6
  uint64_t gp0_copy;           // 03-1F and 80-DF
  uint32_t opcode_counts[256]; // completed commands and poly-line starts per opcode byte
};
extern GpuCounters g_gpu_counters;

// The split-screen evidence: the executor's detector sets the flags and
// the size pair at GP0 E3/E4; each VBlank ages the two counters that the
// widescreen engine reads.
struct GpuSplitEvidence {
  uint8_t left_half_seen;        // a draw area covered the left half this frame
  uint8_t right_half_seen;       // ... the right half
  uint32_t frame_w, frame_h;     // display size pair seen this frame (0, 0 = none)
  uint32_t last_w, last_h;       // the last non-zero pair
  uint8_t left_half_age = 255;   // frames since the left half was covered, saturating at 255
  uint8_t right_half_age = 255;
};
extern GpuSplitEvidence g_gpu_split;

constexpr uint32_t kGpustatAfterReset = 0x14800000u;  // display off, ready for a command and a DMA block

// Resets GpuState (VRAM too when clear_vram is non-zero, marking every row
// dirty); returns what the switch to NTSC returned.
int gpu_reset(int clear_vram);
// Start-up: gpu_reset(1), then the configured video standard.
void psx_gpu_power_on();
// Start-up: stores the standard (PAL when pal != 0) as configured and current.
void psx_gpu_set_video_standard(int pal);

[[nodiscard]] uint32_t gpustat_read();
[[nodiscard]] uint32_t gpuread_read();

uint16_t* psx_gpu_vram_base();
uint16_t* psx_gpu_vram_ptr();          // the same address (a second accessor)
uint32_t psx_gpu_vram_size();          // 0x100000
// The active renderer's pixel at (x, y); 0 outside 1024 x 512.
[[nodiscard]] uint16_t psx_gpu_vram_peek(uint32_t x, uint32_t y);
[[nodiscard]] int psx_gpu_display_is_24bit();
// Each out-parameter is optional.
void psx_gpu_display_ranges(uint32_t* x1, uint32_t* x2, uint32_t* y1, uint32_t* y2, uint32_t* hres1,
                            uint32_t* hres2);
// Draw area left, top, right, bottom, then draw offset x, y.
void psx_gpu_draw_area_get(int32_t record[6]);

// VBlanks synthesised by the GPUSTAT poll fallback.
uint64_t psx_gpu_pollhack_raise_count();

// Counters (debug port).
uint64_t psx_gpu_gp0_write_count();
void psx_gpu_class_counts(uint64_t* nop, uint64_t* fill, uint64_t* draw, uint64_t* env, uint64_t* copy);
uint32_t psx_gpu_opcode_count(uint32_t op);

// Every GPU block back to its start, VRAM cleared, the software renderer
// selected and no frame hook (tests).
void psx_gpu_reset_for_tests();
