// The main routine's window step: without --headless, SDL video and gamepads,
// the audio stream, the one window (fitted size, the launcher's width and
// height, the title, hidden when asked; OpenGL-capable when OpenGL is
// asked), the renderer (the OpenGL pipeline, else software), and the display
// and renderer lines every run prints, with the HD texture session the
// launcher may ask for.  Headless runs get the audio hooks without a stream.
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

#include "app/config_layers.h"
#include "app/startup_internal.h"
#include "assets/texture_pack.h"
#include "gpu/gpu_history.h"
#include "gpu/renderer_dispatch.h"
#include "platform/host_env.h"
#include "platform/sdl_host.h"
#include "present/present_layer.h"
#include "present/video_window.h"
#include "render_gl/gl_neighbours.h"
#include "render_gl/gl_pipeline.h"
#include "render_gl/vulkan_backend.h"

namespace {

constexpr int kRendererSoftware = 0;
constexpr int kRendererOpenGl = 1;
constexpr int kRendererVulkan = 2;

// A positive decimal environment value, else fallback.
int env_positive(const char* name, int fallback) {
  const char* v = host_env_get(name);
  if (v == nullptr || v[0] == '\0') return fallback;
  char* end = nullptr;
  long n = std::strtol(v, &end, 10);
  return (*end == '\0' && n > 0 && n <= 16384) ? int(n) : fallback;
}

void open_window(StartupState* st) {
  const UserSettings& s = st->settings;
  int width = s.window_width.value, height = 0;
  psx_video_fit_window(&width, &height, s.display_aspect_w.value, s.display_aspect_h.value);
  width = env_positive("PS1_DORVASK_WINDOW_WIDTH", width);
  height = env_positive("PS1_DORVASK_WINDOW_HEIGHT", height);
  const bool hidden = s.hidden_window.value || s.headless_opengl.value;
  const bool opengl = st->renderer == kRendererOpenGl;
  // The context's kind is fixed by the attributes in force when the window
  // is made, not when the context is.
  if (opengl) sdl_host_gl_request_core_context();
  const char* error = "";
  if (!sdl_host_create_window(st->cli.window_title.c_str(), width, height, hidden, opengl, &error)) {
    app_err(fmt::format("vantorine: cannot create the window: {}\n", error));
    return;
  }
  // A window that stays windowed is still a window to play in.
  if (psx_video_set_fullscreen(sdl_host_window(), g_run_video_state.last_fullscreen_mode) != 0)
    app_out(fmt::format("Fullscreen setup failed: {}\n", sdl_host_last_error()));
}

// The OpenGL pipeline on the window; its own lines say why it failed, and
// the run goes on with the software renderer.
void start_opengl(StartupState* st) {
  // vsync 2 asks for pacing that never goes through the driver.
  const int vsync = st->settings.vsync.value;
  set_swap_interval(vsync == 2 ? 0 : vsync);
  (void)set_dynamic_resolution(st->settings.dynres.value ? 1 : 0);
  if (gl_pipeline_init(sdl_host_window()) == 0) st->renderer = kRendererSoftware;
}

// The launcher names a pack root for the HD texture session; a pack that
// does not open is reported and the run goes on without one.
void open_hd_textures() {
  const char* root = host_env_get("PS1_DORVASK_HD_TEXTURE_ROOT");
  if (root == nullptr || root[0] == '\0') return;
  auto on = [](const char* name) {
    const char* v = host_env_get(name);
    return v != nullptr && v[0] == '1' ? 1 : 0;
  };
  char msg[512];
  if (texture_pack_open(root, on("PS1_DORVASK_HD_REPLACEMENTS"), on("PS1_DORVASK_HD_DUMP"), msg, sizeof msg) == 0)
    app_err(fmt::format("DORVASK_TEXTURES failed: {}\n", msg));
}

}  // namespace

void startup_window(StartupState* st) {
  const bool windowed = !st->settings.headless.value || st->settings.headless_opengl.value;
  bool video = false;
  if (windowed) {
    const char* error = "";
    video = sdl_host_init_video_and_gamepads(&error);
    if (!video) app_err(fmt::format("vantorine: video unavailable ({}); running without a window\n", error));
  }
  startup_audio(st, windowed);
  if (video) open_window(st);
  // Without a window there is nothing to render into but memory.
  if (!sdl_host_window_exists()) st->renderer = kRendererSoftware;
  // Vulkan that does not start is left to the renderer choice, which names
  // the fallback.
  if (st->renderer == kRendererOpenGl) start_opengl(st);
  else if (st->renderer == kRendererVulkan) g_run_video_state.vulkan_active = psx_vulkan_init(sdl_host_window()) != 0;
  renderer_select(st->renderer);
  st->renderer = psx_gpu_renderer_kind();
  if (st->renderer != kRendererVulkan) g_run_video_state.vulkan_active = false;

  open_hd_textures();

  g_run_video_state.headless = !sdl_host_window_exists();
  g_run_video_state.opengl_active = psx_gpu_gl_ready() != 0;
  int w = 0, h = 0;
  sdl_host_window_size_in_pixels(&w, &h);
  std::printf("DORVASK_DISPLAY width=%d height=%d fullscreen=%d\n", w, h,
              sdl_host_window_exists() ? g_run_video_state.last_fullscreen_mode : 0);
  HdDiagRecord hd{};
  hd_diag(&hd);
  std::printf("DORVASK_RENDERER geometry=%d renderer=%s scale=%d hd_active=%d hd_replacements=%d hd_dump=%d "
              "hd_count=%llu\n",
              st->geometry_correction, g_run_video_state.opengl_active ? "opengl" : "software",
              g_run_video_state.internal_scale, hd.active, hd.replacements, hd.dump,
              static_cast<unsigned long long>(hd.replacement_count));
}

void shutdown_window() {
  if (g_gl_pipeline.context.load() != nullptr) gl_pipeline_shutdown();
  if (g_run_video_state.vulkan_active) psx_vulkan_shutdown();
  g_run_video_state.vulkan_active = false;
  g_run_video_state.opengl_active = false;
  psx_video_release();  // the 2D renderer goes before its window
  sdl_host_destroy_window();
}
