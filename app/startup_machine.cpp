// The main routine's machine steps: the renderer choice and the precise
// geometry switches, every device initialised in order, the guest context,
// the BIOS boot mode, the run from the reset vector, the pc line and the
// exit trace.
#include <fmt/format.h>

#include <cstdio>
#include <filesystem>

#include "app/app_main.h"
#include "app/config_layers.h"
#include "app/game_options.h"
#include "app/startup_internal.h"
#include "assets/text_xlate.h"
#include "audio/spu.h"
#include "cdrom/cdrom_controller.h"
#include "cdrom/cdrom_speed.h"
#include "cdrom/mount_choice.h"
#include "core/bios_hle.h"
#include "core/cycle_scale.h"
#include "core/dispatch.h"
#include "core/function_trace.h"
#include "core/guest_context.h"
#include "core/guest_threads.h"
#include "core/icache.h"
#include "core/idle_skip.h"
#include "core/irq_delivery.h"
#include "core/memory_bus.h"
#include "core/memory_map.h"
#include "core/precise_slice.h"
#include "core/run_loop.h"
#include "core/scheduler.h"
#include "core/vsync_skip.h"
#include "debug/crash_handlers.h"
#include "debug/debug_server.h"
#include "debug/trace_arming.h"
#include "frontend/present_step.h"
#include "devices/dma.h"
#include "devices/gte_view.h"
#include "devices/irq_controller.h"
#include "devices/mdec.h"
#include "devices/memcard.h"
#include "devices/pad.h"
#include "devices/pgxp.h"
#include "devices/root_counters.h"
#include "devices/sio.h"
#include "frontend/bios_boot.h"
#include "frontend/frame_hook.h"
#include "gpu/gpu_pgxp.h"
#include "gpu/gpu_display.h"
#include "gpu/gpu_frame_latch.h"
#include "gpu/gpu_history.h"
#include "gpu/gpu_ports.h"
#include "gpu/gpu_state.h"
#include "mods/mod_startup.h"
#include "overlay/bios_backend.h"

