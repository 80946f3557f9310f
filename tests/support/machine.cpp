// Test helpers over the runtime's global state.
#include "tests/support/machine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/config_layers.h"
#include "app/file_locations.h"
#include "app/game_options.h"
#include "app/phase_timer.h"
#include "audio/audio_events.h"
#include "audio/host_audio.h"
#include "audio/spu.h"
#include "app/port_ini.h"
#include "cdrom/cdrom_controller.h"
#include "cdrom/sha256.h"
#include "codegen_abi/game_tables.h"
#include "core/code_text_guard.h"
#include "core/dispatch.h"
#include "core/dispatch_bitmaps.h"
#include "core/function_trace.h"
#include "core/icache.h"
#include "core/interp_widescreen.h"
#include "core/irq_delivery.h"
#include "core/load_timing.h"
#include "core/mem_trace.h"
#include "core/memory_bus.h"
#include "core/memory_map.h"
#include "core/run_from_address.h"
#include "core/scheduler.h"
#include "core/vsync_skip.h"
#include "core/xprobe.h"
#include "debug/debug_hooks.h"
#include "devices/dma.h"
#include "devices/gte.h"
#include "devices/gte_caches.h"
#include "devices/gte_nclip.h"
#include "devices/gte_view.h"
#include "devices/irq_controller.h"
#include "devices/mdec.h"
#include "devices/pgxp.h"
#include "devices/root_counters.h"
#include "devices/sio.h"
#include "gpu/gpu_state.h"
#include "gpu/soft_raster.h"
#include "gpu/vram.h"
#include "gpu/vram_dirty.h"
#include "gpu/ws_classify.h"
#include "gpu/ws_sites.h"
#include "overlay/bios_backend.h"
#include "overlay/datashard.h"
#include "platform/host_env.h"
#include "platform/host_fs.h"
#include "present/render_pass.h"
#include "stubs/device_script.h"
#include "stubs/gpu_stand_ins.h"
#include "stubs/mods_disc_plan.h"

void test_reset_machine() {
  host_fs_clear_faults();
  host_env_forget_all();
  psx_sha256_set_platform_fault(Sha256PlatformFault::kNone);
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
  g_lockstep_func = LockstepFuncState{};
  g_lockstep_block = LockstepBlockState{};
  g_xprobe = XprobeState{};
  psx_vsync_skip_reset_for_tests();
  psx_dma_reset_for_tests();
  psx_datashard_capture_armed = 0;
  psx_framerec_armed = 0;
  psx_debug_port_context = nullptr;
  psx_store_observer = nullptr;
  psx_dispatch_reset_for_tests();
  psx_dispatch_bitmaps_reset();
  psx_function_trace_reset_for_tests();
  psx_game_tables_install(nullptr);
  psx_run_depth = 0;
  psx_run_unwinds_raised = 0;
  psx_run_static_hits = 0;
  extern int32_t (*g_stub_pass_write)(const PassMemory*, uint32_t, uint32_t, uint32_t);
  g_stub_pass_write = nullptr;
  g_stub_disc_plan = StubDiscPlan{};
  psx_cdrom_reset_for_tests();
  psx_host_audio_reset_for_tests();
  extern int g_stub_master_volume_percent;
  g_stub_master_volume_percent = 100;
  psx_spu_shadow_configure(0);
  psx_spu_init();
  psx_audio_taps_reset();
  g_stub_overlay_preserves = g_stub_overlay_records = 0;
  g_bios_backend_active = BiosBackendActive{};
  psx_mdec_init();
  psx_root_counters_reset_for_tests();
  psx_sio_reset_for_tests();
  g_gte_command_hook = nullptr;
  psx_gte_view_reset();
  psx_gte_nclip_reset();
  psx_gte_caches_reset();
  psx_pgxp_reset();
  app_paths_reset_for_tests();
  port_ini_reset_for_tests();
  config_layers_reset_for_tests();
  game_options_reset_for_tests();
  phase_ring_reset_for_tests();
  psx_sw_reset();
  psx_gpu_reset_for_tests();
  stub_gpu_stand_ins_reset();  // after the GPU's reset, which calls them
  psx_sw_dirty_reset_state();
  g_ws_debug_stretch = DebugStretchSelection{};
  psx_ws_sites_reset_for_tests();
  psx_interp_ws_reset();
  test_reset_guest_core();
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

void test_arm_guard_from_ram() {
  const uint32_t size = kGameRangeEnd - kGameRangeStart;
  uint8_t* text = static_cast<uint8_t*>(std::malloc(size));  // the guard owns it
  std::memcpy(text, psx_mem_ram_base() + kGameRangeStart, size);
  psx_codetext_guard_arm(kGameRangeStart, text, size);
}
