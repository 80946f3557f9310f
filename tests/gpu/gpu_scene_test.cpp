// A guest program (tests/guest/gpu_scene.c) run in the interpreter draws a
// scene through the GPU ports and DMA channel 2 (texture upload in block
// mode, an ordering table in linked-list mode).  VRAM is frozen as an XXH64
// hash; tests/gpu/golden/gpu_scene.png shows the display it stands for
// (VT_GOLDEN_WRITE=<folder> writes it and prints the hash).  The program's
// GPUREAD readback must give the same pixels as VRAM.
#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <xxhash.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "core/guest_context.h"
#include "core/memory_bus.h"
#include "core/memory_map.h"
#include "gpu/gpu_display.h"
#include "gpu/gpu_state.h"
#include "gpu/renderer_dispatch.h"
#include "gpu/vram.h"
#include "platform/host_env.h"
#include "tests/support/guest_program.h"
#include "tests/support/machine.h"

namespace {

constexpr uint64_t kSceneHash = 0x709a100c2c98451c;

void append_png(void* ctx, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(ctx);
  out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

TEST(GpuScene, GuestProgramDrawsItsOrderingTable) {
  test_reset_machine();
  GuestProgram p = load_guest_program("gpu_scene");
  install_guest_program(p);
  GuestCpuContext ctx{};
  psx_cpu_context_boot_fill(&ctx, kPsxMemCallbacks);
  ctx.cop0[kCop0Sr] = 0;
  ASSERT_GT(run_interpreted_until_break(&ctx, p.symbol("_start"), 5000000), 0);
  EXPECT_EQ(g_gpu.gp0_state, 0u);
  EXPECT_EQ(g_gpu.vram_read_active, 0u);
  EXPECT_EQ(psx_gpu_opcode_count(0x48), 1u) << "the poly-line start";

  uint32_t readback = p.symbol("readback");
  for (uint32_t i = 0; i < 64; i++) {
    uint32_t x = 40 + (2 * i) % 16, y = 20 + (2 * i) / 16;
    uint32_t expected = g_vram[y * kVramWidth + x] | uint32_t(g_vram[y * kVramWidth + x + 1]) << 16;
    ASSERT_EQ(psx_mem_read32(readback + 4 * i), expected) << i;
  }

  uint64_t vh = XXH64(g_vram, kVramBytes, 0);
  const char* dir = host_env_get("VT_GOLDEN_WRITE");
  if (dir != nullptr && dir[0] != '\0') {
    std::printf("golden gpu_scene: vram 0x%016" PRIx64 "\n", vh);
    DisplayInfo info{};
    psx_gpu_get_display_info(&info);
    std::vector<uint8_t> rgb(size_t(info.width) * 512 * 3);
    for (uint32_t y = 0; y < 512; y++)
      for (uint32_t x = 0; x < info.width; x++) {
        uint32_t argb = psx_gpu_display_pixel_argb(&info, int(x), int(y));
        uint8_t* o = &rgb[(size_t(y) * info.width + x) * 3];
        o[0] = uint8_t(argb >> 16), o[1] = uint8_t(argb >> 8), o[2] = uint8_t(argb);
      }
    std::vector<uint8_t> png;
    ASSERT_NE(stbi_write_png_to_func(append_png, &png, int(info.width), 512, 3, rgb.data(), int(info.width) * 3),
              0);
    test_write_file(std::string(dir) + "/gpu_scene.png", png.data(), png.size());
    return;
  }
  EXPECT_EQ(vh, kSceneHash);
}

}  // namespace
