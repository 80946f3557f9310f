// GPU register ports as the memory bus reaches them: GP0/GPUREAD at
// 0x1F801810, GP1/GPUSTAT at 0x1F801814.  The GPU issue fills in the rest.
#pragma once
#include <cstdint>

void gp0_write(uint32_t word);
void gp1_write(uint32_t word);
uint32_t gpuread_read();
uint32_t gpustat_read();
// Guest address the next GP0 word comes from (0x1F801810 for a port write).
void psx_gpu_set_gp0_source_addr(uint32_t address);
// The GPU's VBlank entry (field flip, frame bookkeeping, line 0, frame hook).
void gpu_vblank();

// ---- Start-up ----
// The configured video standard (pal != 0) and the GPU's power-on (once).
void psx_gpu_set_video_standard(int pal);
void psx_gpu_power_on();
// Screen profile 0..3 (raw, crt, composite, trinitron).
void psx_gpu_set_screen_mode(int mode);
// 1 when the selected renderer is OpenGL and ready.
int psx_gpu_gl_ready();
// The frame service's hook, run at every VBlank (null clears it).
using FrameHook = void (*)();
void frame_callback_set(FrameHook hook);
