// Test helpers over the runtime's global state.
#include "tests/support/machine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/code_text_guard.h"
#include "core/memory_map.h"
#include "devices/irq.h"
#include "gpu/soft_raster.h"
#include "gpu/vram.h"
#include "gpu/vram_dirty.h"
#include "gpu/ws_classify.h"
#include "overlay/bios_backend.h"
#include "platform/host_env.h"
#include "platform/host_fs.h"

void test_reset_machine() {
  host_fs_clear_faults();
  host_env_forget_all();
  psx_mem_reset_for_tests();
  psx_codetext_reset_for_tests();
  g_irq = IrqState{};
  g_bios_backend_active = BiosBackendActive{};
  psx_sw_reset();
  psx_sw_dirty_reset_state();
  std::memset(g_vram, 0, sizeof g_vram);
  g_ws_debug_stretch = DebugStretchSelection{};
}

std::string test_temp_dir() {
  const char* base = std::getenv("VT_TEST_TMP");
  std::filesystem::path root = base != nullptr ? base : std::filesystem::temp_directory_path();
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "test";
  std::filesystem::path dir = root / (name + "." + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

void test_write_file(const std::string& path, const void* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  ASSERT_EQ(std::fwrite(data, 1, size, f), size);
  std::fclose(f);
}
