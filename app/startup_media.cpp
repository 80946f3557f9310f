// The main routine's media steps: the disc (choice, check, region, the
// executable header checks and the text guard, the mods' resolution and
// start, netplay) and the BIOS (choice, backend, image load).
#include <fmt/format.h>

#include <cstdio>

#include "app/config_layers.h"
#include "app/exe_header.h"
#include "app/remembered_paths.h"
#include "app/startup_internal.h"
#include "cdrom/disc_check.h"
#include "cdrom/disc_serial.h"
#include "cdrom/mount_choice.h"
#include "cdrom/sha256.h"
#include "core/function_trace.h"
#include "core/memory_map.h"
#include "debug/fatal.h"
#include "devices/pgxp.h"
#include "mods/mod_startup.h"
#include "overlay/bios_backend.h"
#include "platform/host_fs.h"

namespace {

// A BIOS file may be longer than the ROM (only its first 512 KiB count);
// anything this large is not a BIOS image.
constexpr uint64_t kMaxBiosFileBytes = uint64_t(16) << 20;

// The licence-check region the drive answers for a disc region.
const char* cd_region_of(const std::string& region) {
  if (region == "PAL") return "SCEE";
  if (region == "NTSC-J") return "SCEI";
  return "SCEA";
}

// Checks the chosen disc; false when it cannot be used at all.
bool check_disc(StartupState* st, const std::string& path) {
  MountChoice choice = choose_disc_image_to_mount(path);
  if (!choice.message.empty()) {
    app_err(fmt::format("vantorine: {}\n", choice.message));
    app_box(*st, choice.message);
  }
  DiscCheckResult r;
  build_disc_toc_fingerprint(&r, path, st->game.id, 0, false, false, nullptr);
  if (!r.image_opened && !r.toc_read) {
    app_err(fmt::format("vantorine: cannot use disc image {}: {}\n", path, r.error));
    app_box(*st, fmt::format("Cannot use the disc image {}:\n{}", path, r.error));
    return false;
  }
  std::string warnings;
  if (!r.iso_header) {
    app_err(fmt::format("vantorine: disc warning: {}\n", r.error));
    warnings += r.error + "\n";
  }
  if (!st->game.id.empty() && !r.serial_matches) {
    std::string found = r.serial.empty() ? "no serial" : r.serial;
    std::string line = fmt::format("expected {}, found {}; the game may not run correctly", st->game.id, found);
    app_err(fmt::format("vantorine: disc warning: {}\n", line));
    warnings += line + "\n";
  }
  if (!warnings.empty()) app_box(*st, warnings);
  app_out(fmt::format("vantorine: disc {}: serial {}, region {}, {} track(s)\n", path,
                      r.serial.empty() ? "none" : r.serial, r.region.empty() ? "none" : r.region, r.track_count));
  st->stock_disc = choice.mount_path.empty() ? path : choice.mount_path;
  st->disc_region = r.region.empty() ? psx_disc_region_from_serial(st->game.id) : r.region;
  st->toc_fingerprint = r.toc_fingerprint;
  return true;
}

}  // namespace

