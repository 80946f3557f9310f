// The interpreter's widescreen hooks: the engine's site tables asked per
// instruction kind, in the order the translated code's hooks apply them,
// and the detected backdrop clip sites (cached per pc, scanned on a miss).
//
// Sections: helpers; result sites; ALU; branches; loads and stores.
//
// Called from mips_interpret only while psx_interp_ws_enabled is set; locals
// stay trivially destructible (a guest escape may cross these frames).
#include "core/interp_widescreen.h"

#include "core/code_text_guard.h"
#include "core/guest_context.h"
#include "core/memory_map.h"
#include "gpu/widescreen.h"
#include "gpu/ws_sites.h"

uint32_t psx_interp_ws_enabled;

namespace {

// ---- Helpers ----

inline uint32_t op_rs(uint32_t w) { return (w >> 21) & 31; }
inline uint32_t op_rt(uint32_t w) { return (w >> 16) & 31; }
inline uint32_t op_rd(uint32_t w) { return (w >> 11) & 31; }
inline int32_t simm(uint32_t w) { return int16_t(w & 0xFFFF); }

// This title's backdrop bookkeeping, logged with each applied site: the
// layer extent in the low half of r23, the camera x in the scratchpad, the
// count byte of the display-list record at r16, the base in r20.
constexpr uint32_t kCameraWord = 0x1F800174u;

uint32_t peek_word(uint32_t address) {
  uint32_t v = 0;
  return psx_mem_peek32(address & ~3u, &v) ? v : 0;
}

uint32_t peek_byte(uint32_t address) { return (peek_word(address) >> (8 * (address & 3))) & 0xFF; }

// The kind and delta of pc's detected clip site: one cache probe, or a scan
// of the words around it when the word or the tracking generation changed.
const InterpWsResultEntry& result_entry(uint32_t pc, uint32_t word) {
  uint32_t generation = g_dirty.generation;
  InterpWsResultEntry& e = g_interp_ws.result_sites[(pc >> 2) & (kInterpWsCacheEntries - 1)];
  if (e.valid && e.address == pc && e.generation == generation && e.word == word) return e;
  g_interp_ws.scans++;
  uint32_t phys = pc & 0x1FFFFFFFu;
  psx_interp_ws_window_load(phys, 0x200, 0x204, kInterpWsWindowWords);
  InterpWsSite sites[kInterpWsMaxSites];
  uint32_t n = psx_interp_ws_scan_window(sites);
  uint32_t key = phys < 0x800000u ? phys & g_mem.ram_mask : phys;
  int8_t kind = 0;
  int32_t delta = 0;
  for (uint32_t i = 0; i < n; i++) {
    if (sites[i].address == key) {
      kind = int8_t(sites[i].kind);
      delta = sites[i].delta;
      break;
    }
  }
  e = {pc, generation, word, 1, kind, delta};
  return e;
}

// ---- ALU ----

uint32_t compare_slt(GuestCpuContext* ctx, uint32_t pc, uint32_t word, uint32_t result) {
  int32_t s = int32_t(ctx->gpr[op_rs(word)]), t = int32_t(ctx->gpr[op_rt(word)]);
  int r = int(result), out = 0;
  if (psx_ws_scale_compare(pc, word, s, t, &out)) r = out;
  if ((word & 63) == 0x2A && psx_ws_aspect_cone_compare(ctx->gpr, pc, word, r, &out)) r = out;
  if (psx_ws_keep_compare(pc, word, r, &out)) r = out;
  return uint32_t(r);
}

bool auto_width_compare(uint32_t pc, uint32_t word) {
  return psx_ws_auto_screen_x() && psx_ws_is_screen_w_imm(word & 0xFFFF) && psx_interp_ws_pattern_store(pc);
}

uint32_t compare_slti(GuestCpuContext* ctx, uint32_t pc, uint32_t word, uint32_t result) {
  int32_t s = int32_t(ctx->gpr[op_rs(word)]);
  int32_t imm = simm(word);
  int r = int(result), out = 0;
  bool listed = false;
  if (psx_ws_aspect_cone_compare(ctx->gpr, pc, word, r, &out)) {
    r = out;
    listed = true;
  }
  if (psx_ws_keep_compare(pc, word, r, &out)) {
    r = out;
    listed = true;
  }
  if (listed) return uint32_t(r);
  if (psx_ws_is_depth_site(pc)) return s < psx_ws_scale_x(imm) ? 1 : 0;
  if (psx_ws_is_slti_lower_site(pc)) return psx_ws_slti_lower_widened(s, word) ? 1 : 0;
  if (psx_ws_is_slti_site(pc) || auto_width_compare(pc, word)) return psx_ws_slti_widened(s, imm) ? 1 : 0;
  return result;
}

uint32_t compare_sltiu(GuestCpuContext* ctx, uint32_t pc, uint32_t word, uint32_t result) {
  uint32_t s = ctx->gpr[op_rs(word)];
  int32_t imm = simm(word);
  int out = 0;
  if (psx_ws_keep_compare(pc, word, int(result), &out)) return uint32_t(out);
  if (psx_ws_is_depth_site(pc)) return s < uint32_t(psx_ws_scale_x(imm)) ? 1 : 0;
  if (psx_ws_is_vxrange_site(pc)) return psx_ws_vxrange_widened(int32_t(s), word) ? 1 : 0;
  if (psx_ws_is_range_site(pc)) return s < uint32_t(imm) + 2u * uint32_t(psx_ws_activation_extension()) ? 1 : 0;
  if (auto_width_compare(pc, word)) return psx_ws_sltiu_widened(int32_t(s), imm) ? 1 : 0;
  return result;
}

uint32_t add_immediate(uint32_t pc, uint32_t word, uint32_t result) {
  int out = 0;
  if (psx_ws_angle_immediate(pc, word, &out)) return uint32_t(out);
  if ((word >> 26) == 0x09 && op_rs(word) == 0 && op_rt(word) != 0 && psx_ws_is_signed_x_bound(pc, word))
    return uint32_t(psx_ws_widen_signed_bound(simm(word)));
  if (psx_ws_is_patch_site(pc)) result -= uint32_t(psx_ws_activation_extension());
  if (psx_ws_is_bias_site(pc)) result += uint32_t(psx_ws_activation_extension());
  return result;
}

}  // namespace

