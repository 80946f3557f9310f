// settings.toml reader: a table of keys, each with its own checked read.
#include "app/user_settings.h"

#include <fmt/format.h>
#include <strings.h>

#include <cmath>

#include "app/command_line.h"
#include "platform/toml_read.h"
#include "platform/host_fs.h"

namespace {

constexpr uint64_t kMaxSettingsBytes = 4u << 20;

// Reads of one section; a bad key reports and leaves the setting alone.
struct Section {
  const TomlValue* table;
  std::string label;  // "[video]"
  std::vector<std::string>* messages;

  template <typename F>
  void guarded(const char* key, F&& read) {
    try {
      read();
    } catch (const TomlValueError& e) {
      std::string text = e.what();
      std::string place = label + " " + key + " ";
      std::string rule = text.rfind(place, 0) == 0 ? text.substr(place.size()) : text;
      messages->push_back(fmt::format("vantorine: settings.toml: {} {} ignored ({})\n", label, key, rule));
    }
  }
  void flag(const char* key, Setting<bool>* s) {
    guarded(key, [&] {
      bool v;
      if (toml_read_bool(table, label, key, &v)) s->set(v);
    });
  }
  // Boolean or integer (non-zero = on), stored as 0/1.
  void flag_int(const char* key, Setting<int>* s) {
    guarded(key, [&] {
      const TomlValue* v = toml_child(table, key);
      if (v == nullptr) return;
      if (v->is_boolean()) s->set(toml_bool(*v) ? 1 : 0);
      else if (v->is_integer()) s->set(toml_int(*v) != 0 ? 1 : 0);
      else toml_fail(label, key, "true, false or an integer");
    });
  }
  void range(const char* key, int64_t lo, int64_t hi, Setting<int>* s) {
    guarded(key, [&] {
      int64_t v;
      if (toml_read_int(table, label, key, lo, hi, &v)) s->set(int(v));
    });
  }
  // One of a list of integer values.
  void choice(const char* key, std::initializer_list<int> allowed, const char* rule, Setting<int>* s) {
    guarded(key, [&] {
      const TomlValue* v = toml_child(table, key);
      if (v == nullptr) return;
      if (v->is_integer())
        for (int a : allowed)
          if (toml_int(*v) == a) return s->set(a);
      toml_fail(label, key, rule);
    });
  }
  // One of a list of words (case-sensitive), stored as its index.
  void word(const char* key, std::initializer_list<const char*> words, const char* rule, Setting<int>* s) {
    guarded(key, [&] {
      std::string w;
      if (!toml_read_string(table, label, key, &w)) return;
      int i = 0;
      for (const char* allowed : words) {
        if (w == allowed) return s->set(i);
        i++;
      }
      toml_fail(label, key, rule);
    });
  }
  void text(const char* key, Setting<std::string>* s) {
    guarded(key, [&] {
      std::string v;
      if (toml_read_string(table, label, key, &v)) s->set(v);
    });
  }
  void aspect(const char* key, Setting<int>* w, Setting<int>* h) {
    guarded(key, [&] {
      std::string v;
      if (!toml_read_string(table, label, key, &v)) return;
      unsigned a = 0, b = 0;
      char tail = 0;
      if (std::sscanf(v.c_str(), "%u:%u%c", &a, &b, &tail) != 2 || a == 0 || b == 0 || a > 1000 || b > 1000)
        toml_fail(label, key, "\"w:h\" with w and h in 1..1000");
      w->set(int(a));
      h->set(int(b));
    });
  }
  void lines(const char* key, Setting<int>* s) {
    guarded(key, [&] {
      const TomlValue* v = toml_child(table, key);
      if (v == nullptr) return;
      int n = 0;
      bool ok = v->is_string() ? config_parse_lines(toml_str(*v), &n)
                               : v->is_integer() && config_parse_lines(std::to_string(toml_int(*v)), &n);
      if (!ok) toml_fail(label, key, "native, 720p, 1080p, 1440p, 4k, 5k, 8k, display or a line count");
      s->set(n);
    });
  }
};

void read_all(const TomlValue& root, UserSettings* s, std::vector<std::string>* messages) {
  auto section = [&](const char* name) {
    std::string label = std::string("[") + name + "]";
    const TomlValue* t = toml_child(&root, name);
    if (t != nullptr && !t->is_table()) {
      messages->push_back(fmt::format("vantorine: settings.toml: {} ignored (must be a table)\n", label));
      t = nullptr;
    }
    return Section{t, label, messages};
  };
  Section v = section("video");
  v.guarded("renderer", [&] {
    std::string w;
    if (!toml_read_string(v.table, v.label, "renderer", &w)) return;
    int n = cli_renderer_from_name(w);
    if (n < 0) toml_fail(v.label, "renderer", "\"software\", \"opengl\" or \"vulkan\"");
    s->renderer.set(n);
  });
  v.choice("vsync", {0, 1, 2, -1}, "0, 1, 2 or -1", &s->vsync);
  v.range("fullscreen", 0, 2, &s->fullscreen);
  v.range("window_width", 0, 65535, &s->window_width);
  v.aspect("display_aspect", &s->display_aspect_w, &s->display_aspect_h);
  v.aspect("wide_aspect", &s->wide_aspect_w, &s->wide_aspect_h);
  v.flag("native_wide", &s->native_wide);
  v.flag("present_filter", &s->present_filter);
  v.flag("display_filter", &s->display_filter);
  v.range("fmv_filter", 0, 3, &s->fmv_filter);
  v.word("screen_profile", {"raw", "crt", "composite", "trinitron"},
         "\"raw\", \"crt\", \"composite\" or \"trinitron\"", &s->screen_profile);
  v.lines("internal_resolution", &s->internal_resolution);
  v.range("reference_lines", 1, 4320, &s->reference_lines);
  v.range("supersample", 1000, 4000, &s->supersample);
  v.flag("dynres", &s->dynres);
  v.lines("dynres_min", &s->dynres_min);
  v.guarded("fov_scale", [&] {
    double f;
    if (!toml_read_number(v.table, v.label, "fov_scale", &f)) return;
    if (!std::isfinite(f) || f <= 0.0 || f > 8.0) toml_fail(v.label, "fov_scale", "a number above 0 and at most 8");
    s->fov_scale.set(f);
  });
  v.flag("interpolation", &s->interpolation);
  v.range("interpolation_rate", 0, 1000, &s->interpolation_rate);
  v.range("interpolation_blend", 0, 2, &s->interpolation_blend);
  v.range("interpolation_source", 0, 1, &s->interpolation_source);
  v.flag("render_thread", &s->render_thread);
  v.flag("present_thread", &s->present_thread);
  v.flag("frame_gen", &s->frame_gen);
  v.word("frame_gen_method", {"redraw", "reprojection"}, "\"redraw\" or \"reprojection\"", &s->frame_gen_method);
  v.flag_int("geometry_correction", &s->geometry_correction);
  v.flag_int("perspective_texturing", &s->perspective_texturing);
  v.flag_int("pgxp_cpu_mode", &s->pgxp_cpu_mode);
  v.guarded("pgxp_tolerance", [&] {
    double f;
    if (!toml_read_number(v.table, v.label, "pgxp_tolerance", &f)) return;
    if (!std::isfinite(f)) toml_fail(v.label, "pgxp_tolerance", "a finite number");
    s->pgxp_tolerance.set(float(f));
  });
  v.range("pgxp_position_fallback", INT32_MIN, INT32_MAX, &s->pgxp_position_fallback);
  v.flag_int("pgxp_preserve_projection", &s->pgxp_preserve_projection);
  v.flag_int("pgxp_mod_only", &s->pgxp_mod_only);

  Section a = section("audio");
  a.range("output_rate", 8000, 192000, &s->output_rate);
  a.flag("spu_hq", &s->spu_hq);

  Section c = section("controller");
  c.range("deadzone", 0, 32767, &s->deadzone);

  Section h = section("hotkeys");
  h.range("rewind", 0, INT32_MAX, &s->hotkey_rewind);
  h.range("save_state_menu", 0, INT32_MAX, &s->hotkey_save_state_menu);
  h.range("turbo", 0, INT32_MAX, &s->hotkey_turbo);
  h.range("turbo_toggle", 0, INT32_MAX, &s->hotkey_turbo_toggle);
  h.guarded("direct_bits", [&] {
    uint32_t bits;
    if (toml_read_u32(h.table, h.label, "direct_bits", &bits)) s->hotkey_direct_bits.set(bits);
  });

  Section y = section("system");
  y.flag("bios_hle", &s->bios_hle);
  y.flag("bios_hle_keep_intro", &s->bios_hle_keep_intro);
  y.flag("fast_boot", &s->fast_boot);
  y.text("language", &s->language);
  y.flag("rewind", &s->rewind);
  y.range("rewind_depth", 1, INT32_MAX, &s->rewind_depth);
  y.range("rewind_interval", 1, INT32_MAX, &s->rewind_interval);

  Section m = section("memcard");
  m.text("card1_path", &s->card_path[0]);
  m.text("card2_path", &s->card_path[1]);
  m.flag("card1_enabled", &s->card_enabled[0]);
  m.flag("card2_enabled", &s->card_enabled[1]);
}

}  // namespace

