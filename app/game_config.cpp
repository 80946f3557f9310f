// game.toml reader: one function per section, in file order of the header.
#include "app/game_config.h"

#include <fmt/format.h>
#include <zlib.h>

#include <cctype>
#include <cmath>
#include <set>

#include "platform/toml_read.h"
#include "platform/host_fs.h"
#include "platform/host_paths.h"

namespace {

constexpr uint64_t kMaxGameTomlBytes = 16u << 20;

// ---- MIPS words the site tables expect ----
uint32_t op_of(uint32_t w) { return w >> 26; }
uint32_t rs_of(uint32_t w) { return (w >> 21) & 31; }
uint32_t rt_of(uint32_t w) { return (w >> 16) & 31; }
uint32_t funct_of(uint32_t w) { return w & 63; }
bool is_slt(uint32_t w) { return op_of(w) == 0 && funct_of(w) == 0x2A; }
bool is_sltu(uint32_t w) { return op_of(w) == 0 && funct_of(w) == 0x2B; }
bool is_slti(uint32_t w) { return op_of(w) == 0x0A; }
bool is_sltiu(uint32_t w) { return op_of(w) == 0x0B; }
constexpr uint32_t kOpAddi = 0x08, kOpAddiu = 0x09, kOpOri = 0x0D, kOpLui = 0x0F, kOpBne = 0x05;

[[noreturn]] void fail(const std::string& text) { throw TomlValueError(text); }

// Every keyed table of sites refuses a second entry at the same address.
template <typename T>
void check_unique(const std::vector<T>& rows, const char* table) {
  std::set<uint32_t> seen;
  for (const T& r : rows)
    if (!seen.insert(r.address & 0x1FFFFFFFu).second)
      fail(fmt::format("[[{}]] duplicate address 0x{:08X}", table, r.address));
}

uint32_t need_u32(const TomlValue& row, const std::string& label, const char* key) {
  uint32_t v = 0;
  if (!toml_read_u32(&row, label, key, &v)) toml_fail(label, key, "0..0xFFFFFFFF");
  return v;
}

// ---- [game] ----
void read_game(const TomlValue& root, GameConfig* c) {
  const std::string L = "[game]";
  const TomlValue* t = toml_table(&root, "game", L);
  toml_read_string(t, L, "id", &c->id);
  toml_read_string(t, L, "exe", &c->exe);
  toml_read_u32(t, L, "entry_pc", &c->entry_pc);
  toml_read_string(t, L, "language", &c->language);
  if (toml_read_string_list(t, L, "discs", &c->discs) && c->discs.size() > 8)
    toml_fail(L, "discs", "an array of at most 8 paths");
  toml_read_range(t, L, "max_players", 1, 2, &c->max_players);
}

// ---- [timing] ----
void read_timing(const TomlValue& root, GameConfig* c) {
  const std::string L = "[timing]";
  const TomlValue* t = toml_table(&root, "timing", L);
  toml_read_range(t, L, "guest_cycle_scale", 1, 64, &c->guest_cycle_scale);
  toml_read_bool(t, L, "guest_cycle_scale_gated", &c->guest_cycle_scale_gated);
  bool idle = false;
  if (toml_read_bool(t, L, "idle_skip", &idle)) c->idle_skip = idle;
  const std::string GL = "[[timing.guest_cycle_scale_gate]]";
  if (const TomlArray* gates = toml_table_array(t, "guest_cycle_scale_gate", GL)) {
    if (gates->size() > 8) toml_fail(L, "guest_cycle_scale_gate", "an array of at most 8 tables");
    for (const TomlValue& g : *gates) {
      CycleScaleGate gate{need_u32(g, GL, "addr"), 4, 0xFFFFFFFFu, 0};
      toml_read_u32(&g, GL, "size", &gate.size);
      toml_read_u32(&g, GL, "mask", &gate.mask);
      toml_read_u32(&g, GL, "value", &gate.value);
      if (gate.size != 1 && gate.size != 2 && gate.size != 4) toml_fail(GL, "size", "1, 2 or 4");
      uint32_t phys = gate.addr & 0x1FFFFFFFu;
      if (phys >= 0x800000u || (phys & (gate.size - 1)) != 0)
        toml_fail(GL, "addr", "an aligned main-RAM address");
      c->guest_cycle_scale_gate.push_back(gate);
    }
  }
}

// ---- [load_accel.vsync_query] ----
void read_load_accel(const TomlValue& root, const std::string& path, GameConfig* c) {
  const TomlValue* la = toml_table(&root, "load_accel", "[load_accel]");
  const std::string L = "[load_accel.vsync_query]";
  const TomlValue* t = toml_table(la, "vsync_query", L);
  int given = 0;
  given += toml_read_u32(t, L, "func", &c->vsync_func);
  given += toml_read_u32(t, L, "counter_addr", &c->vsync_counter_addr);
  given += toml_read_u32(t, L, "gpustat_ptr_addr", &c->vsync_gpustat_ptr_addr);
  given += toml_read_u32(t, L, "timer1_ptr_addr", &c->vsync_timer1_ptr_addr);
  given += toml_read_u32(t, L, "timer1_cache_addr", &c->vsync_timer1_cache_addr);
  if (given != 0 && given != 5)
    throw std::runtime_error(fmt::format("{}: [load_accel.vsync_query] func, counter_addr, gpustat_ptr_addr, "
                                         "timer1_ptr_addr, and timer1_cache_addr must be set together",
                                         path));
  c->vsync_query_set = given == 5;
  toml_read_u32_list(t, L, "event_horizon_sites", &c->event_horizon_sites);
  toml_read_u32_list(t, L, "event_horizon_extra_sites", &c->event_horizon_extra_sites);
}

// ---- [controller] ----
void read_controller(const TomlValue& root, GameConfig* c) {
  const std::string L = "[controller]";
  const TomlValue* t = toml_table(&root, "controller", L);
  toml_read_bool(t, L, "legacy_pad_config", &c->legacy_pad_config);
  bool b = false;
  if (toml_read_bool(t, L, "multitap_analog", &b)) c->multitap_analog = b;
  int64_t n = 0;
  if (toml_read_int(t, L, "multitap_port", INT32_MIN, INT32_MAX, &n)) c->multitap_port = n;
  uint32_t u = 0;
  if (toml_read_range(t, L, "deadzone", 0, 32767, &u)) c->deadzone = u;
  if (toml_read_range(t, L, "anti_deadzone", 0, 32767, &u)) c->anti_deadzone = u;
  toml_read_string(t, L, "player1_device", &c->player_device[0]);
  toml_read_string(t, L, "player2_device", &c->player_device[1]);
  const char* mode_keys[2] = {"player1_mode", "player2_mode"};
  for (int i = 0; i < 2; i++) {
    if (toml_read_string(t, L, mode_keys[i], &c->player_mode[i]) && c->player_mode[i] != "analog" &&
        c->player_mode[i] != "digital" && c->player_mode[i] != "digital_fixed")
      toml_fail(L, mode_keys[i], "\"analog\", \"digital\" or \"digital_fixed\"");
  }
}

// ---- [video] ----
void read_video(const TomlValue& root, GameConfig* c) {
  const std::string L = "[video]";
  const TomlValue* t = toml_table(&root, "video", L);
  double f = 0;
  if (toml_read_number(t, L, "fov_scale", &f)) {
    if (!std::isfinite(f) || f <= 0.0 || f > 8.0) toml_fail(L, "fov_scale", "a number above 0 and at most 8");
    c->fov_scale = f;
  }
}

// ---- [widescreen] ----
void read_signed_x_bounds(const TomlValue* ws, GameConfig* c) {
  const std::string L = "[[widescreen.signed_x_bound]]";
  const TomlArray* rows = toml_table_array(ws, "signed_x_bound", L);
  if (rows == nullptr) return;
  for (const TomlValue& r : *rows) {
    WsSignedXBound b{need_u32(r, L, "address"), need_u32(r, L, "expected")};
    uint32_t op = op_of(b.expected);
    if (op != kOpLui && op != kOpAddiu && op != kOpOri) fail(L + " expected must be LUI or ADDIU/ORI");
    if (op != kOpLui) {
      if (rs_of(b.expected) != 0) fail(L + " ADDIU/ORI expected must use rs=$zero");
      if (rt_of(b.expected) == 0) fail(L + " ADDIU/ORI expected must not write $zero");
      if ((b.expected & 0xFFFF) == 0) fail(L + " ADDIU/ORI expected must have a non-zero signed screen edge");
    }
    c->signed_x_bounds.push_back(b);
  }
  check_unique(c->signed_x_bounds, "widescreen.signed_x_bound");
}

void read_widescreen(const TomlValue& root, GameConfig* c) {
  const std::string L = "[widescreen]";
  const TomlValue* t = toml_table(&root, "widescreen", L);
  toml_read_u32(t, L, "sprite_anchor_addr", &c->sprite_anchor_addr);
  toml_read_bool(t, L, "hud_sprt_squash", &c->hud_sprt_squash);
  toml_read_bool(t, L, "auto_ui_squash", &c->auto_ui_squash);
  std::string s;
  if (toml_read_string(t, L, "auto_ui_anchor", &s)) {
    if (s == "edges") c->auto_ui_anchor = 0;
    else if (s == "in_place") c->auto_ui_anchor = 1;
    else toml_fail(L, "auto_ui_anchor", "\"edges\" or \"in_place\"");
  }
  if (toml_read_string(t, L, "auto_ui_size", &s)) {
    if (s == "original") c->auto_ui_size = 0;
    else if (s == "proportional") c->auto_ui_size = 1;
    else toml_fail(L, "auto_ui_size", "\"original\" or \"proportional\"");
  }
  toml_read_bool(t, L, "full_2d", &c->full_2d);
  toml_read_bool(t, L, "gte_game_mode", &c->gte_game_mode);
  toml_read_bool(t, L, "precise_nclip", &c->precise_nclip);
  bool has_addr = toml_read_u32(t, L, "gameplay_state_addr", &c->gameplay_state_addr);
  bool has_values = toml_read_u32_list(t, L, "gameplay_state_values", &c->gameplay_state_values);
  if (has_addr != has_values || (has_values && c->gameplay_state_values.empty()))
    fail(L + " gameplay_state_addr and gameplay_state_values must be set together, the values not empty");
  c->gameplay_state_set = has_addr;
  toml_read_bool(t, L, "native_wide", &c->native_wide);
  toml_read_bool(t, L, "nw_hud_corners", &c->nw_hud_corners);
  bool lo = toml_read_u32(t, L, "nw_left_hud_packet_lo", &c->nw_left_hud_packet_lo);
  bool hi = toml_read_u32(t, L, "nw_left_hud_packet_hi", &c->nw_left_hud_packet_hi);
  if (lo != hi || (lo && c->nw_left_hud_packet_lo > c->nw_left_hud_packet_hi))
    fail(L + " nw_left_hud_packet_lo and nw_left_hud_packet_hi must be set together with lo <= hi");
  c->nw_left_hud_packets_set = lo;
  toml_read_bool(t, L, "nw_backdrop", &c->nw_backdrop);
  toml_read_bool(t, L, "clear_reveal", &c->clear_reveal);
  toml_read_bool(t, L, "nw_flat_backdrop", &c->nw_flat_backdrop);
  toml_read_bool(t, L, "nw_phase_backdrop", &c->nw_phase_backdrop);
  toml_read_bool(t, L, "nw_textured_edges", &c->nw_textured_edges);
  if (toml_read_u32(t, L, "nw_textured_edge_scale", &c->nw_textured_edge_scale) &&
      c->nw_textured_edge_scale != 0 && (c->nw_textured_edge_scale < 100 || c->nw_textured_edge_scale > 400))
    toml_fail(L, "nw_textured_edge_scale", "0 or 100..400");
  toml_read_bool(t, L, "edge_stretch", &c->edge_stretch);
  toml_read_range(t, L, "edge_stretch_percent", 0, 100, &c->edge_stretch_percent);
  read_signed_x_bounds(t, c);
}

// ---- [widescreen.cull] ----
void read_cull_tables(const TomlValue* t, GameConfig* c) {
  const std::string ML = "[[widescreen.cull.masked_reject]]";
  if (const TomlArray* rows = toml_table_array(t, "masked_reject", ML)) {
    if (rows->size() > 256) throw std::runtime_error("masked_reject supports at most 256 sites");
    for (const TomlValue& r : *rows) {
      WsMaskedReject m{need_u32(r, ML, "address"), need_u32(r, ML, "expected"), need_u32(r, ML, "reject_mask")};
      if ((m.address & 3) != 0 || op_of(m.expected) != kOpBne || rt_of(m.expected) != 0 || m.reject_mask == 0)
        throw std::runtime_error("masked_reject needs aligned BNE reg,zero and nonzero reject_mask");
      c->masked_reject.push_back(m);
    }
    check_unique(c->masked_reject, "widescreen.cull.masked_reject");
  }
  const std::string KL = "[[widescreen.cull.keep]]";
  if (const TomlArray* rows = toml_table_array(t, "keep", KL)) {
    for (const TomlValue& r : *rows) {
      WsKeepSite k{need_u32(r, KL, "address"), need_u32(r, KL, "expected"), 0};
      if (!is_slt(k.expected) && !is_sltu(k.expected) && !is_slti(k.expected) && !is_sltiu(k.expected))
        fail(KL + " expected must be SLT/SLTU/SLTI/SLTIU");
      int64_t res = 0;
      const TomlValue* rv = toml_child(&r, "result");
      if (rv == nullptr || !rv->is_integer() || (toml_int(*rv) != 0 && toml_int(*rv) != 1))
        fail(KL + " result must be 0 or 1");
      res = toml_int(*rv);
      k.result = uint32_t(res);
      c->keep_sites.push_back(k);
    }
    check_unique(c->keep_sites, "widescreen.cull.keep");
  }
  const std::string SL = "[[widescreen.cull.scale]]";
  if (const TomlArray* rows = toml_table_array(t, "scale", SL)) {
    for (const TomlValue& r : *rows) {
      WsScaleSite s{need_u32(r, SL, "address"), need_u32(r, SL, "expected"), 0, 0};
      if (!is_slt(s.expected) && !is_sltu(s.expected)) fail(SL + " expected must be SLT/SLTU");
      const TomlValue* op = toml_child(&r, "operand");
      if (op == nullptr || !op->is_string() || (toml_str(*op) != "rs" && toml_str(*op) != "rt"))
        fail(SL + " operand must be rs or rt");
      s.operand = toml_str(*op) == "rt" ? 1 : 0;
      const TomlValue* he = toml_child(&r, "half_extent");
      if (he == nullptr || !he->is_integer() || toml_int(*he) < 1 || toml_int(*he) > 1024)
        fail(SL + " half_extent must be 1..1024");
      s.half_extent = uint32_t(toml_int(*he));
      c->scale_sites.push_back(s);
    }
    check_unique(c->scale_sites, "widescreen.cull.scale");
  }
  const std::string AL = "[[widescreen.cull.angle]]";
  if (const TomlArray* rows = toml_table_array(t, "angle", AL)) {
    for (const TomlValue& r : *rows) {
      WsAngleSite a{need_u32(r, AL, "address"), need_u32(r, AL, "expected")};
      int32_t imm = int16_t(a.expected & 0xFFFF);
      uint32_t op = op_of(a.expected);
      if ((op != kOpAddi && op != kOpAddiu) || rs_of(a.expected) != 0 || imm < 1 || imm > 1023)
        fail(AL + " expected must be ADDI/ADDIU rt,zero,imm with imm in [1, 1023]");
      c->angle_sites.push_back(a);
    }
    check_unique(c->angle_sites, "widescreen.cull.angle");
  }
}

void read_aspect_cone(const TomlValue* cull, GameConfig* c) {
  const std::string L = "[widescreen.cull.aspect_cone]";
  const TomlValue* t = toml_table(cull, "aspect_cone", L);
  if (t == nullptr) return;
  AspectConeConfig& a = c->aspect_cone;
  a.present = true;
  toml_read_u32(t, L, "forward_addr", &a.forward_addr);
  toml_read_u32(t, L, "object_type_offset", &a.object_type_offset);
  toml_read_range(t, L, "hysteresis_pixels", 0, 256, &a.hysteresis_pixels);
  toml_read_range(t, L, "queue_reserve", 0, 256, &a.queue_reserve);
  std::vector<uint32_t> counts, caps, masks;
  bool has_counts = toml_read_u32_list(t, L, "queue_count_addrs", &counts);
  bool has_caps = toml_read_u32_list(t, L, "queue_capacities", &caps);
  bool has_masks = toml_read_u32_list(t, L, "queue_type_masks", &masks);
  if (has_counts && counts.size() != 3) toml_fail(L, "queue_count_addrs", "an array of 3 addresses");
  if (has_caps && caps.size() != 3) toml_fail(L, "queue_capacities", "an array of 3 integers in 1..32767");
  for (uint32_t cap : caps)
    if (cap < 1 || cap > 32767) toml_fail(L, "queue_capacities", "an array of 3 integers in 1..32767");
  if (has_masks && masks.size() != 3) toml_fail(L, "queue_type_masks", "an array of 3 masks");
  a.queues_given = has_counts || has_caps || has_masks;
  for (int i = 0; i < 3; i++) {
    if (has_counts) a.queue_count_addrs[i] = counts[i];
    if (has_caps) a.queue_capacities[i] = caps[i];
    if (has_masks) a.queue_type_masks[i] = masks[i];
  }
  uint32_t r = 0;
  if (toml_read_range(t, L, "object_reg", 0, 31, &r)) a.object_reg = uint8_t(r);
  if (toml_read_range(t, L, "x_reg", 0, 31, &r)) a.x_reg = uint8_t(r);
  if (toml_read_range(t, L, "z_reg", 0, 31, &r)) a.z_reg = uint8_t(r);
  if (toml_read_range(t, L, "y_reg", 0, 31, &r)) a.y_reg = uint8_t(r);

  const std::string SL = "[[widescreen.cull.aspect_cone.site]]";
  const TomlArray* rows = toml_table_array(t, "site", SL);
  if (rows == nullptr) return;
  if (rows->size() > 256) toml_fail(L, "site", "an array of at most 256 tables");
  for (const TomlValue& row : *rows) {
    AspectConeSite s{need_u32(row, SL, "address"), need_u32(row, SL, "expected"), 0,
                     a.object_reg, a.x_reg, a.z_reg, a.y_reg, 1};
    if (!is_slt(s.expected) && !is_slti(s.expected)) toml_fail(SL, "expected", "an SLT or SLTI word");
    if (!toml_read_range(&row, SL, "cosine_threshold", 1, 1023, &s.cosine_threshold)) {
      int32_t imm = is_slti(s.expected) ? int16_t(s.expected & 0xFFFF) : 0;
      if (imm < 1 || imm > 1023) toml_fail(SL, "cosine_threshold", "1..1023 (or an SLTI immediate in 1..1023)");
      s.cosine_threshold = uint32_t(imm);
    }
    if (toml_read_range(&row, SL, "object_reg", 0, 31, &r)) s.object_reg = uint8_t(r);
    if (toml_read_range(&row, SL, "x_reg", 0, 31, &r)) s.x_reg = uint8_t(r);
    if (toml_read_range(&row, SL, "z_reg", 0, 31, &r)) s.z_reg = uint8_t(r);
    if (toml_read_range(&row, SL, "y_reg", 0, 31, &r)) s.y_reg = uint8_t(r);
    bool guard = true;
    toml_read_bool(&row, SL, "queue_guard", &guard);
    s.queue_guard = guard ? 1 : 0;
    a.sites.push_back(s);
  }
  check_unique(a.sites, "widescreen.cull.aspect_cone.site");
}

void read_cull(const TomlValue* ws, GameConfig* c) {
  const std::string L = "[widescreen.cull]";
  const TomlValue* t = toml_table(ws, "cull", L);
  struct ListKey {
    const char* key;
    std::vector<uint32_t>* out;
  };
  const ListKey lists[] = {{"bias_sites", &c->bias_sites},
                           {"slti_sites", &c->slti_sites},
                           {"range_sites", &c->range_sites},
                           {"slti_lower_sites", &c->slti_lower_sites},
                           {"bias_lower_sites", &c->bias_lower_sites},
                           {"negsub_sites", &c->negsub_sites},
                           {"vxrange_sites", &c->vxrange_sites},
                           {"depth_sites", &c->depth_sites},
                           {"plane_nx_sites", &c->plane_nx_sites},
                           {"xclip_load_sites", &c->xclip_load_sites},
                           {"bltz_sites", &c->bltz_sites},
                           {"bgez_sites", &c->bgez_sites},
                           {"branch_keep_sites", &c->branch_keep_sites},
                           {"clip_edge_x_load_sites", &c->clip_edge_x_load_sites}};
  for (const ListKey& k : lists) toml_read_u32_list(t, L, k.key, k.out);
  const TomlValue* w = toml_child(t, "clip_edge_width");
  if (w != nullptr) {
    if (!w->is_integer() || toml_int(*w) < 0 || toml_int(*w) > 1024)
      fail(L + " clip_edge_width must be 1..1024");
    c->clip_edge_width = uint32_t(toml_int(*w));
  }
  uint32_t px = 0;
  if (toml_read_range(t, L, "guard_pixels", 0, 256, &px)) c->guard_pixels = px;
  if (toml_read_range(t, L, "activation_guard_pixels", 0, 256, &px)) c->activation_guard_pixels = px;
  if (toml_read_u32_list(t, L, "screen_w_imms", &c->screen_w_imms) && c->screen_w_imms.size() > 8)
    toml_fail(L, "screen_w_imms", "an array of at most 8 integers");
  if (toml_read_u32_list(t, L, "screen_h_imms", &c->screen_h_imms) && c->screen_h_imms.size() > 8)
    toml_fail(L, "screen_h_imms", "an array of at most 8 integers");
  toml_read_bool(t, L, "auto_screen_x", &c->auto_screen_x);
  toml_read_bool(t, L, "auto_backdrop", &c->auto_backdrop);
  read_cull_tables(t, c);
  read_aspect_cone(t, c);
}

void read_widescreen_parts(const TomlValue& root, GameConfig* c) {
  const TomlValue* ws = toml_table(&root, "widescreen", "[widescreen]");
  read_cull(ws, c);
  const std::string BL = "[widescreen.backdrop]";
  toml_read_u32_list(toml_table(ws, "backdrop", BL), BL, "x_sites", &c->backdrop_x_sites);
  const std::string GL = "[widescreen.bg2d]";
  const TomlValue* bg = toml_table(ws, "bg2d", GL);
  toml_read_u32(bg, GL, "layer_base", &c->bg2d_layer_base);
  toml_read_u32(bg, GL, "ring_base", &c->bg2d_ring_base);
  toml_read_u32(bg, GL, "map_size_addr", &c->bg2d_map_size_addr);
  toml_read_u32(bg, GL, "layer_stride_addr", &c->bg2d_layer_stride_addr);
  const TomlValue* cols = toml_child(bg, "ring_cols");
  if (cols != nullptr) {
    int64_t n = cols->is_integer() ? toml_int(*cols) : 0;
    if (n <= 0 || n > 0x40000000 || (n & (n - 1)) != 0)
      throw std::runtime_error("widescreen.bg2d.ring_cols must be a power of two");
    c->bg2d_ring_cols = uint32_t(n);
  }
  toml_read_u32(bg, GL, "layer_count", &c->bg2d_layer_count);
  toml_read_u32(bg, GL, "layer_struct_stride", &c->bg2d_layer_struct_stride);
  toml_read_u32(bg, GL, "packet_cap", &c->bg2d_packet_cap);
  const std::string DL = "[widescreen.dome]";
  toml_read_u32_list(toml_table(ws, "dome", DL), DL, "call_sites", &c->dome_call_sites);
}

// ---- [[draw_distance.clamp]] ----
void read_draw_distance(const TomlValue& root, GameConfig* c) {
  const TomlValue* dd = toml_table(&root, "draw_distance", "[draw_distance]");
  const std::string L = "[[draw_distance.clamp]]";
  const TomlArray* rows = toml_table_array(dd, "clamp", L);
  if (rows == nullptr) return;
  for (const TomlValue& r : *rows) {
    DrawDistanceClamp d{need_u32(r, L, "address"), need_u32(r, L, "expected"), 0, 0};
    if (!toml_read_range(&r, L, "reg", 1, 31, &d.reg)) toml_fail(L, "reg", "1..31");
    int64_t m = 0;
    if (!toml_read_int(&r, L, "max", INT32_MIN, INT32_MAX, &m))
      toml_fail(L, "max", fmt::format("{}..{}", INT32_MIN, INT32_MAX));
    d.max = int32_t(m);
    c->draw_distance_clamps.push_back(d);
  }
  check_unique(c->draw_distance_clamps, "draw_distance.clamp");
}

// A relative path whose parts never climb out of the project.
bool stays_inside(const std::string& p) {
  if (p.empty() || p[0] == '/' || p[0] == '\\') return false;
  size_t i = 0;
  while (i <= p.size()) {
    size_t j = p.find_first_of("/\\", i);
    if (j == std::string::npos) j = p.size();
    if (p.compare(i, j - i, "..") == 0 && j - i == 2) return false;
    i = j + 1;
  }
  return true;
}

// ---- [runtime] and [audio] ----
void read_runtime(const TomlValue& root, GameConfig* c) {
  const std::string L = "[runtime]";
  const TomlValue* t = toml_table(&root, "runtime", L);
  std::string speed;
  if (toml_read_string(t, L, "disc_speed", &speed))
    c->disc_speed_divisor = speed == "instant" ? 0 : speed == "4x" ? 4 : speed == "2x" ? 2 : 1;
  toml_read_range(t, L, "instant_max_per_frame", 0, 4096, &c->instant_max_per_frame);
  toml_read_bool(t, L, "overlay_cache", &c->overlay_cache);
  toml_read_bool(t, L, "overlay_capture_history", &c->overlay_capture_history);
  if (toml_read_string(t, L, "overlay_capture_persist_dir", &c->overlay_capture_persist_dir) &&
      !c->overlay_capture_persist_dir.empty() && !stays_inside(c->overlay_capture_persist_dir))
    toml_fail(L, "overlay_capture_persist_dir", "a relative path inside the project");
  toml_read_u32_list(t, L, "overlay_native_block", &c->overlay_native_block);
  toml_read_string(t, L, "overlay_backend", &c->overlay_backend);
  c->has_overlay_autocompile_cmd = toml_read_string(t, L, "overlay_autocompile_cmd", &c->overlay_autocompile_cmd);
  c->has_overlay_autocompile_cmd_tcc =
      toml_read_string(t, L, "overlay_autocompile_cmd_tcc", &c->overlay_autocompile_cmd_tcc);
  toml_read_range(t, L, "debug_port", 0, 65535, &c->debug_port);
  uint32_t floor = 0;
  if (toml_read_u32(t, L, "overlay_region_floor", &floor)) c->overlay_region_floor = floor;
  toml_read_bool(t, L, "hle_scheduler", &c->hle_scheduler);
  toml_read_bool(t, L, "render_thread", &c->render_thread);
  const std::string WL = "[[runtime.warm_route]]";
  if (const TomlArray* rows = toml_table_array(t, "warm_route", WL)) {
    if (rows->size() > 16) toml_fail(L, "warm_route", "an array of at most 16 tables");
    for (const TomlValue& r : *rows) {
      WarmRoute w{need_u32(r, WL, "arm_lba"), {}, 0};
      if (!toml_read_u32_list(&r, WL, "entries", &w.entries) || w.entries.empty() || w.entries.size() > 64)
        toml_fail(WL, "entries", "an array of 1..64 LBAs");
      if (!toml_read_range(&r, WL, "rate", 1, 4096, &w.rate)) toml_fail(WL, "rate", "1..4096");
      c->warm_routes.push_back(std::move(w));
    }
  }
  const std::string AL = "[audio]";
  toml_read_range(toml_table(&root, "audio", AL), AL, "buffer_ms", 30, 500, &c->buffer_ms);
}

// ---- [netplay] ----
void read_netplay(const TomlValue& root, GameConfig* c) {
  const std::string L = "[netplay]";
  const TomlValue* t = toml_table(&root, "netplay", L);
  toml_read_string(t, L, "local_viewport", &c->local_viewport);
  toml_read_string(t, L, "local_viewport_renderer", &c->local_viewport_renderer);
  toml_read_string(t, L, "local_viewport_aspect", &c->local_viewport_aspect);
  if (toml_read_u32_list(t, L, "local_viewport_width_sites", &c->local_viewport_width_sites) &&
      c->local_viewport_width_sites.size() > 16)
    toml_fail(L, "local_viewport_width_sites", "an array of at most 16 addresses");
  bool has_addr = toml_read_u32(t, L, "local_viewport_state_addr", &c->local_viewport_state_addr);
  bool has_values = toml_read_u32_list(t, L, "local_viewport_state_values", &c->local_viewport_state_values);
  if (has_addr != has_values || (has_values && c->local_viewport_state_values.empty()))
    fail(L + " local_viewport_state_addr and local_viewport_state_values must be set together, the values "
             "not empty");
  if (has_values && c->local_viewport_state_values.size() > 16)
    toml_fail(L, "local_viewport_state_values", "an array of at most 16 values");
  c->local_viewport_state_set = has_addr;
  toml_read_bool(t, L, "require_cue", &c->require_cue);
  int64_t tracks = 0;
  if (toml_read_int(t, L, "required_tracks", INT32_MIN, INT32_MAX, &tracks)) c->required_tracks = int32_t(tracks);
  c->has_required_leadout = toml_read_u32(t, L, "required_leadout_lba", &c->required_leadout_lba);
  if (toml_read_string(t, L, "required_disc_fp", &c->required_disc_fp) && !c->required_disc_fp.empty()) {
    bool hex = c->required_disc_fp.size() == 64;
    for (char ch : c->required_disc_fp) hex = hex && std::isxdigit(static_cast<unsigned char>(ch));
    if (!hex) toml_fail(L, "required_disc_fp", "64 hexadecimal digits");
  }
}

// ---- [fmv] ----
void read_fmv(const TomlValue& root, GameConfig* c) {
  const std::string L = "[fmv]";
  const TomlValue* t = toml_table(&root, "fmv", L);
  c->has_fmv_section = t != nullptr;
  toml_read_bool(t, L, "auto_skip_fmv", &c->auto_skip_fmv);
  toml_read_range(t, L, "fmv_skip_no_xa_hold", 4, 3600, &c->fmv_skip_no_xa_hold);
  uint32_t a = 0;
  if (toml_read_u32(t, L, "fmv_skip_total_table", &a)) c->fmv_skip_total_table = a;
  if (toml_read_u32(t, L, "fmv_skip_movie_id", &a)) c->fmv_skip_movie_id = a;
}

}  // namespace

