// PS-X EXE header checks, the text bounds they set, and the guard arming.
#include "app/exe_header.h"

#include <fmt/format.h>

#include <cctype>
#include <cstring>
#include <memory>

#include "cdrom/disc_image.h"
#include "core/code_text_guard.h"
#include "platform/host_env.h"
#include "platform/host_fs.h"
#include "platform/host_paths.h"

namespace {

constexpr uint32_t kGuestRamEnd = 0x200000;  // physical end of the console's main RAM
constexpr uint32_t kTextFloor = 0x10000;     // nothing below this is game text

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

std::string prefix(const std::string& label) { return fmt::format("vantorine: EXE {}: ", label); }

// The boot executable's name from SYSTEM.CNF's "cdrom:" line (last path
// component, version suffix dropped).
std::string boot_name(DiscImage* disc) {
  char text[2048];
  uint64_t n = psx_iso_read_file(disc, "SYSTEM.CNF", text, sizeof text - 1);
  std::string raw(text, size_t(n));
  std::string lower = raw;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  size_t at = lower.find("cdrom:");
  if (at == std::string::npos) return {};
  std::string name;
  for (size_t i = at + 6; i < raw.size() && name.size() <= 64; i++) {
    char c = raw[i];
    if (c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ';') break;
    name += c;
  }
  size_t cut = name.find_last_of("/\\");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

// Header bytes and file size of a local file; false when it cannot be read.
bool read_local(const std::string& path, std::vector<uint8_t>* head, uint64_t* size) {
  HostFile* f = host_file_open(path.c_str(), HostOpenMode::kRead);
  if (f == nullptr) return false;
  int64_t s = host_file_size(f);
  bool ok = s >= 0;
  if (ok) {
    head->resize(size_t(std::min<int64_t>(s, kPsxExeHeaderBytes)));
    ok = host_file_read(f, head->data(), head->size()) == head->size();
    *size = uint64_t(s);
  }
  host_file_close(f);
  return ok;
}

bool read_disc(const std::string& disc_path, std::string* name, std::vector<uint8_t>* head, uint64_t* size) {
  auto disc = std::make_unique<DiscImage>();
  psx_disc_image_init(disc.get());
  bool ok = false;
  if (disc_image_open(disc.get(), disc_path)) {
    *name = boot_name(disc.get());
    IsoDirEntry entry{};
    if (!name->empty() && psx_iso_find(disc.get(), *name, &entry) && !entry.is_dir) {
      head->resize(std::min<size_t>(entry.size, kPsxExeHeaderBytes));
      ok = psx_iso_read_file(disc.get(), *name, head->data(), head->size()) == head->size();
      *size = entry.size;
    }
  }
  psx_disc_image_close(disc.get());
  return ok;
}

}  // namespace

bool exe_header_check(const uint8_t* head, size_t head_len, uint64_t file_size, const std::string& label,
                      uint32_t config_entry_pc, PsxExeInfo* info, ExeCheckLines* lines) {
  const std::string p = prefix(label);
  if (file_size < kPsxExeHeaderBytes || head_len < kPsxExeHeaderBytes) {
    lines->err.push_back(p + "shorter than the 2048-byte header\n");
    return false;
  }
  if (std::memcmp(head, "PS-X EXE", 8) != 0) {
    lines->err.push_back(p + "bad magic\n");
    return false;
  }
  PsxExeInfo x{le32(head + 0x10), le32(head + 0x14), le32(head + 0x18), le32(head + 0x1C),
               le32(head + 0x28), le32(head + 0x2C), le32(head + 0x30), le32(head + 0x34)};
  uint64_t phys = x.load_address & 0x1FFFFFFFu;
  if (phys < kTextFloor || phys + x.load_size > kGuestRamEnd) {
    lines->err.push_back(p + fmt::format("load 0x{:08X}+0x{:X} outside guest RAM\n", x.load_address, x.load_size));
    return false;
  }
  if (x.load_size > file_size - kPsxExeHeaderBytes) {
    lines->err.push_back(
        p + fmt::format("image needs 0x{:X} bytes, file has 0x{:X}\n", x.load_size, file_size - kPsxExeHeaderBytes));
    return false;
  }
  uint64_t entry_phys = x.entry_pc & 0x1FFFFFFFu;
  if (entry_phys < phys || entry_phys >= phys + x.load_size) {
    lines->err.push_back(p + fmt::format("entry 0x{:08X} outside the text\n", x.entry_pc));
    return false;
  }
  if (config_entry_pc != 0 && config_entry_pc != x.entry_pc)
    lines->err.push_back(
        p + fmt::format("entry 0x{:08X} differs from [game] entry_pc 0x{:08X}\n", x.entry_pc, config_entry_pc));
  lines->out.push_back(p + fmt::format("entry 0x{:08X} gp 0x{:08X} load 0x{:08X}+0x{:X}\n", x.entry_pc, x.gp,
                                       x.load_address, x.load_size));
  *info = x;
  return true;
}

void exe_region_apply(const PsxExeInfo* passed, const std::optional<uint32_t>& config_floor, ExeCheckLines* lines) {
  if (passed != nullptr) {
    uint32_t end = (passed->load_address + passed->load_size) & 0x1FFFFFFFu;
    if (end > kTextFloor) overlay_region_floor = end;
  }
  // Configured addresses may be written in KSEG0 form; the bounds are physical.
  if (config_floor && (*config_floor & 0x1FFFFFFFu) >= kTextFloor) overlay_region_floor = *config_floor & 0x1FFFFFFFu;
  const char* env = host_env_get("PSX_OVERLAY_REGION_FLOOR");
  uint32_t v = 0;
  if (env != nullptr && env[0] != '\0' && host_env_parse_u32(env, &v) && (v & 0x1FFFFFFFu) >= kTextFloor)
    overlay_region_floor = v & 0x1FFFFFFFu;
  if (passed != nullptr) {
    uint32_t lo = passed->load_address & 0x1FFFFFFFu;
    if (lo > kTextFloor && lo < overlay_region_floor) text_image_lo = lo;
  }
  lines->out.push_back(fmt::format("vantorine: overlay_region_floor = 0x{:05X} (game text end), text_image_lo = 0x{:05X}\n",
                                   overlay_region_floor, text_image_lo));
}

bool exe_header_startup(const GameConfig& game, const std::string& disc_path, ExeCheckLines* lines) {
  std::vector<uint8_t> head;
  uint64_t size = 0;
  std::string label, local;
  if (!game.exe.empty()) {
    local = game.exe[0] == '/' || game.project_root.empty() ? game.exe : host_path_join(game.project_root, game.exe);
    if (read_local(local, &head, &size)) label = local;
    else local.clear();
  }
  std::string name;
  if (label.empty() && !disc_path.empty() && read_disc(disc_path, &name, &head, &size)) label = "disc:" + name;
  PsxExeInfo info{};
  bool passed = false;
  if (label.empty()) {
    lines->out.push_back("vantorine: EXE header check skipped (no executable)\n");
  } else {
    passed = exe_header_check(head.data(), head.size(), size, label, game.entry_pc, &info, lines);
  }
  exe_region_apply(passed ? &info : nullptr, game.overlay_region_floor, lines);
  if (passed) psx_text_guard_arm(local.c_str(), info.load_address, disc_path.c_str());
  return passed;
}
