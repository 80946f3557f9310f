// The OpenGL renderer's global block, `GlPipelineState`, and its set-up
// and teardown: context, entry points, the internal scale, the
// high-resolution VRAM surface and its companions, the programs and vertex
// arrays.  Also the small GL object helpers every GL file uses
// (gl_program_build, gl_fbo_attach_check, gl_texture_create) and the
// renderer entry points for swap interval and bezel.
#pragma once
#include <GL/glcorearb.h>

#include <atomic>
#include <cstdint>

#include "render_gl/gl_settings.h"

struct SDL_Window;

constexpr int32_t kGlMaxPresentSlots = 4;

// Uniform locations looked up once at set-up (-1 = the program has none).
struct GlPresentLocations {
  GLint tex, uv_rect, tex_size, sharp_scale, sharp, gamma, chroma, scanline, scanline_strength, scanline_lines,
      scanline_scale;
};
struct GlBlendLocations {
  GLint scanline, scanline_strength, scanline_lines, scanline_scale, prev, curr, alpha, uv_rect, blend_mode, gamma;
};
// flat_program and textured_program; the textured-only ones stay -1 for the flat program.
struct GlPrimitiveLocations {
  GLint vram, palette, semipass, semimode, maskset, aniso, hd_texture, bcls, badd, xoff, xhalf, xscale, xcenter,
      shift, zbias, accurate, dither;
};
// copy_program and wide_copy_program.
struct GlCopyLocations {
  GLint src, stp_pass, maskset, src_div, src_off, shift, xoff, xhalf;
};
struct GlPackLocations {
  GLint hr, scale;
};
struct GlMaskLocations {
  GLint src, off;
};

// One replacement for the default framebuffer while the present thread runs.
struct GlPresentSlot {
  GLuint texture, renderbuffer, fbo;
  int32_t width, height;    // drawable size the slot was made for
  uint32_t reallocations;   // times the slot's objects were (re)made
};

struct GlPipelineState {
  // ---- scales and limits (written on the thread owning the context) ----
  int32_t requested_scale = 1;              // 1..32, from the renderer's set_scale slot
  std::atomic<int32_t> effective_scale{1};  // scale of the displayed picture; never 0
  int32_t hr_scale = 1;                     // scale of hr_surface's content (1 in window mode)
  std::atomic<int32_t> hr_surface_scale{0}; // scale hr_surface is allocated at; 0 = none
  int32_t gl_max_dim = 0;                   // largest surface side the GL accepts; 0 = not reported
  std::atomic<int32_t> gl_clamp_reason{0};  // GlClampReason bits
  int32_t gl_alloc_retries = 0;             // failed start-up allocations of hr_surface
  uint64_t vram_budget_bytes = 0;           // 0 = no budget (gl_budget_mib = this / 1 MiB)
  uint8_t windowed = 0;                     // 1 = high-resolution window mode
  std::atomic<uint8_t> renderer_active{0};  // 1 between a successful init and the teardown
  std::atomic<void*> context{nullptr};      // the GL context; null when none
  SDL_Window* window = nullptr;             // window passed to gl_pipeline_init
  float sample_shift_hr = 0.484375f;        // 0.5/s - 1/64 for hr_scale
  float sample_shift_effective = 0.484375f; // the same for effective_scale
  GLenum last_fbo_status = 0;               // completeness of the last gl_fbo_attach_check
  // ---- swap interval ----
  int32_t swap_interval = 1;                // stored interval; negative = adaptive
  std::atomic<uint32_t> swap_interval_generation{0};  // raised by set_swap_interval
  // ---- surfaces and textures (GL names; 0 = none) ----
  GLuint hr_color = 0, hr_depth_stencil = 0, hr_fbo = 0;  // hr_surface, 1024s x 512s
  GLuint upload_texture = 0;                // RGBA8 1024 x 512: CPU-written VRAM colour
  GLuint vram_raw = 0, vram_raw_fbo = 0;    // R16UI 1024 x 512: raw VRAM words
  GLuint copy_scratch = 0, copy_scratch_fbo = 0;
  int32_t copy_scratch_width = 0, copy_scratch_height = 0;
  uint8_t copy_scratch_refused = 0;         // the once-only "refused" notes of both scratches
  GLuint window_copy_scratch = 0, window_copy_scratch_fbo = 0;
  int32_t window_copy_scratch_width = 0, window_copy_scratch_height = 0;
  uint8_t window_copy_scratch_refused = 0;
  GLuint display_texture = 0;               // presentation uploads CPU pictures here
  int32_t display_texture_width = 0, display_texture_height = 0;
  GLuint blend_capture[3] = {0, 0, 0};      // temporal-blend captures
  GLuint bezel_texture = 0;                 // RGBA8 artwork, linear
  GlPresentSlot present_slots[kGlMaxPresentSlots] = {};
  GLenum present_slot_format = GL_RGBA8;    // GL_RGB8 when the default framebuffer has no alpha
  uint16_t* cpu_vram = nullptr;            // the CPU VRAM the renderer keeps coherent (init slot); null = g_vram
  int32_t wide_layout_width = 0;           // native-wide surface width in native pixels (set_wide_layout)
  uint8_t* upload_buffer = nullptr;         // 1024 x 512 x 4 bytes for 16-bit to RGBA8
  // ---- programs and vertex arrays ----
  GLuint present_program = 0, blend_program = 0, flat_program = 0, textured_program = 0, copy_program = 0,
         wide_copy_program = 0, pack_program = 0, mask_program = 0;
  GLuint present_vao = 0, fullscreen_vao = 0;
  GLuint flat_vao = 0, flat_vbo = 0, textured_vao = 0, textured_vbo = 0, rect_vao = 0, rect_vbo = 0;
  GlPresentLocations present_loc{};
  GlBlendLocations blend_loc{};
  GlPrimitiveLocations flat_loc{};
  GlPrimitiveLocations textured_loc{};
  GlCopyLocations copy_loc{};
  GlCopyLocations wide_copy_loc{};
  GlPackLocations pack_loc{};
  GlMaskLocations mask_loc{};
  // ---- dynamic resolution (its own issue builds the steps) ----
  uint8_t dynres_requested = 0;             // set_dynamic_resolution(non-zero) was called
  int32_t dynres_ceiling = 0;               // highest level; 0 = not armed
  int32_t dynres_pending = 0;               // level waiting to be applied; 0 = none
  GLuint dynres_resample_program = 0;       // resamples a rectangle between scales
  GLint dynres_resample_loc[5] = {-1, -1, -1, -1, -1};  // u_src, u_old, u_new, u_off, u_src_off
  // ---- settings and query values ----
  GlSettings settings;
};

