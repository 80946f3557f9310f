// The SDL adapter (platform/sdl_host.h), one section per user.  Each
// function is one SDL call or a short fixed sequence of them; policy
// (fallbacks, messages) stays with the callers.
#include "platform/sdl_host.h"

#include <SDL.h>

// SDL's X11 video start-up brings up the system D-Bus library, which keeps
// a buffer until the process ends (SDL 2.26 cannot shut D-Bus down at
// SDL_Quit).  Not ours to free: the leak checker of sanitizer builds is
// told so (the hook is only read when that checker is linked in).
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

// ---- Message boxes and shutdown (start-up) ----

void sdl_host_prepare_main() {
  SDL_SetMainReady();
  // Signals stay with the runtime (the crash handlers, or the defaults).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

bool sdl_host_show_error_box(const char* title, const char* text) {
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr) == 0;
}

void sdl_host_quit() { SDL_Quit(); }

// ---- The window ----

namespace {
SDL_Window* g_window;  // the one window; null headless or before creation
}  // namespace

bool sdl_host_init_video_and_gamepads(const char** error) {
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "1");
  SDL_SetHint(SDL_HINT_JOYSTICK_RAWINPUT, "0");
  SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI_XBOX, "1");
  SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI_PS4_RUMBLE, "1");
  SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI_PS5_RUMBLE, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
    if (error != nullptr) *error = SDL_GetError();
    return false;
  }
  return true;
}

int sdl_host_video_initialised() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

bool sdl_host_video_start() { return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; }

void sdl_host_video_stop() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

void sdl_host_gl_request_core_context() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  sdl_host_gl_request_buffers();
}

void sdl_host_gl_request_buffers() {
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
}

bool sdl_host_create_window(const char* title, int width, int height, bool hidden, bool opengl,
                            const char** error) {
  if (g_window != nullptr) {
    if (error != nullptr) *error = "a window exists already";
    return false;
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
  if (opengl) flags |= SDL_WINDOW_OPENGL;
  g_window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  if (g_window == nullptr && error != nullptr) *error = SDL_GetError();
  return g_window != nullptr;
}

bool sdl_host_window_exists() { return g_window != nullptr; }

SDL_Window* sdl_host_window() { return g_window; }

const char* sdl_host_window_title() { return g_window != nullptr ? SDL_GetWindowTitle(g_window) : ""; }

void sdl_host_window_size_in_pixels(int* width, int* height) {
  *width = 0;
  *height = 0;
  if (g_window != nullptr) SDL_GetWindowSizeInPixels(g_window, width, height);
}

void sdl_host_window_pixel_size(SDL_Window* window, int* width, int* height) {
  SDL_GetWindowSizeInPixels(window, width, height);
}

bool sdl_host_window_set_fullscreen(int mode) {
  if (g_window == nullptr || mode < 0 || mode > 2) {
    SDL_SetError(g_window == nullptr ? "no window" : "bad fullscreen mode");
    return false;
  }
  if (mode == 2) {
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(SDL_GetWindowDisplayIndex(g_window), &desktop) != 0) return false;
    if (SDL_SetWindowDisplayMode(g_window, &desktop) != 0) return false;
  }
  const Uint32 flags = mode == 0 ? 0 : mode == 1 ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_FULLSCREEN;
  return SDL_SetWindowFullscreen(g_window, flags) == 0;
}

bool sdl_host_pump_events_quit_requested() {
  bool quit = false;
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) {
    if (e.type == SDL_QUIT) quit = true;
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) quit = true;
  }
  return quit;
}

void sdl_host_request_quit() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
}

void sdl_host_destroy_window() {
  if (g_window != nullptr) SDL_DestroyWindow(g_window);
  g_window = nullptr;
}

// ---- Audio ----

uint32_t sdl_audio_open_playback(int32_t rate, int32_t channels, uint16_t samples_hint, SdlAudioFill fill,
                                 void* data, SdlAudioOpened* opened) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_S16LSB;
  want.channels = uint8_t(channels);
  want.samples = samples_hint;
  want.callback = fill;  // same shape as SDL_AudioCallback
  want.userdata = data;
  SDL_AudioSpec have{};
  SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return 0;
  }
  if (opened != nullptr) {
    opened->rate = rate;
    opened->channels = channels;
  }
  return id;
}

void sdl_audio_resume(uint32_t device) { SDL_PauseAudioDevice(device, 0); }
void sdl_audio_lock(uint32_t device) { SDL_LockAudioDevice(device); }
void sdl_audio_unlock(uint32_t device) { SDL_UnlockAudioDevice(device); }