bool config_parse_lines(const std::string& text, int* lines) {
  struct Word {
    const char* name;
    int lines;
  };
  static const Word kWords[] = {{"native", 0}, {"720p", 720},   {"1080p", 1080}, {"1440p", 1440},
                                {"4k", 2160},  {"5k", 2880},    {"8k", 4320},    {"display", -1}};
  for (const Word& w : kWords)
    if (strcasecmp(text.c_str(), w.name) == 0) return *lines = w.lines, true;
  if (text.empty() || text.size() > 6) return false;
  int n = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return false;
    n = n * 10 + (ch - '0');
  }
  *lines = n < 2 ? 0 : n;
  return true;
}

bool user_settings_parse(const std::string& text, UserSettings* out, std::vector<std::string>* messages,
                         std::string* parse_error) {
  TomlTable root;
  try {
    root = toml_parse_text(text, "settings.toml");
  } catch (const std::runtime_error& e) {
    *parse_error = e.what();
    return false;
  }
  UserSettings s;
  read_all(root, &s, messages);
  *out = std::move(s);
  return true;
}

void user_settings_load(const std::string& path, UserSettings* out, std::vector<std::string>* messages) {
  *out = UserSettings{};
  if (!host_file_exists(path.c_str())) return;
  std::vector<uint8_t> bytes;
  std::string error;
  if (!host_file_read_all(path.c_str(), &bytes, kMaxSettingsBytes, &error)) {
    // Not a broken file but an unreadable one: leave it where it is.
    messages->push_back(fmt::format("vantorine: settings.toml unreadable ({}); using defaults\n", error));
    return;
  }
  std::string parse_error;
  if (user_settings_parse(std::string(bytes.begin(), bytes.end()), out, messages, &parse_error)) return;
  std::string bad = path + ".bad";
  if (host_file_rename(path.c_str(), bad.c_str())) {
    messages->push_back(
        fmt::format("vantorine: settings.toml unreadable ({}); moved to {}, using defaults\n", parse_error, bad));
  } else {
    messages->push_back(fmt::format("vantorine: settings.toml unreadable ({}); could not move it to {}, using "
                                    "defaults\n",
                                    parse_error, bad));
  }
}