namespace {

// The guest CPU: lives for the whole process (the bus and the interrupt
// controller keep pointers to its SR and CAUSE words).
GuestCpuContext g_guest_ctx;

constexpr uint32_t kBiosRomPhysical = 0x1FC00000u;
constexpr size_t kMaxHorizonSites = 48;

void resolve_precision(StartupState* st_out) {
  const StartupState& st = *st_out;
  const UserSettings& s = st.settings;
  PgxpSettingsInput in{};
  in.geometry_correction = s.geometry_correction.value;
  in.perspective_texturing = s.perspective_texturing.value;
  in.cpu_mode = s.pgxp_cpu_mode.value;
  in.tolerance = s.pgxp_tolerance.value;
  in.position_fallback = s.pgxp_position_fallback.value;
  in.tolerance_given = s.pgxp_tolerance.has;
  in.position_fallback_given = s.pgxp_position_fallback.has;
  in.preserve_projection = s.pgxp_preserve_projection.value;
  in.mod_only = s.pgxp_mod_only.value;
  in.netplay = st.netplay.enabled;
  PgxpSwitches sw{};
  PgxpSwitchReport report{};
  psx_pgxp_resolve_switches(&sw, &in, &report);
  st_out->geometry_correction = sw.geometry;
  std::printf("DORVASK_PRECISION geometry=%d perspective=%d cpu_tracking=%d culling=%d\n", sw.geometry,
              sw.perspective, sw.cpu_mode, sw.culling);
  psx_gpu_set_pgxp_request(0);
}

void configure_scheduler(const GameConfig& g) {
  psx_idle_skip_init(g.idle_skip ? (*g.idle_skip ? 1 : 0) : -1);
  for (size_t i = 0; i < g.event_horizon_sites.size() && i < kMaxHorizonSites; i++)
    psx_vsync_add_horizon_site(g.event_horizon_sites[i]);
  for (size_t i = 0; i < g.event_horizon_extra_sites.size() && i < kMaxHorizonSites; i++)
    psx_vsync_add_extra_horizon_site(g.event_horizon_extra_sites[i]);
  psx_sched_set_gate_reader(psx_ram_gate_reader);
  psx_sched_set_mod_gate(g.guest_cycle_scale_gated ? 1 : 0);
  for (const CycleScaleGate& gate : g.guest_cycle_scale_gate)
    if (!psx_sched_add_ram_gate(gate.addr, gate.size, gate.mask, gate.value))
      app_err(fmt::format("vantorine: [timing] guest_cycle_scale_gate 0x{:08X} refused\n", gate.addr));
  psx_sched_apply_scale_setting(g.guest_cycle_scale);
  psx_sched_init();
  psx_sched_set_conservative();
  psx_icache_init();
}

void configure_sites(const GameConfig& g) {
  std::vector<ClampSite> clamps;
  for (const DrawDistanceClamp& c : g.draw_distance_clamps)
    clamps.push_back({c.address & 0x1FFFFFFFu, c.expected, c.reg, c.max});
  psx_clamp_sites_load(clamps.data(), int32_t(clamps.size()));
  psx_gte_set_dome_sites(g.dome_call_sites.data(), int(g.dome_call_sites.size()));
}

void open_memory_cards(StartupState* st) {
  std::vector<std::string> messages;
  std::string dir = app_memcard_dir_prepare(*st->paths, st->cli.memcard_dir, &messages);
  app_err_all(messages);
  if (!messages.empty()) app_box(*st, messages.front());
  const UserSettings& s = st->settings;
  MemcardOpenOptions options{s.card_path[0].value.c_str(), s.card_enabled[0].value ? 1 : 0,
                             s.card_path[1].value.c_str(), s.card_enabled[1].value ? 1 : 0};
  memcard_open(dir.c_str(), &options);
}

void init_cdrom(const StartupState& st) {
  psx_cdrom_init(st.disc_path.empty() ? nullptr : st.disc_path.c_str());
  if (!st.game.discs.empty()) {
    // Relative entries sit beside the mounted disc (multi-disc sets stay together).
    std::filesystem::path folder = std::filesystem::path(st.stock_disc).parent_path();
    std::vector<std::string> paths;
    std::vector<const char*> list;
    int current = 0;
    for (const std::string& d : st.game.discs) {
      std::filesystem::path p(d);
      paths.push_back(p.is_relative() && !st.stock_disc.empty() ? (folder / p).string() : d);
    }
    for (size_t i = 0; i < paths.size(); i++) {
      list.push_back(paths[i].c_str());
      if (current == 0 && !st.stock_disc.empty() && psx_path_same_file(paths[i], st.stock_disc)) current = int(i) + 1;
    }
    psx_cdrom_set_disc_list(list.data(), int(list.size()), current);
  }
  for (const WarmRoute& r : st.game.warm_routes) {
    // A route the drive refuses (table full, bad values) is not announced.
    if (!psx_cdrom_add_warm_route(r.arm_lba, r.entries.data(), int(r.entries.size()), int(r.rate))) continue;
    app_out(fmt::format("vantorine: warm CD route armed at LBA {} ({} entries, {} sectors/frame)\n", r.arm_lba,
                        r.entries.size(), r.rate));
  }
  psx_cdrom_set_region(st.cd_region.c_str());
  psx_cdrom_set_speed_divisor(st.disc_speed_divisor);
  int instant = st.instant_budget;
  psx_cdrom_set_instant_rate(instant);
  if (st.disc_speed_divisor != 1)
    app_out(fmt::format("vantorine: disc speed divisor={} (applied post-BIOS, instant budget {}/frame)\n",
                        st.disc_speed_divisor, instant));
  psx_mods_enable_disc_plan();
}

// The BIOS boot mode: the decision, its "unavailable" lines, the HLE
// configuration and the backend line.
void configure_bios_mode(const StartupState& st) {
  psx_hle_scheduler_default(st.game.hle_scheduler ? 1 : 0);
  BiosBootRequest req{};
  req.hle = st.settings.bios_hle.value;
  req.keep_intro = st.settings.bios_hle_keep_intro.value;
  req.fast_boot = st.settings.fast_boot.value;
  req.deliver_anchor = uint32_t(st.bios_deliver_anchor);
  req.shell_anchor = uint32_t(st.bios_shell_anchor);
  req.entry_known = st.game.entry_pc != 0;
  BiosBootDecision d{};
  psx_bios_boot_decide(&d, &req);
  const char* image = st.bios_image_name.c_str();
  if (d.kernel_tier_unavailable)
    std::printf("vantorine: bios_hle kernel-call tier unavailable on %s (no DeliverEvent anchor); kernel calls "
                "stay LLE\n", image);
  if (d.boot_skip_unavailable)
    std::printf("vantorine: BIOS boot-skip unavailable on %s (no shell entry anchor); playing the real intro\n",
                image);
  psx_hle_configure(int(d.kernel_tier), int(d.boot_skip));
  std::printf("vantorine: bios_backend=%s  bios_boot=%s  image=%s\n", psx_hle_mode_name(),
              psx_hle_boot_skip_enabled() ? "HLE (shell skipped)" : "LLE (real intro)", image);
}

// psx_cps_exit_trace.json in the working folder.
void write_exit_trace(uint32_t pc, int stop_requested) {
  const SliceExitRecord& x = g_precise_slice.exit;
  std::FILE* f = std::fopen("psx_cps_exit_trace.json", "wb");
  if (f == nullptr) return;
  std::fprintf(f,
               "{\"reason\":\"run_loop_returned\",\"pc\":\"0x%08X\",\"stop_requested\":%d,\"frame\":%u,"
               "\"slice\":{\"enabled\":%d,\"exit_addr\":\"0x%08X\",\"exit_reason\":%u,\"iterations\":%u,"
               "\"resumable\":%u,\"forced_page\":%u,\"static_range\":%u,\"interrupt_taken\":%u}}\n",
               pc, stop_requested, unsigned(psx_frame_counter()), psx_precise_slice_enabled, x.address, x.reason,
               x.iterations, x.resumable, x.forced_page, x.static_range, x.irq_taken);
  std::fclose(f);
}

}  // namespace

