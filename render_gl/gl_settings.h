// The OpenGL renderer's settings and query entry points: values start-up,
// the frame service, the debug port, the GPU emulation and mods set or
// read, the render-thread queueing decision every GL proxy asks first, and
// a few counters.  Out-of-range values are clamped or replaced, never
// rejected.  The values live in GlPipelineState::settings.
#pragma once
#include <GL/glcorearb.h>

#include <cstdint>

struct GlSettings {
  int32_t post_aa = 0;                  // 0 off, 1 FXAA, 2 high-quality FXAA
  uint8_t wide_fast = 1;                // native-wide fast path
  uint8_t pgxp_depth = 0;               // PGXP depth test
  uint8_t pgxp_depth_clean = 0;         // depth buffer known clear (mask-stencil state's)
  int32_t pgxp_depth_reason = 0;        // last depth-clear reason (0 config)
  uint8_t prim_sz_present = 0;          // the current primitive carries SZ values
  uint8_t pgxp_color_perspective = 0;   // perspective-correct vertex colour
  int32_t pgxp_seam = 0;                // seam mode 0..2
  float pgxp_depth_threshold = 4096.0f; // SZ jump that clears depth; <= 0 off
  uint64_t pgxp_clear_reasons[5] = {};  // clears by reason: config, area, fill, threshold, present
  uint64_t pgxp_depth_triangles = 0, pgxp_depth_clears = 0, pgxp_seam_triangles = 0;
  uint8_t texture_window_batching = 0;
  uint64_t batch_breaks[9] = {};        // [0] textured flushes, [1..8] textured break counters
  uint8_t texture_lod = 0;              // LOD footprint sampling
  int32_t anisotropy = 1;               // 1..16
  uint8_t accurate_blending = 1;        // surfaces in the k*8/255 basis
  int32_t dithering = 1;                // 0 off, 1 by native position, 2 by output pixel
  uint8_t fmv_chroma = 0;
  uint8_t present_d24 = 0;              // 24-bit displays presented through GL
  int32_t fmv_filter = 0;               // 0..3
  int32_t aspect_w = 4, aspect_h = 3;   // display aspect
  uint8_t scanlines = 0;
  float scanline_strength = 0.5f;       // 0..1
  float post_gamma = 1.0f;              // 0.5..3.0
  float bloom_strength = 0.0f;          // post-effect bloom (its setter comes with the presets)
  uint32_t texture_bank = 0;            // current bank texture (GL name), 0 = none
  uint8_t live_clut = 0;
  uint64_t wide_triangle_recoveries = 0, fmv_chroma_frames = 0, post_aa_passes = 0;
  int32_t ws_sent[3] = {-1, -1, -1};    // last widescreen triple sent to the render thread
  uint8_t wide_target_selected = 0;     // a native-wide surface is the draw target
  uint8_t hd_texture_mode = 0;          // software pass at 1x, no readback
  uint8_t cpu_auth_dual = 0;            // the CPU-authoritative dual raster
};

// Queueing decision of the GL proxies: 1 queue a record, 0 call directly.
[[nodiscard]] int32_t render_thread_queueing();
void psx_gl_note_wide_triangle_recovery(uint32_t word);
[[nodiscard]] uint64_t wide_triangle_recovery_count();

int32_t post_aa(int32_t mode);
[[nodiscard]] int32_t post_aa_mode();
[[nodiscard]] uint64_t post_aa_stats();
[[nodiscard]] double post_aa_gpu_ms();
int32_t set_wide_fast(int32_t on);
[[nodiscard]] int32_t wide_fast();
[[nodiscard]] int32_t psx_gl_pgxp_render_wanted();
int32_t set_pgxp_depth(int32_t on);
[[nodiscard]] int32_t pgxp_depth();
int32_t set_pgxp_color_perspective(int32_t on);
[[nodiscard]] int32_t pgxp_color_perspective();
int32_t set_pgxp_seam(int32_t mode);
[[nodiscard]] int32_t pgxp_seam();
void set_pgxp_depth_threshold(float threshold);
[[nodiscard]] float pgxp_depth_threshold();
void pgxp_depth_clear_reasons(uint64_t out[5]);
void pgxp_render_stats(uint64_t* depth_triangles, uint64_t* depth_clears, uint64_t* seam_triangles);
int32_t set_texture_window_batching(int32_t on);
[[nodiscard]] int32_t texture_window_batching();
uint64_t batch_diag(uint64_t out[9]);
void texture_lod(int32_t on, int32_t anisotropy);
[[nodiscard]] int32_t texture_lod_on();
[[nodiscard]] int32_t texture_lod_anisotropy();
void accurate_blending(int32_t on);
[[nodiscard]] int32_t accurate_blending_on();
void dithering(int32_t mode);
[[nodiscard]] int32_t dithering_mode();
int32_t fmv_chroma(int32_t on);
[[nodiscard]] int32_t fmv_chroma_on();
[[nodiscard]] uint64_t fmv_chroma_stats();
int32_t present_d24(int32_t on);
[[nodiscard]] int32_t present_d24_on();
void set_fmv_filter(int32_t mode);
[[nodiscard]] int32_t fmv_filter();
int32_t set_display_aspect(int32_t w, int32_t h);
void display_aspect(int32_t* w, int32_t* h);
int32_t set_scanlines(int32_t on, float strength);
void scanlines(int32_t* on, float* strength);
void set_post_gamma(float gamma);
[[nodiscard]] float post_gamma();
[[nodiscard]] int32_t select_texture_bank(uint32_t bank);
[[nodiscard]] int32_t select_texture_bank_live_clut(uint32_t bank);
[[nodiscard]] int32_t psx_gl_wide_target_active();
[[nodiscard]] int32_t psx_gl_texture_banks_usable();
[[nodiscard]] int32_t psx_gl_clamp_wide_aspect(int32_t base_width, int32_t* aspect_w, int32_t* aspect_h);

// Sets u_accurate / u_dither / u_aniso in the primitive programs from the
// stored values (set-up calls them once the programs exist).
void gl_settings_apply_accurate();
void gl_settings_apply_dither();
void gl_settings_apply_aniso();
// Forgets the bank textures' names and the widescreen triple (their GL
// objects go with the context).
void gl_settings_reset_objects();