int sdl_audio_queue(uint32_t device, const void* data, uint32_t bytes) {
  return SDL_QueueAudio(device, data, bytes) == 0 ? 0 : -1;
}

uint32_t sdl_audio_queued_bytes(uint32_t device) { return SDL_GetQueuedAudioSize(device); }
void sdl_audio_clear_queue(uint32_t device) { SDL_ClearQueuedAudio(device); }

void sdl_audio_close(uint32_t device) {
  SDL_CloseAudioDevice(device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// ---- OpenGL context ----------------------------------------------------

void* sdl_host_gl_context_create(SDL_Window* window) { return SDL_GL_CreateContext(window); }

void sdl_host_gl_context_delete(void* context) {
  if (context) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
}

bool sdl_host_gl_make_current(SDL_Window* window, void* context) {
  return SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(context)) == 0;
}

void* sdl_host_gl_proc_address(const char* name) { return SDL_GL_GetProcAddress(name); }

bool sdl_host_gl_set_swap_interval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0; }

bool sdl_host_gl_get_swap_interval(int* interval) {
  // SDL2 answers 0 both for "no vsync" and for "cannot tell"; without a
  // current context it cannot tell.
  if (!SDL_GL_GetCurrentContext()) return false;
  *interval = SDL_GL_GetSwapInterval();
  return true;
}

void sdl_host_gl_swap_window(SDL_Window* window) { SDL_GL_SwapWindow(window); }

const char* sdl_host_last_error() { return SDL_GetError(); }

// ---- 2D renderer and streaming texture (frame presentation step) ----------

namespace {
bool g_fail_next_read;  // a test asked the next pixel read to fail
}  // namespace

SDL_Renderer* sdl_host_renderer_create() {
  if (g_window == nullptr) return nullptr;
  SDL_Renderer* r = SDL_CreateRenderer(g_window, -1, SDL_RENDERER_ACCELERATED);
  if (r == nullptr) r = SDL_CreateRenderer(g_window, -1, SDL_RENDERER_SOFTWARE);
  return r;
}

void sdl_host_renderer_destroy(SDL_Renderer* renderer) {
  if (renderer != nullptr) SDL_DestroyRenderer(renderer);
}

SDL_Texture* sdl_host_streaming_texture_create(SDL_Renderer* renderer, int width, int height) {
  return SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
}

void sdl_host_texture_destroy(SDL_Texture* texture) {
  if (texture != nullptr) SDL_DestroyTexture(texture);
}

bool sdl_host_texture_update(SDL_Texture* texture, const SdlHostRect* rect, const void* pixels, int pitch) {
  const SDL_Rect r{rect->x, rect->y, rect->w, rect->h};
  return SDL_UpdateTexture(texture, &r, pixels, pitch) == 0;
}

bool sdl_host_texture_set_linear(SDL_Texture* texture, bool linear) {
  return SDL_SetTextureScaleMode(texture, linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest) == 0;
}

void sdl_host_renderer_set_logical_size(SDL_Renderer* renderer, int width, int height) {
  SDL_RenderSetLogicalSize(renderer, width, height);
}

bool sdl_host_renderer_output_size(SDL_Renderer* renderer, int* width, int* height) {
  return SDL_GetRendererOutputSize(renderer, width, height) == 0;
}

void sdl_host_renderer_clear_black(SDL_Renderer* renderer) {
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
}

void sdl_host_renderer_draw_texture(SDL_Renderer* renderer, SDL_Texture* texture, const SdlHostRect* src,
                                    const SdlHostRect* dst) {
  const SDL_Rect s{src->x, src->y, src->w, src->h};
  const SDL_FRect d{float(dst->x), float(dst->y), float(dst->w), float(dst->h)};
  SDL_RenderCopyF(renderer, texture, &s, &d);
}

bool sdl_host_renderer_read_rgb24(SDL_Renderer* renderer, uint8_t* rgb, int width, int height) {
  if (g_fail_next_read) {
    g_fail_next_read = false;
    return false;
  }
  const SDL_Rect r{0, 0, width, height};
  return SDL_RenderReadPixels(renderer, &r, SDL_PIXELFORMAT_RGB24, rgb, width * 3) == 0;
}

void sdl_host_renderer_fail_next_read() { g_fail_next_read = true; }

void sdl_host_renderer_present(SDL_Renderer* renderer) { SDL_RenderPresent(renderer); }

bool sdl_host_renderer_set_vsync(SDL_Renderer* renderer, int vsync) {
  return SDL_RenderSetVSync(renderer, vsync) == 0;
}