void startup_devices(StartupState* st) {
  // 8. The precise geometry switches, once.
  resolve_precision(st);

  // 9. Language, scheduler, sites, devices.
  psx_xlate_set_language(st->settings.language.value.c_str());
  configure_scheduler(st->game);
  configure_sites(st->game);
  psx_dma_reset();
  psx_mdec_init();
  psx_timers_reset();
  psx_sio_init();
  psx_pad_set_legacy_config(st->game.legacy_pad_config ? 1 : 0);
  open_memory_cards(st);
  psx_irq_init();
  if (st->settings.spu_hq.value) app_out("vantorine: SPU float-shadow enabled (verified-enhancement)\n");
  psx_spu_shadow_configure(st->settings.spu_hq.value ? 1 : 0);
  psx_spu_init();
  init_cdrom(*st);
  psx_gpu_set_video_standard(st->pal ? 1 : 0);
  psx_gpu_power_on();
  psx_gpu_set_screen_mode(st->settings.screen_profile.value);
  startup_widescreen_sites(st->game);

  // 10. Watchdog and traces.
  psx_watchdog_start("psx-runtime");
  (void)debug_server_start_from_options(st->cli.debug_port, st->game.debug_port);
  psx_diag_arm_traces_from_env();

  // 11. Video, audio, the window and renderer unless headless, the banner lines.
  startup_window(st);
  // 12. The frame hook, once.
  g_run_video_state.opengl_active = psx_gpu_gl_ready() != 0;
  psx_present_configure(st->settings);
  frame_callback_set(frame_hook);
}

int startup_run(StartupState* st) {
  // 13. The guest context at the reset vector.
  GuestCpuContext* ctx = &g_guest_ctx;
  psx_cpu_context_boot_fill(ctx, kPsxMemCallbacks);
  psx_irq_set_cause_word(&ctx->cop0[kCop0Cause]);
  psx_mem_set_status_word(&ctx->cop0[kCop0Sr]);
  psx_diag_bind_cpu_context(ctx);
  if (st->game.entry_pc != 0) psx_boot_set_game_start(st->game.entry_pc);
  configure_bios_mode(*st);
  // A BIOS without translated kernel tables runs interpreted: the ROM is the
  // dispatcher's interpreter window (code it copies into RAM is interpreted
  // as RAM code is).
  if (g_bios_backend_active.kernel_map_count == 0)
    psx_dispatch_window_set(kBiosRomPhysical, kBiosRomPhysical + kBiosRomBytes);
  psx_netplay_note_boot();
  psx_hle_clear_stop_request();

  // 14. The run, once.
  psx_hle_run(ctx);
  psx_dispatch_window_set(0, 0);
  int stop = psx_hle_stop_requested();
  std::printf("vantorine: run loop returned at pc=0x%08X (stop requested %d)\n", ctx->pc, stop);
  std::fflush(stdout);
  write_exit_trace(ctx->pc, stop);
  psx_app_shutdown();
  return 0;
}
