// Shared fixture of the software rasterizer tests: a reset machine with the
// rasterizer bound to VRAM, and small helpers to read pixels and pixel sets.
#pragma once
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "gpu/soft_raster.h"
#include "gpu/vram.h"
#include "tests/support/machine.h"

class RasterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_reset_machine();
    psx_sw_init(g_vram);
  }
  void TearDown() override { psx_sw_reset(); }

  static uint16_t px(int x, int y) { return g_vram[(y & 511) * 1024 + (x & 1023)]; }
  static void put(int x, int y, uint16_t v) { g_vram[(y & 511) * 1024 + (x & 1023)] = v; }
  static uint16_t scaled_px(int x, int y) { return g_sw.scaled[static_cast<size_t>(y) * g_sw.scaled_width + x]; }

  using PixelSet = std::set<std::pair<int, int>>;  // (x, y)
  // Non-zero VRAM pixels inside [x0, x1) x [y0, y1).
  static PixelSet drawn(int x0, int y0, int x1, int y1) {
    PixelSet s;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (px(x, y) != 0) s.insert({x, y});
    return s;
  }
};
