// The main routine's window step: without --headless, SDL video and gamepads,
// the window (fitted size, the launcher's width and height, the title,
// hidden when asked), the renderer as far as it is built (software), and
// the display and renderer lines every run prints.
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

#include "app/config_layers.h"
#include "app/startup_internal.h"
#include "platform/host_env.h"
#include "platform/sdl_host.h"
#include "present/video_window.h"

namespace {

// A positive decimal environment value, else fallback.
int env_positive(const char* name, int fallback) {
  const char* v = host_env_get(name);
  if (v == nullptr || v[0] == '\0') return fallback;
  char* end = nullptr;
  long n = std::strtol(v, &end, 10);
  return (*end == '\0' && n > 0 && n <= 16384) ? int(n) : fallback;
}

void open_window(StartupState* st) {
  const char* error = "";
  if (!sdl_host_init_video_and_gamepads(&error)) {
    app_err(fmt::format("vantorine: video unavailable ({}); running without a window\n", error));
    return;
  }
  const UserSettings& s = st->settings;
  int width = s.window_width.value, height = 0;
  psx_video_fit_window(&width, &height, s.display_aspect_w.value, s.display_aspect_h.value);
  width = env_positive("PS1_DORVASK_WINDOW_WIDTH", width);
  height = env_positive("PS1_DORVASK_WINDOW_HEIGHT", height);
  bool hidden = s.hidden_window.value || s.headless_opengl.value;
  if (!sdl_host_create_window(st->cli.window_title.c_str(), width, height, hidden, &error)) {
    app_err(fmt::format("vantorine: cannot create the window: {}\n", error));
    return;
  }
  // The OpenGL pipeline is not part of this build: every window presents
  // through the software renderer.
  st->renderer = 0;
}

}  // namespace

void startup_window(StartupState* st) {
  if (!st->settings.headless.value || st->settings.headless_opengl.value) open_window(st);
  g_run_video_state.headless = !sdl_host_window_exists();
  g_run_video_state.opengl_active = false;
  int w = 0, h = 0;
  sdl_host_window_size_in_pixels(&w, &h);
  std::printf("DORVASK_DISPLAY width=%d height=%d fullscreen=%d\n", w, h,
              sdl_host_window_exists() ? g_run_video_state.last_fullscreen_mode : 0);
  std::printf("DORVASK_RENDERER geometry=%d renderer=%s scale=%d hd_active=%d hd_replacements=%d hd_dump=%d "
              "hd_count=%llu\n",
              st->geometry_correction, g_run_video_state.opengl_active ? "opengl" : "software",
              g_run_video_state.internal_scale, 0, 0, 0, 0ULL);
}
