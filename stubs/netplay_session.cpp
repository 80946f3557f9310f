// Stand-in for the netplay session until the netplay issue builds it: no
// library, so a session never starts; the environment is not read.
#include <cstdio>
#include <cstdlib>

#include "core/memory_map.h"
#include "devices/memcard.h"
#include "netplay/netplay_session.h"
#include "platform/sdl_host.h"
#include "stubs/stub_calls.h"

void psx_netplay_default_options(NetplayOptions* opts) { *opts = NetplayOptions{}; }

void netplay_env_options(NetplayOptions* opts) {
  const char* v = std::getenv("PSX_NETPLAY");
  opts->enabled = v != nullptr && v[0] != '\0' && v[0] != '0';
}

int psx_netprofile_allows_rollback() { return 0; }

// Reports the failure as the netplay front end does, once.
bool psx_netplay_start(const NetplayOptions&, std::string* error) {
  const char* why = "This build has no netplay: it was built without the netplay library.";
  std::fprintf(stderr, "vantorine: netplay start failed (%d) \xE2\x80\x94 %s (slot=%d bind=%s peer=%s)\n", -1, why, 0,
               "", "");
  if (error != nullptr) *error = why;
  return false;
}

void psx_netplay_reset() {
  stub_call_note("psx_netplay_reset bios_loaded=" + std::to_string(psx_bios_image_wordsum() != 0));
}

// Also notes whether SDL video is up at the boot (never in a headless run).
void psx_netplay_note_boot() {
  stub_call_note("psx_netplay_note_boot video=" + std::to_string(sdl_host_video_initialised()));
}

void psx_netplay_stop() {
  int dirty = g_cards.slot[0].dirty | g_cards.slot[1].dirty;
  stub_call_note("psx_netplay_stop cards_dirty=" + std::to_string(dirty));
}

int psx_netplay_shutdown() {
  stub_call_note("psx_netplay_shutdown");
  return -1;
}

void psx_netplay_release() { stub_call_note("psx_netplay_release"); }
