// Stand-in for presentation (subsystem 9) until the presentation issue builds
// it: the GL present entries only record their calls; the present buffer,
// the SDL renderer with its streaming texture and the present-shot request
// are real, made on demand on the start-up window.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "present/present_layer.h"
#include "platform/sdl_host.h"
#include "stubs/present_layer_record.h"

PresentLayerRecord g_present_layer_record;

void present_layer_record_reset() {
  g_present_layer_record = PresentLayerRecord{};
  g_present_layer_record.history = -1;
}

void present(const uint32_t*, int32_t width, int32_t height, int32_t filter, int32_t fit_4_3, int32_t zero) {
  PresentLayerRecord& r = g_present_layer_record;
  r.present_calls++;
  const int32_t args[5] = {width, height, filter, fit_4_3, zero};
  std::memcpy(r.present_args, args, sizeof args);
}
void present_blank() { g_present_layer_record.blank_calls++; }
void present_oversize(int32_t x, int32_t y, int32_t width, int32_t height, int32_t filter, int32_t flag) {
  PresentLayerRecord& r = g_present_layer_record;
  r.oversize_calls++;
  const int32_t args[6] = {x, y, width, height, filter, flag};
  std::memcpy(r.oversize_args, args, sizeof args);
}
bool psx_gl_present_oversize_wide(int32_t, int32_t, int32_t, int32_t) {
  g_present_layer_record.wide_calls++;
  return g_present_layer_record.wide_accepts;
}
void sync_cpu() { g_present_layer_record.sync_cpu_calls++; }
void flush_cpu_uploads() { g_present_layer_record.flush_calls++; }
void psx_gl_set_present_history(int32_t on) { g_present_layer_record.history = on; }

namespace {

// The presentation layer's objects: main thread only, except the shot
// counter.
struct VideoObjects {
  uint32_t* pixels;       // ARGB present buffer
  uint64_t capacity;      // its size in pixels
  SDL_Renderer* renderer;
  SDL_Texture* texture;
  int32_t texture_w, texture_h;  // texture_h holds one spare row below the picture
  bool shot_pending;
  char shot_path[512];
  int32_t shot_result;
};
VideoObjects g_video;
std::atomic<uint32_t> g_shot_count{0};

}  // namespace

bool psx_video_reserve_pixels(uint64_t count) {
  VideoObjects& v = g_video;
  if (g_present_layer_record.reserve_fails) return false;
  if (count <= v.capacity) return true;
  if (count > (uint64_t(1) << 30)) return false;
  auto* grown = static_cast<uint32_t*>(std::realloc(v.pixels, size_t(count) * 4));
  if (grown == nullptr) return false;
  v.pixels = grown;
  v.capacity = count;
  return true;
}

uint32_t* psx_video_present_pixels() { return g_video.pixels; }

int psx_video_netplay_sw_present_init() {
  VideoObjects& v = g_video;
  if (v.renderer == nullptr) v.renderer = sdl_host_renderer_create();
  if (v.renderer == nullptr) return -1;
  if (v.texture == nullptr) {
    v.texture = sdl_host_streaming_texture_create(v.renderer, 640, 481);
    if (v.texture == nullptr) return -1;
    v.texture_w = 640;
    v.texture_h = 481;
  }
  return 0;
}

int psx_video_netplay_sw_present_on() { return 0; }

int psx_video_ensure_texture(int32_t width, int32_t height) {
  VideoObjects& v = g_video;
  if (v.renderer == nullptr || width < 1 || height < 1) return -1;
  if (v.texture != nullptr && v.texture_w == width && v.texture_h == height + 1) return 0;
  sdl_host_texture_destroy(v.texture);
  v.texture = sdl_host_streaming_texture_create(v.renderer, width, height + 1);
  v.texture_w = v.texture != nullptr ? width : 0;
  v.texture_h = v.texture != nullptr ? height + 1 : 0;
  return v.texture != nullptr ? 0 : -1;
}

SDL_Renderer* psx_video_sdl_renderer() { return g_video.renderer; }
SDL_Texture* psx_video_sdl_texture() { return g_video.texture; }
int32_t psx_video_texture_height() { return g_video.texture_h; }
int32_t psx_video_logical_width() { return 640; }

void psx_video_request_present_shot(const char* path) {
  VideoObjects& v = g_video;
  std::strncpy(v.shot_path, path != nullptr ? path : "psx_present_shot.png", sizeof v.shot_path - 1);
  v.shot_path[sizeof v.shot_path - 1] = 0;
  v.shot_pending = true;
}

bool psx_video_take_present_shot(char* path, uint32_t size) {
  VideoObjects& v = g_video;
  if (!v.shot_pending || path == nullptr || size == 0) return false;
  std::strncpy(path, v.shot_path, size - 1);
  path[size - 1] = 0;
  v.shot_pending = false;
  return true;
}

void psx_video_store_shot_result(int32_t ok) {
  g_video.shot_result = ok;
  g_shot_count.fetch_add(1);
}
int32_t psx_video_shot_result() { return g_video.shot_result; }
uint32_t psx_video_shot_count() { return g_shot_count.load(); }

void psx_video_release() {
  VideoObjects& v = g_video;
  sdl_host_texture_destroy(v.texture);
  sdl_host_renderer_destroy(v.renderer);
  std::free(v.pixels);
  v = VideoObjects{};
}
