// The widescreen engine's code sites: the address tables loaded from the
// title configuration (the interpreter asks them before each listed kind of
// instruction), the site hooks that compute a replacement result from the
// side extension, the instruction-pattern predicates that find screen-x clip
// tests, and the automatic backdrop edge with its record ring.  Translated
// code calls the hooks directly; the tables serve interpreted code only.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- Site tables ----
// Address sets: masked to 0x1FFFFFFF, sorted, duplicates dropped, at most
// 256 each (a longer list is cut, with a message naming the table).
void psx_ws_set_bias_sites(const uint32_t* bias, int n_bias, const uint32_t* slti, int n_slti,
                           const uint32_t* range, int n_range);
void psx_ws_set_slti_lower_sites(const uint32_t* values, int n);
void psx_ws_set_negsub_sites(const uint32_t* values, int n);
void psx_ws_set_vxrange_sites(const uint32_t* values, int n);
void psx_ws_set_depth_sites(const uint32_t* values, int n);
void psx_ws_set_plane_nx_sites(const uint32_t* values, int n);
void psx_ws_set_xclip_load_sites(const uint32_t* values, int n);
void psx_ws_set_branch_sites(const uint32_t* bltz, int n_bltz, const uint32_t* bgez, int n_bgez,
                             const uint32_t* keep, int n_keep);
// Returns the clip-edge width stored (width, or 320 when width is 0).
int psx_ws_set_clip_edge_sites(const uint32_t* values, int n, int width);
int psx_ws_clip_edge_width();
// The bias_lower set (subtracts the activation extension).
void psx_ws_set_patch_sites(const uint32_t* values, int n);

int psx_ws_is_bias_site(uint32_t pc);
int psx_ws_is_patch_site(uint32_t pc);
int psx_ws_is_range_site(uint32_t pc);
int psx_ws_is_slti_site(uint32_t pc);
int psx_ws_is_slti_lower_site(uint32_t pc);
int psx_ws_is_negsub_site(uint32_t pc);
int psx_ws_is_vxrange_site(uint32_t pc);
int psx_ws_is_depth_site(uint32_t pc);
int psx_ws_is_plane_nx_site(uint32_t pc);
int psx_ws_is_xclip_load_site(uint32_t pc);
int psx_ws_is_bltz_site(uint32_t pc);
int psx_ws_is_bgez_site(uint32_t pc);
int psx_ws_is_branch_keep_site(uint32_t pc);
int psx_ws_is_clip_edge_site(uint32_t pc);

// Keyed tables: an entry applies only where the fetched word equals the
// expected word.
void psx_ws_set_masked_reject_sites(const uint32_t* addresses, const uint32_t* expected, const uint32_t* masks,
                                    uint32_t n);
void psx_ws_set_keep_sites(const uint32_t* addresses, const uint32_t* expected, const int32_t* results, int n);
// operands: 0 = rs, 1 = rt; half extents 1..1024.
void psx_ws_set_scale_sites(const uint32_t* addresses, const uint32_t* expected, const int32_t* operands,
                            const int32_t* half_extents, int n);
void psx_ws_set_angle_sites(const uint32_t* addresses, const uint32_t* expected, int n);
void psx_ws_set_signed_x_bounds(const uint32_t* addresses, const uint32_t* expected, int n);
int psx_ws_is_signed_x_bound(uint32_t pc, uint32_t insn);

// Small linear lists.
void psx_ws_set_x_store_sites(const uint32_t* addresses, int n);
int psx_ws_is_x_store_site(uint32_t pc);
void psx_ws_set_screen_imms(const uint32_t* w, int nw, const uint32_t* h, int nh);
int psx_ws_is_screen_w_imm(uint32_t value);
void psx_ws_set_half_width_pcs(const uint32_t* pcs, int n);
int psx_ws_is_half_width_pc(uint32_t pc);

// The auto-detection switches: screen-x clip tests found by pattern, and the
// backdrop clip sites of interpreted code.
void psx_ws_set_auto_flags(int screen_x, int backdrop);
int psx_ws_auto_screen_x();

// Pattern predicates over a window of guest instruction words: the window
// holds an SLTI/SLTIU against a screen width and one against a screen
// height; the word at i is a BLTZ that clips against the screen's left edge.
int psx_ws_match_store_pattern(const uint32_t* words, int n);
int psx_ws_match_clip_branch(const uint32_t* words, int n, int i);

// ---- Site hooks ----
// Each gives the guest's own result while the side extension E is 0 or less.
int psx_ws_widen_signed_bound(int v);
int psx_ws_widen_upper_bound(int v);
int psx_ws_xclip_bound(int v);
int psx_ws_widen_angle(int angle);
int psx_ws_branch_override(uint32_t pc, uint32_t insn, int reg, int taken);
int psx_ws_store_x(int v);
int psx_ws_bltz_widened(int rs);
int psx_ws_bgez_widened(int rs);
int psx_ws_slti_widened(int rs, int imm);
int psx_ws_slti_lower_widened(int rs, uint32_t insn);
int psx_ws_sltiu_widened(int rs, int imm);
int psx_ws_vxrange_widened(int rs, uint32_t insn);
int psx_ws_clip_edge(int v, int width);
int psx_ws_scale_operand(int v, int half_extent);
// Keyed hooks: 0 when (pc, insn) is not listed; result may be null for a
// membership test.
int psx_ws_masked_reject_branch(uint32_t pc, uint32_t insn, int rs, int taken);
int psx_ws_keep_compare(uint32_t pc, uint32_t insn, int computed, int* result);
int psx_ws_scale_compare(uint32_t pc, uint32_t insn, int rs, int rt, int* result);
int psx_ws_angle_immediate(uint32_t pc, uint32_t insn, int* result);
// The view-cone compare of an SLT/SLTI site; regs is the guest register block.
int psx_ws_aspect_cone_compare(const uint32_t* regs, uint32_t pc, uint32_t insn, int computed, int* result);

// ---- Backdrop edge ----
// Auto backdrop on, native-wide mode and the draw not suppressed: the
// interpreter looks for backdrop clip sites.
int psx_ws_auto_backdrop_active();
// 0 or -2 (edges extended by the side extension).
void psx_ws_set_backdrop_side_mode(int on);
// The clip coordinate v of a left (right = 0) or right edge moved outward.
int psx_ws_backdrop_edge(int v, int right, int mag);
void psx_ws_backdrop_ring_add(uint32_t pc, int k, int wc, int o, int fin, int ext, int cam, int cnt, uint32_t base,
                              uint32_t dl);
// "seq", "n" and "ents" members of the ring, oldest first; the length written.
int psx_ws_backdrop_ring_json(char* buf, int len);

// Set to 1 by the interpreter before it calls psx_ws_backdrop_edge for a
// site it records itself; the call clears it.
extern uint32_t psx_ws_clip_adjusted;
// The guest range last noted at an interpreted backdrop site.
struct WsBackdropRange {
  uint32_t bd_lo;  // the site's base address
  uint32_t bd_hi;  // bd_lo + the word at bd_lo + 4 x index + 0x400
};
extern WsBackdropRange psx_ws_backdrop_range;

// Empties every table and restores the start values (tests).
void psx_ws_sites_reset_for_tests();
