// Options for a netplay run, the report of a failed start, the match-end
// quit and the aspect of the vertical split view.  The library is absent, so
// a run that asks for netplay always ends at its failed start.
#include "netplay/netplay_frontend.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app_main.h"
#include "app/config_layers.h"
#include "core/run_loop.h"
#include "frontend/savestate_services.h"
#include "gpu/widescreen.h"
#include "netplay/netplay.h"
#include "netplay/netplay_profile.h"
#include "netplay/netplay_rules.h"
#include "present/video_aspect.h"

namespace {

const char* g_quit_text = nullptr;  // user text of the last match-end quit

const char* env_value(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && v[0] != '\0' ? v : nullptr;
}

void env_int(const char* name, int32_t* field) {
  if (const char* v = env_value(name)) *field = int32_t(std::strtol(v, nullptr, 10));
}

void env_flag(const char* name, int32_t* field) {
  if (const char* v = env_value(name)) *field = v[0] != '0';
}

void env_text(const char* name, char (&field)[64]) {
  if (const char* v = env_value(name)) std::snprintf(field, sizeof field, "%s", v);
}

void fixed_aspect(uint32_t w, uint32_t h) {
  psx_video_set_display_aspect(w, h);
  psx_video_set_adaptive_aspect(0, 0, 0);
  std::printf("vantorine: mod selected fixed display aspect %u:%u\n", w, h);
}

}  // namespace

void psx_netplay_default_options(NetplayOptions* o) {
  if (o == nullptr) return;
  std::memset(o, 0, sizeof *o);
  o->slots = 2;
  o->input_player = -1;
  o->delay = 2;
  o->prediction = 4;
  o->session_id = 1;
  std::snprintf(o->bind, sizeof o->bind, "0.0.0.0:7777");
}

void netplay_env_options(NetplayOptions* o) {
  if (o == nullptr) return;
  if (const char* v = env_value("PSX_NETPLAY")) o->enabled = v[0] != '0' ? 1 : o->enabled;
  env_int("PSX_NET_SLOT", &o->slot);
  env_int("PSX_NET_SLOTS", &o->slots);
  env_int("PSX_NET_INPUT_PLAYER", &o->input_player);
  env_int("PSX_NET_DELAY", &o->delay);
  env_int("PSX_NET_PREDICTION", &o->prediction);
  if (const char* v = env_value("PSX_NET_SESSION_ID")) o->session_id = uint32_t(std::strtoul(v, nullptr, 10));
  env_text("PSX_NET_BIND", o->bind);
  env_text("PSX_NET_PEER", o->peer);
  if (const char* v = env_value("PSX_NET_TRANSPORT")) {
    if (std::strcmp(v, "ice") == 0 || std::strcmp(v, "ICE") == 0) o->transport = 1;
    else if (std::strcmp(v, "lan") == 0 || std::strcmp(v, "LAN") == 0) o->transport = 2;
  }
  if (const char* v = env_value("PSX_NET_FORCE_TURN"))
    if (v[0] != '0') o->force_turn = 1;
  if (const char* v = env_value("PSX_NET_MODE")) {
    if (std::strcmp(v, "rollback") == 0 || std::strcmp(v, "rb") == 0) o->mode = 1;
    else if (std::strcmp(v, "delay") == 0 || std::strcmp(v, "delay-sync") == 0) o->mode = 0;
  }
  env_flag("PSX_NET_GUEST_MEMCARD", &o->guest_memcard);
  env_flag("PSX_NET_HOST_SPECTATES", &o->host_spectates);
  if (!psx_netprofile_allows_rollback()) o->mode = 0;
}

void psx_netfront_report_start_failure(int code, const NetplayOptions* o) {
  static const NetplayOptions kEmpty{};
  if (o == nullptr) o = &kEmpty;
  char why[192];
  netplay_start_error_text(code, 0, o->bind, o->peer, -1, 0, "", why, sizeof why);
  const char* sys_text = "";  // no library, so no system error to show
  bool sys = sys_text[0] != '\0';
  std::fprintf(stderr, "vantorine: netplay start failed (%d) \xE2\x80\x94 %s%s%s%s (slot=%d bind=%s peer=%s)\n", code,
               why, sys ? " [system: " : "", sys_text, sys ? "]" : "", o->slot, o->bind, o->peer);
}

void psx_app_quit_with_reason(const char* key) {
  if (key != nullptr && std::strcmp(key, "netplay_peer_disconnect") == 0 && psx_rb_boot_mismatch_tick() != 0)
    key = "netplay_boot_mismatch";
  g_quit_text = netplay_match_end_text(key);
  psx_run_set_exit_origin(key);
  if (psx_netplay_present_mode) {
    psx_netplay_present_mode = 0;
    psx_video_apply_swap_interval();
  }
  psx_netplay_stop();
  if (g_quit_text != nullptr) std::fprintf(stderr, "vantorine: %s\n", g_quit_text);
  psx_app_shutdown();
  std::exit(0);
}

const char* psx_netfront_quit_text() { return g_quit_text; }

void psx_netfront_aspect_policy(int netplay_requested) {
  int type = psx_netplay_split_aspect_type;
  if (netplay_requested == 0 || psx_netplay_split_layout != 1 || type == 0) {
    psx_ws_set_native(0, 0);
    return;
  }
  psx_ws_set_native(1, psx_netplay_local_player());
  switch (type) {
    case 1: fixed_aspect(16, 9); break;
    case 2: fixed_aspect(21, 9); break;
    case 3: {
      fixed_aspect(16, 9);
      uint32_t w = 0, h = 0;
      psx_video_display_aspect(&w, &h);
      psx_video_set_adaptive_aspect(1, 21, 9);
      std::printf("vantorine: mod selected adaptive display aspect (initial %d:%d, range 4:3 through %u:%u)\n",
                  int(w), int(h), 21u, 9u);
      break;
    }
    case 4: {
      uint32_t w = 0, h = 0;
      psx_video_display_aspect(&w, &h);
      if (uint64_t(w) * 9 == uint64_t(h) * 21) fixed_aspect(21, 9);
      else fixed_aspect(16, 9);
      break;
    }
    default: break;
  }
}
