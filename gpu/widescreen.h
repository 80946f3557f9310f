// Widescreen services of the GPU front end that the GTE and the interpreter
// ask: the per-frame 3D-activity count, the per-draw decision, the side
// extension and the x transforms.  (Only the entries these callers need are
// declared so far; the GPU issue completes it.)
#pragma once
#include <cstdint>

// Adds projected vertices to the current frame's 3D-activity count.
void psx_ws_count_gte_work(uint32_t amount);
// 1 when the current draw must stay 4:3, 0 when it may be widened.
int psx_ws_draw_suppressed();
// Non-zero while the widescreen view is extended horizontally.
int psx_ws_extension_active();
// Re-evaluates whether PGXP tracking must be on (forced, geometry
// correction, widescreen or requested) and switches it.
void psx_ws_apply_pgxp_shadow();

// Configures the target aspect W:H and the mode (0 off, 1 projection
// widening, 2 native wide).
void psx_ws_configure(int w, int h, int sprite_anchor_addr, int hud_sprite_squash, int mode);
// Native-wide presentation for the netplay vertical split on or off; player
// 1 marks the second player's half.
void psx_ws_set_native(int on, int player);
// Fixed side extension in pixels; -1 returns to the computed one.
void psx_ws_set_scale_override(int pixels);
// Guard pixels added to the side extension, and on top of it for
// activation tests (each clamped to 0..256).
void psx_ws_set_bias_px(int pixels);
void psx_ws_set_bias_px_alt(int pixels);
// The side extension E in pixels (0 when the frame is not widened).
int psx_ws_extension_raw();
// E plus the activation guard pixels while E > 0, else 0.
int psx_ws_activation_extension();
// x scaled by 3W/4H, and its inverse, to the nearest integer (halves away
// from zero); unchanged while the frame is not widened.
int psx_ws_scale_x(int x);
int psx_ws_squash_x(int x);
// A loaded half-screen width widened for the split-screen viewport.
int psx_ws_widen_half_width(int v);

// The configured mode (0 off, 1 projection widening, 2 native wide).
int psx_ws_mode();
// The title configuration's `clear_reveal` switch, and its value.
void psx_ws_set_flag_mode2(int on);
int psx_ws_clear_reveal();
// Lets the engine set the renderer's side-buffer layout and pick the wide
// render target for the current draw area and display.
void psx_ws_apply_renderer();
// 1 when the widescreen engine holds a fresh anchor entry for the current
// GP0 packet, else 0.
int psx_ws_prim_anchor_lookup();
// Extra pixels per side in native-wide mode (0 otherwise).
int psx_ws_side_margin();
