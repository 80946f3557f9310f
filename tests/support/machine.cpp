// Test helpers over the runtime's global state.
#include "tests/support/machine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "core/code_text_guard.h"
#include "core/memory_map.h"
#include "devices/irq.h"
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
  // An empty file may come with a null pointer, which fwrite must not get.
  if (size != 0) {
    ASSERT_EQ(std::fwrite(data, 1, size, f), size);
  }
  std::fclose(f);
}