// ---- Result sites ----

bool psx_interp_ws_result_site(GuestCpuContext* ctx, uint32_t pc, uint32_t word) {
  if (!psx_ws_auto_backdrop_active()) return false;
  const InterpWsResultEntry& site = result_entry(pc, word);
  if (site.kind == 0) return false;
  uint32_t* r = ctx->gpr;
  const uint32_t op = word >> 26;
  uint32_t input, dest;
  if (op == 0x08 || op == 0x09) {
    input = r[op_rs(word)] + uint32_t(simm(word));
    dest = op_rt(word);
  } else {
    input = r[op_rt(word) != 0 ? op_rt(word) : op_rs(word)];
    dest = op_rd(word);
  }
  psx_ws_clip_adjusted = 1;
  int32_t result = psx_ws_backdrop_edge(int32_t(input), site.kind == 2 ? 1 : 0, site.delta);
  r[dest] = uint32_t(result);
  r[0] = 0;
  const int32_t extent = int16_t(r[23] & 0xFFFF);
  const int32_t camera = int16_t(peek_word(kCameraWord) >> 16);
  const uint32_t base = r[20], list = r[16];
  psx_ws_backdrop_ring_add(pc, site.kind, site.delta, int32_t(input), result, extent, camera,
                           int32_t(peek_byte(list + 3)), base, list);
  if (extent >= 1 && extent <= 256)
    psx_ws_backdrop_range = {base, peek_word(base + 4u * uint32_t(extent)) + base + 0x400u};
  return true;
}

uint32_t psx_interp_ws_alu(GuestCpuContext* ctx, uint32_t pc, uint32_t word, uint32_t result) {
  switch (word >> 26) {
    case 0x00:
      switch (word & 63) {
        case 0x22:
        case 0x23:
          if (op_rs(word) == 0 && psx_ws_is_negsub_site(pc))
            return 0u - (ctx->gpr[op_rt(word)] + uint32_t(psx_ws_extension_raw()));
          return result;
        case 0x2A:
        case 0x2B:
          return compare_slt(ctx, pc, word, result);
        default:
          return result;
      }
    case 0x08:
    case 0x09:
      return add_immediate(pc, word, result);
    case 0x0A:
      return compare_slti(ctx, pc, word, result);
    case 0x0B:
      return compare_sltiu(ctx, pc, word, result);
    case 0x0D:
      if (op_rs(word) == 0 && op_rt(word) != 0 && psx_ws_is_signed_x_bound(pc, word))
        return uint32_t(psx_ws_widen_signed_bound(int32_t(word & 0xFFFF)));
      return result;
    case 0x0F:
      if (psx_ws_is_signed_x_bound(pc, word)) return uint32_t(psx_ws_widen_upper_bound(int32_t(word << 16)));
      return result;
    default:
      return result;
  }
}

// ---- Branches ----

bool psx_interp_ws_branch(GuestCpuContext* ctx, uint32_t pc, uint32_t word, bool taken) {
  const uint32_t op = word >> 26;
  const int32_t s = int32_t(ctx->gpr[op_rs(word)]);
  if (op == 0x01) {
    const uint32_t rt = op_rt(word);
    if (rt == 0 && (psx_ws_is_bltz_site(pc) || (psx_ws_auto_screen_x() && psx_interp_ws_pattern_full(pc))))
      taken = psx_ws_bltz_widened(s) != 0;
    else if (rt == 1 && psx_ws_is_bgez_site(pc))
      taken = psx_ws_bgez_widened(s) != 0;
  }
  if (taken && psx_ws_is_branch_keep_site(pc) && psx_ws_extension_raw() > 0) taken = false;
  if (op == 0x05) return psx_ws_masked_reject_branch(pc, word, s, taken ? 1 : 0) != 0;
  if (op == 0x01 || op == 0x06 || op == 0x07) return psx_ws_branch_override(pc, word, s, taken ? 1 : 0) != 0;
  return taken;
}

// ---- Loads and stores ----

uint32_t psx_interp_ws_halfword(uint32_t pc, uint32_t value) {
  if (psx_ws_is_clip_edge_site(pc)) return uint32_t(psx_ws_clip_edge(int32_t(value), psx_ws_clip_edge_width()));
  return value;
}

uint32_t psx_interp_ws_load(uint32_t pc, uint32_t word, uint32_t value) {
  if ((word >> 26) == 0x23) {
    if (psx_ws_is_half_width_pc(pc)) return uint32_t(psx_ws_widen_half_width(int32_t(value)));
    if (psx_ws_is_plane_nx_site(pc)) return uint32_t(psx_ws_squash_x(int32_t(value)));
    if (psx_ws_is_xclip_load_site(pc)) return uint32_t(psx_ws_xclip_bound(int32_t(value)));
  }
  return psx_interp_ws_halfword(pc, value);
}

uint32_t psx_interp_ws_store_half(uint32_t pc, uint32_t value) {
  if (psx_ws_is_x_store_site(pc)) return uint32_t(psx_ws_store_x(int16_t(value & 0xFFFF)));
  return value;
}