void game_config_parse(const std::string& text, const std::string& path, GameConfig* out) {
  GameConfig c;
  c.path = path;
  c.file_crc32 = uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(text.data()), uInt(text.size())));
  TomlTable root;
  try {
    root = toml_parse_text(text, path);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(fmt::format("{}: {}", path, e.what()));
  }
  try {
    read_game(root, &c);
    read_timing(root, &c);
    read_load_accel(root, path, &c);
    read_controller(root, &c);
    read_video(root, &c);
    read_widescreen(root, &c);
    read_widescreen_parts(root, &c);
    read_draw_distance(root, &c);
    read_runtime(root, &c);
    read_netplay(root, &c);
    read_fmv(root, &c);
  } catch (const TomlValueError& e) {
    throw std::runtime_error(fmt::format("{}: {}", path, e.what()));
  }
  *out = std::move(c);
}

void game_config_load(const std::string& path, const std::string& game_toml_arg, GameConfig* out) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!host_file_read_all(path.c_str(), &bytes, kMaxGameTomlBytes, &error)) throw std::runtime_error(error);
  game_config_parse(std::string(bytes.begin(), bytes.end()), path, out);
  out->game_toml_arg = game_toml_arg;
  out->project_root = host_path_dirname(host_path_absolute(path));
}

uint32_t game_config_fingerprint(const GameConfig& config) { return config.file_crc32; }

int game_config_local_players(const GameConfig& config) { return config.max_players > 1 ? 2 : 1; }

int game_config_split_layout(const GameConfig& config) {
  return config.local_viewport == "vertical_split" ? 1 : 0;
}

int game_config_split_aspect_type(const GameConfig& config) {
  const std::string& a = config.local_viewport_aspect;
  return a == "16:9" ? 1 : a == "21:9" ? 2 : a == "adaptive" ? 3 : a == "fixed" ? 4 : 0;
}
