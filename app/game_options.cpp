// Per-title game options: reader, RAM writer at game start, report.
#include "app/game_options.h"

#include <fmt/format.h>

#include <cstring>

#include "platform/toml_read.h"
#include "core/code_text_guard.h"
#include "core/memory_map.h"
#include "platform/host_fs.h"

GameOptionsState g_game_options;

namespace {

constexpr uint64_t kMaxOptionsBytes = 1u << 20;
constexpr uint32_t kMainRamBytes = 0x200000;

bool int_field(const TomlValue& row, const char* key, int64_t* out) {
  const TomlValue* v = toml_child(&row, key);
  if (v == nullptr || !v->is_integer()) return false;
  *out = toml_int(*v);
  return true;
}

// Every check a row must pass before its value may touch RAM.
bool row_valid(const TomlValue& row, GameOptionRow* r) {
  int64_t addr = 0, size = 0;
  bool ok = int_field(row, "addr", &addr) & int_field(row, "size", &size) & int_field(row, "min", &r->min) &
            int_field(row, "max", &r->max) & int_field(row, "value", &r->loaded);
  const TomlValue* name = toml_child(&row, "name");
  if (name != nullptr && name->is_string()) r->name = toml_str(*name);
  else ok = false;
  r->addr = (addr >= 0 && addr <= 0xFFFFFFFFll) ? uint32_t(addr) : 0;
  r->size = (size >= 0 && size <= 4) ? uint32_t(size) : 0;
  if (!ok || addr < 0 || addr > 0xFFFFFFFFll) return false;
  if (size != 1 && size != 2 && size != 4) return false;
  uint32_t phys = uint32_t(addr) & 0x1FFFFFFFu;
  if ((phys & uint32_t(size - 1)) != 0 || phys >= kMainRamBytes) return false;
  if (r->min > r->max || r->loaded < r->min || r->loaded > r->max) return false;
  // The value must fit the field, signed or unsigned.
  int64_t lo = -(int64_t(1) << (8 * size - 1)), hi = (int64_t(1) << (8 * size)) - 1;
  return r->loaded >= lo && r->loaded <= hi;
}

void json_string(std::string* out, const std::string& s) {
  out->push_back('"');
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out->push_back('\\');
      out->push_back(ch);
    } else if (c < 0x20) {
      *out += fmt::format("\\u{:04x}", c);
    } else {
      out->push_back(ch);
    }
  }
  out->push_back('"');
}

}  // namespace

void game_options_load(const std::string& path, const std::string& title_id, std::vector<std::string>* messages) {
  g_game_options = GameOptionsState{};
  GameOptionsState& st = g_game_options;
  st.path = path;
  st.have_file = host_file_exists(path.c_str());
  if (!st.have_file) return;
  std::vector<uint8_t> bytes;
  std::string error;
  if (!host_file_read_all(path.c_str(), &bytes, kMaxOptionsBytes, &error)) {
    messages->push_back(fmt::format("vantorine: game_options.toml: {}\n", error));
    return;
  }
  TomlTable root;
  try {
    root = toml_parse_text(std::string(bytes.begin(), bytes.end()), path);
  } catch (const std::runtime_error& e) {
    messages->push_back(fmt::format("vantorine: game_options.toml: {}\n", e.what()));
    return;
  }
  st.fopen = true;
  const TomlValue* version = toml_child(&root, "format_version");
  if (version == nullptr || !version->is_integer() || toml_int(*version) != kGameOptionsFormatVersion) {
    st.version_rejected = true;
    return;
  }
  const TomlValue* rows = toml_child(&root, "option");
  if (rows == nullptr || !rows->is_array()) return;
  for (const TomlValue& row : toml_arr(*rows)) {
    const TomlValue* title = toml_child(&row, "title");
    if (title == nullptr || !title->is_string() || toml_str(*title) != title_id) continue;
    GameOptionRow r{};
    r.valid = row_valid(row, &r);
    st.matched++;
    if (!r.valid) st.rejected++;
    st.rows.push_back(r);
  }
}

void psx_game_options_apply() {
  GameOptionsState& st = g_game_options;
  if (st.applied) return;
  st.applied = true;
  uint8_t* ram = psx_mem_ram_base();
  for (const GameOptionRow& r : st.rows) {
    if (!r.valid) continue;
    uint32_t phys = r.addr & 0x1FFFFFFFu;
    uint32_t v = uint32_t(r.loaded);
    for (uint32_t i = 0; i < r.size; i++) ram[(phys + i) & (psx_mem_ram_size() - 1)] = uint8_t(v >> (8 * i));
    psx_dirty_invalidate_range(phys, r.size);
  }
}

size_t psx_game_options_json(char* buf, size_t size) {
  if (buf == nullptr || size == 0) return 0;
  const GameOptionsState& st = g_game_options;
  std::string path = st.path;
  for (char& ch : path)
    if (ch == '\\') ch = '/';
  std::string out = fmt::format("{{\"count\":{},\"have_file\":{},\"fopen\":{},\"matched\":{},\"rejected\":{},"
                                "\"version_rejected\":{},\"format_version\":{},\"path\":",
                                st.rows.size(), int(st.have_file), int(st.fopen), st.matched, st.rejected,
                                int(st.version_rejected), kGameOptionsFormatVersion);
  json_string(&out, path);
  out += ",\"fields\":[";
  const char* kClose = "]}";
  bool first = true;
  for (const GameOptionRow& r : st.rows) {
    std::string field = first ? "{\"name\":" : ",{\"name\":";
    json_string(&field, r.name);
    uint32_t cur = r.size != 0 ? psx_ram_gate_reader(r.addr & 0x1FFFFFFFu, r.size) : 0;
    field += fmt::format(",\"addr\":\"0x{:08X}\",\"size\":{},\"min\":{},\"max\":{},\"loaded\":{},\"valid\":{},"
                         "\"cur\":{}}}",
                         r.addr, r.size, r.min, r.max, r.loaded, int(r.valid), cur);
    if (out.size() + field.size() + std::strlen(kClose) >= size) break;
    out += field;
    first = false;
  }
  out += kClose;
  if (out.size() >= size) {  // not even the head fits
    buf[0] = '\0';
    return 0;
  }
  std::memcpy(buf, out.c_str(), out.size() + 1);
  return out.size();
}

void game_options_reset_for_tests() { g_game_options = GameOptionsState{}; }

uint32_t psx_ram_gate_reader(uint32_t address, uint32_t width) {
  if (width == 0) return 0;
  if (width > 4) width = 4;
  const uint8_t* ram = psx_mem_ram_base();
  uint32_t mask = psx_mem_ram_size() - 1;
  uint32_t v = 0;
  for (uint32_t i = 0; i < width; i++) v |= uint32_t(ram[(address + i) & mask]) << (8 * i);
  return v;
}
