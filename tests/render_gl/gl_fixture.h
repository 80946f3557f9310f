// A hidden SDL window that can take a GL 3.3 core context (Xvfb and Mesa's
// llvmpipe in CI), the pipeline started on it at a chosen scale, and small
// helpers to read GL results back.  Every GL test runs in its own process.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/host_env.h"
#include "platform/sdl_host.h"
#include "render_gl/gl_api.h"
#include "render_gl/gl_pipeline.h"
#include "gpu/gpu_ports.h"

// The display as the guest sets it through GP1: 320 x 240 at (0, 0), 24-bit
// or 15-bit.  The 24-bit movie tracking reads the GPU's display state.
inline void gl_test_display(bool depth24) {
  gp1_write(0x05000000);  // display start (0, 0)
  gp1_write(0x06C60260);  // horizontal range 0x260..0xC60: 320 pixels
  gp1_write(0x07040010);  // vertical range 16..256: 240 lines
  gp1_write(0x08000001u | (depth24 ? 0x10u : 0u));
}

struct GlTestWindow {
  SDL_Window* window = nullptr;

  // Fails the test with the reason when no display or GL window exists.
  bool open() {
    // Xvfb now and then refuses a connection while several test processes
    // open displays at once; a short retry tells that from a missing display.
    bool started = sdl_host_video_start();
    for (int attempt = 0; !started && attempt < 10; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      started = sdl_host_video_start();
    }
    if (!started) {
      ADD_FAILURE() << "no video driver (run under xvfb-run with SDL_VIDEODRIVER=x11): " << sdl_host_last_error();
      return false;
    }
    sdl_host_gl_request_core_context();
    const char* error = "";
    if (!sdl_host_create_window("vantorine-test", 64, 64, true, true, &error)) {
      ADD_FAILURE() << "no GL window: " << error;
      return false;
    }
    window = sdl_host_window();
    return true;
  }
  ~GlTestWindow() {
    if (g_gl_pipeline.context.load()) gl_pipeline_shutdown();
    if (window) sdl_host_destroy_window();
    // SDL's video stays up for the rest of the process: reopening the X
    // display for every test of a long run is what Xvfb handles worst.
  }
};

// Starts the pipeline at `scale` with stdout captured into *lines.
inline int start_pipeline(GlTestWindow& w, int scale, std::string* lines) {
  gl_pipeline_request_scale(scale);
  testing::internal::CaptureStdout();
  int ok = gl_pipeline_init(w.window);
  std::string out = testing::internal::GetCapturedStdout();
  if (lines) *lines = out;
  return ok;
}

inline void set_env(const char* name, const char* value) {
  if (value)
    host_env_set(name, value);
  else
    host_env_unset(name);
}

// RGBA8 pixels of the colour attachment of `fbo`, rows bottom-up as GL has them.
inline std::vector<uint8_t> read_rgba(GLuint fbo, int x, int y, int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  g_gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
  g_gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  g_gl.ReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  g_gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
  return px;
}

inline void upload_rgba(GLuint texture, int x, int y, int w, int h, const void* pixels) {
  g_gl.BindTexture(GL_TEXTURE_2D, texture);
  g_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  g_gl.TexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  g_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
}
