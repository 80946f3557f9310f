// HD-texture replacement as the GPU's dispatch layer reaches it: the state
// queries and the VRAM hooks (written rectangles, uploads, copies, texture
// pages) that keep replacement and dumping in step with guest VRAM.
#pragma once
#include <cstdint>

// Non-zero while a session exists and replacement or dumping is on.
[[nodiscard]] int psx_hdtex_replacing_or_dumping();
// Non-zero while a session exists and dumping is on.
[[nodiscard]] int psx_hdtex_dump_enabled();
void psx_hdtex_hook_gpu_init(uint16_t* vram);
void psx_hdtex_hook_vram_write(int x, int y, int w, int h);
void psx_hdtex_hook_transfer(int x, int y, int w, int h);
void psx_hdtex_hook_copy(int src_x, int src_y, int dst_x, int dst_y, int w, int h);
void psx_hdtex_hook_flush();
// box: u min, v min, u max, v max.
void psx_hdtex_hook_texpage(int tpage, int clut_x, int clut_y, const int box[4], uint32_t texture_window,
                            int semi_enable);