int startup_disc(StartupState* st) {
  std::vector<std::string> messages;
  bool from_switch = false;
  std::string path =
      remembered_path_choose(st->cli.disc, st->paths->disc_cfg, "disc", &from_switch, &messages);
  app_err_all(messages);
  if (path.empty()) {
    const char* line = "no disc image (start with --disc PATH); booting the BIOS without a disc";
    app_err(fmt::format("vantorine: {}\n", line));
    app_box(*st, line);
    st->disc_region = psx_disc_region_from_serial(st->game.id);
    st->cd_region = "SCEA";
  } else {
    if (!check_disc(st, path)) return 1;
    st->cd_region = cd_region_of(st->disc_region);
    std::string error;
    if (from_switch && !remembered_path_write(st->paths->disc_cfg, path, &error))
      app_err(fmt::format("vantorine: cannot remember the disc in {}: {}\n", st->paths->disc_cfg, error));
  }
  st->pal = st->disc_region == "PAL";

  // The executable's header, the text bounds and the guard (stock disc only).
  ExeCheckLines exe_lines;
  (void)exe_header_startup(st->game, st->stock_disc, &exe_lines);
  for (const std::string& l : exe_lines.out) app_out(l);
  app_err_all(exe_lines.err);
  psx_mem_expand_ram_off();

  if (!st->netplay.enabled) {
    std::string error;
    if (!mod_boot_resolve(st->stock_disc, &error, true)) {
      app_err(fmt::format("vantorine: cannot launch with selected mods: {}\n", error));
      return 1;
    }
  } else {
    if (st->toc_fingerprint.empty()) {
      app_err(fmt::format("vantorine: netplay refused \xE2\x80\x94 disc TOC not verified ({})\n",
                          st->stock_disc.empty() ? "no disc" : "no table of contents"));
      return 1;
    }
    if (st->netplay.bind[0] == '\0') {
      app_err(fmt::format("vantorine: netplay refused \xE2\x80\x94 empty bind (bind='{}' peer='{}' session={})\n",
                          st->netplay.bind, st->netplay.peer, st->netplay.session_id));
      return 1;
    }
    int code = psx_netplay_start(&st->netplay);
    if (code != 0) {
      psx_netfront_report_start_failure(code, &st->netplay);
      return 1;
    }
  }

  // Every mod effect back to its start value, then the mods start once.
  mod_effects_reset(st->settings.renderer.value, st->game.auto_skip_fmv ? 1 : 0);
  psx_mod_set_bank_semi_batch(0);
  psx_pgxp_mod_request_clear();
  psx_clamp_set_enabled(0);
  psx_mods_start();
  psx_mod_set_bank_semi_batch(psx_texbank_enabled());

  // The policies the mods set: an accepted disc speed replaces the title's.
  st->disc_speed_divisor = int(st->game.disc_speed_divisor);
  st->instant_budget = int(st->game.instant_max_per_frame);
  if (g_mod_policy.disc_speed_divisor >= 0) {
    st->disc_speed_divisor = g_mod_policy.disc_speed_divisor;
    st->instant_budget = g_mod_policy.disc_speed_divisor == 0 ? g_mod_policy.instant_budget : 0;
  }
  st->renderer = g_mod_policy.renderer;
  if (st->settings.headless.value && !st->settings.headless_opengl.value) st->renderer = 0;
  st->disc_path = st->stock_disc;
  std::string derived = psx_mods_derived_disc_path();
  if (!derived.empty()) {
    app_err(fmt::format("vantorine: stock disc remains {}; mounting private mod cache {}\n", st->stock_disc,
                        derived));
    st->disc_path = derived;
  }
  return -1;
}

int startup_bios(StartupState* st) {
  const BiosBackend* builtin = bios_backend_builtin();
  if (builtin == nullptr) {
    psx_fatal("no bundled BIOS backend");
  }
  std::vector<std::string> messages;
  bool from_switch = false;
  std::string chosen =
      remembered_path_choose(st->cli.bios, st->paths->bios_cfg, "BIOS", &from_switch, &messages);
  app_err_all(messages);
  const std::string& open_image = st->paths->open_bios;
  std::string path = open_image;
  const BiosBackend* backend = builtin;
  if (!chosen.empty() && !psx_path_same_file(chosen, open_image)) {
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!host_file_read_all(chosen.c_str(), &bytes, kMaxBiosFileBytes, &reason)) {
    } else if (bytes.size() < kBiosRomBytes) {
      reason = fmt::format("{} bytes, not {}", bytes.size(), kBiosRomBytes);
    } else if (psx_crc32(bytes.data(), kBiosRomBytes) == builtin->descriptor->crc32) {
      path = chosen;
    } else {
      char error[256] = "";
      const BiosBackend* module = bios_module_prepare(chosen.c_str(), st->paths->exe_dir.c_str(), 1, error,
                                                      sizeof error);
      if (module != nullptr) {
        backend = module;
        path = chosen;
      } else {
        reason = error;
      }
    }
    if (path != chosen) {
      std::string line = fmt::format("BIOS {} not usable ({}); using the open BIOS image {}", chosen, reason,
                                     open_image);
      app_err(fmt::format("vantorine: {}\n", line));
      app_box(*st, line);
    } else if (from_switch) {
      std::string error;
      if (!remembered_path_write(st->paths->bios_cfg, chosen, &error))
        app_err(fmt::format("vantorine: cannot remember the BIOS in {}: {}\n", st->paths->bios_cfg, error));
    }
  }
  (void)psx_bios_backend_activate(backend);
  psx_netplay_reset();
  bios_image_load(path.c_str());
  const BiosImageInfo& info = g_bios_backend_active.info;
  st->bios_image_name = (info.image_id != nullptr && info.image_id[0] != '\0') ? info.image_id : "?";
  st->bios_deliver_anchor = info.deliver_event_ret != 0;
  st->bios_shell_anchor = info.shell_entry_phys != 0;
  return -1;
}
