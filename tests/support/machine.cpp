// Test helpers over the runtime's global state.
#include "tests/support/machine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/config_layers.h"
#include "app/file_locations.h"
#include "app/game_options.h"
#include "app/phase_timer.h"
#include "app/port_ini.h"
#include "core/code_text_guard.h"
#include "core/icache.h"
#include "core/irq_delivery.h"
#include "core/load_timing.h"
#include "core/mem_trace.h"
#include "core/memory_bus.h"
#include "core/scheduler.h"
#include "debug/debug_hooks.h"
#include "devices/dma.h"
#include "overlay/datashard.h"
#include "present/render_pass.h"
#include "stubs/device_script.h"
#include "core/memory_map.h"
#include "devices/gte.h"
#include "devices/gte_caches.h"
#include "devices/gte_nclip.h"
#include "devices/gte_view.h"
#include "devices/irq_controller.h"
#include "devices/mdec.h"
#include "overlay/bios_backend.h"
#include "platform/host_env.h"
#include "platform/host_fs.h"

void test_reset_machine() {
  host_fs_clear_faults();
  host_env_forget_all();
  psx_mem_reset_for_tests();
  psx_codetext_reset_for_tests();
  psx_irq_controller_reset();
  psx_irq_delivery_reset_for_tests();
  psx_sched_reset_for_tests();
  psx_icache_reset_for_tests();
  psx_load_timing_reset_for_tests();
  psx_mem_bus_reset_for_tests();
  // Stand-ins of devices and services not built yet, with their scripts.
  g_memtrace = MemTrace{};
  g_dma = DmaState{0, {-1, 0, 0, 0}};
  psx_datashard_capture_armed = 0;
  psx_framerec_armed = 0;
  psx_debug_port_context = nullptr;
  psx_store_observer = nullptr;
  extern int g_stub_game_started;
  g_stub_game_started = 0;
  extern int32_t (*g_stub_pass_write)(const PassMemory*, uint32_t, uint32_t, uint32_t);
  g_stub_pass_write = nullptr;
  for (DeviceScript* s : {&g_script_sio, &g_script_cdrom, &g_script_dma, &g_script_timers, &g_script_spu,
                          &g_script_gpu})
    *s = DeviceScript{};
  g_script_vblank_tick = nullptr;
  g_bios_backend_active = BiosBackendActive{};
  psx_mdec_init();
  g_gte_command_hook = nullptr;
  psx_gte_view_reset();
  psx_gte_nclip_reset();
  psx_gte_caches_reset();
  app_paths_reset_for_tests();
  port_ini_reset_for_tests();
  config_layers_reset_for_tests();
  game_options_reset_for_tests();
  phase_ring_reset_for_tests();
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
  if (size != 0) {
    ASSERT_EQ(std::fwrite(data, 1, size, f), size);
  }
  std::fclose(f);
}