extern GlPipelineState g_gl_pipeline;

// 1 when the pipeline is ready, 0 when it failed (the context, if one was
// made, is destroyed).  Main thread, once per start.
[[nodiscard]] int gl_pipeline_init(SDL_Window* window);
// Releases everything; gl_pipeline_init may run again afterwards.
void gl_pipeline_shutdown();

// The renderer's set_scale slot keeps the value here for the next start.
void gl_pipeline_request_scale(int32_t scale);

void set_swap_interval(int32_t interval);
// -2 without a context or when SDL cannot tell.
[[nodiscard]] int32_t get_swap_interval();
// Tightly packed RGBA bytes; null or an empty size only removes the bezel.
[[nodiscard]] int32_t set_bezel(const uint8_t* rgba, int32_t width, int32_t height);

// 0 on failure (the driver's log was printed).
[[nodiscard]] GLuint gl_program_build(const char* vertex_source, const char* fragment_source, int32_t dual_source);
// Makes *fbo with the texture (and the renderbuffer on the depth-stencil
// attachment when not 0); 1 when complete.  The status is kept in
// g_gl_pipeline.last_fbo_status.
[[nodiscard]] int32_t gl_fbo_attach_check(GLuint* fbo, GLuint color_texture, GLuint depth_stencil_renderbuffer);
// A nearest, clamp-to-edge texture with storage and no data.
[[nodiscard]] GLuint gl_texture_create(GLenum internal_format, int32_t width, int32_t height, GLenum format,
                                       GLenum type);
// The framebuffer of the present slot the producer holds, 0 when none.
[[nodiscard]] GLuint present_slot_fbo();
// Binds framebuffers for every GL Part: framebuffer 0 means the held present
// slot while the present thread runs.
void APIENTRY psx_gl_bind_framebuffer_hook(GLenum target, GLuint framebuffer);

// The render targets of presentation and dynamic resolution (1024s x 512s;
// the _ex form at the native-wide width).  1 on success.
[[nodiscard]] int32_t psx_gl_create_target(int32_t s, GLuint* texture, GLuint* renderbuffer, GLuint* fbo);
[[nodiscard]] int32_t psx_gl_create_target_ex(int32_t s, GLuint* texture, GLuint* renderbuffer, GLuint* fbo);
// Native-wide targets made by psx_gl_create_target_ex.
[[nodiscard]] uint64_t psx_gl_wide_target_creations();
// Draws the rectangle (x, y, w, h) of a source at old_scale into dst_fbo at
// new_scale with dynamic resolution's resample program.
void psx_gl_resample_rect(GLuint src_texture, int32_t src_x, int32_t src_y, int32_t old_scale, GLuint dst_fbo,
                          int32_t x, int32_t y, int32_t w, int32_t h, int32_t new_scale);

// The common acquire of the renderer entry points: parks the render thread
// under `reason` when threaded mode runs and the caller is outside it.
void gl_acquire(const char* reason);
