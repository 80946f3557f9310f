// The emulated video memory: 1024 x 512 16-bit pixels, row-major (pixel
// (x, y) is element y * 1024 + x).  A pixel holds red in bits 0-4, green
// 5-9, blue 10-14 and the mask bit 15.  The GPU front end owns the register
// state around it; this file only gives the storage and its geometry.
#pragma once
#include <cstdint>

constexpr int kVramWidth = 1024;
constexpr int kVramHeight = 512;
constexpr uint32_t kVramPixels = kVramWidth * kVramHeight;  // 524,288
constexpr uint32_t kVramBytes = kVramPixels * 2;            // 0x100000
constexpr int kVramRowBytes = kVramWidth * 2;               // 2048

// `Vram`: zero-filled at start (BSS); the software rasterizer draws into it
// and reads textures from it, and the GP0 port stores CPU-to-VRAM words in
// it whatever renderer is active.
extern uint16_t g_vram[kVramPixels];
