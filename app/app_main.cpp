// The main routine in order (the steps live in startup_config.cpp,
// startup_media.cpp and startup_machine.cpp), its output helpers and the
// two shutdown paths.
#include "app/app_main.h"

#include <cstdio>

#include "app/startup_internal.h"
#include "debug/crash_handlers.h"
#include "debug/debug_server.h"
#include "devices/memcard.h"
#include "frontend/savestate_services.h"
#include "netplay/netplay_session.h"
#include "overlay/overlay_cache.h"
#include "platform/host_thread.h"
#include "platform/sdl_host.h"
#include "present/present_layer.h"

uint64_t psx_main_thread_stack_base;

namespace {
bool g_shutdown_done;  // psx_app_shutdown ran
}  // namespace

void app_out(const std::string& line) { std::fputs(line.c_str(), stdout); }
void app_err(const std::string& line) { std::fputs(line.c_str(), stderr); }
void app_err_all(const std::vector<std::string>& lines) {
  for (const std::string& l : lines) app_err(l);
}

void app_box(const StartupState& st, const std::string& text) {
  if (st.boxes_suppressed) return;
  (void)sdl_host_show_error_box(st.cli.window_title.c_str(), text.c_str());
}

int psx_app_main(int argc, const char* const* argv) {
  psx_main_thread_stack_base = host_thread_stack_base();
  static StartupState st;  // large and long-lived: not on the guest thread's frames
  st = StartupState{};
  st.argc = argc;
  st.argv = argv;
  int rc = startup_info_and_config(&st);
  if (rc >= 0) return rc;
  rc = startup_disc(&st);
  if (rc >= 0) return rc;
  rc = startup_bios(&st);
  if (rc >= 0) return rc;
  startup_devices(&st);
  return startup_run(&st);
}

// Player data goes before anything that can hang (audio, GL, windows): a
// teardown that never returns cannot lose a card.  The window, audio and
// renderer steps join with the start-up that creates them.
void psx_app_shutdown() {
  if (g_shutdown_done) return;
  g_shutdown_done = true;
  psx_autocompile_shutdown();
  psx_overlay_autocapture_abandon();
  psx_overlay_capture_writers_shutdown();
  psx_overlay_capture_flush();
  memcard_flush();
  psx_netplay_stop();
  psx_rb_session_stop();
  debug_server_stop();
  std::fflush(stdout);
  std::fflush(stderr);
  psx_video_release();  // the renderer goes before its window
  sdl_host_destroy_window();
  sdl_host_quit();
}

int psx_app_teardown_session() {
  memcard_flush();
  psx_rb_session_stop();
  psx_netplay_stop();
  int r = psx_netplay_shutdown();
  psx_netplay_release();
  return r;
}

void psx_app_reset_for_tests() { g_shutdown_done = false; }
