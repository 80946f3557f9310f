// Mount choice: cue sheet preference, the fallback from an unusable sheet to
// a track file, and the player's notices.
#include "cdrom/mount_choice.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "cdrom/cue_sheet.h"
#include "platform/host_dir.h"
#include "platform/host_fs.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kTrackExtensions[] = {".bin", ".img", ".iso", ".car"};

std::string in_quotes(const std::string& s) { return "\"" + s + "\""; }

bool is_track_file_name(const std::string& path) {
  for (const char* ext : kTrackExtensions)
    if (psx_path_has_extension(path, ext)) return true;
  return false;
}

bool is_existing_file(const std::string& path) {
  HostFileStat st;
  return host_file_stat(path.c_str(), &st) && !st.is_dir;
}

bool is_dir(const std::string& path) {
  HostFileStat st;
  return host_file_stat(path.c_str(), &st) && st.is_dir;
}

std::string with_extension(const std::string& path, const char* ext) {
  return fs::path(path).replace_extension(ext).string();
}

std::string folder_of(const std::string& path) {
  fs::path p(path);
  return p.has_parent_path() ? p.parent_path().string() : std::string(".");
}

std::string first_data_file_path(const CueSheet& sheet, const std::string& fallback) {
  uint64_t idx = psx_cue_first_data_file(sheet);
  return idx < sheet.files.size() ? sheet.files[idx].resolved_path : fallback;
}

// A track file that an unusable sheet can be replaced by; empty when none.
std::string fallback_track_file(const CueSheet& sheet, const std::string& cue) {
  uint64_t idx = psx_cue_first_data_file(sheet);
  if (idx < sheet.files.size() && sheet.files[idx].raw_payload && sheet.files[idx].exists)
    return sheet.files[idx].resolved_path;
  for (const CueFile& f : sheet.files)
    if (f.raw_payload && f.exists) return f.resolved_path;
  for (const char* ext : kTrackExtensions) {
    std::string sibling = with_extension(cue, ext);
    if (is_existing_file(sibling)) return sibling;
  }
  std::string folder = folder_of(cue);
  std::string stem = fs::path(cue).stem().string();
  std::vector<std::string> names;
  if (host_dir_list(folder, &names)) {
    for (const std::string& n : names)
      if (fs::path(n).stem().string() == stem && is_track_file_name(n))
        return (fs::path(folder) / n).string();
  }
  return {};
}

std::string no_payload_message(const CueSheet& sheet, const std::string& cue_name) {
  std::string q = in_quotes(cue_name);
  if (!sheet.ok) return "The cue sheet " + q + " could not be read.";
  if (psx_cue_has_unmountable_payload(sheet))
    return "The cue sheet " + q +
           " references a non-BINARY track payload (WAVE/MP3), which has no fixed sector "
           "geometry and cannot be mounted.";
  std::string missing;
  for (const CueFile& f : sheet.files) {
    if (f.exists) continue;
    if (!missing.empty()) missing += ", ";
    missing += in_quotes(f.name);
  }
  if (!missing.empty())
    return "The cue sheet " + q + " references files that are not next to it: " + missing + ".";
  if (sheet.files.empty()) return "The cue sheet " + q + " names no FILE.";
  return {};
}

void choose_for_cue(MountChoice* c) {
  CueSheet sheet = psx_cue_parse(c->requested);
  if (psx_cue_all_files_usable(sheet)) {
    c->is_cue = 1;
    c->data_path = first_data_file_path(sheet, c->requested);
    return;
  }
  std::string cue_name = psx_path_file_name(c->requested);
  std::string fallback = fallback_track_file(sheet, c->requested);
  if (fallback.empty()) {
    c->message = no_payload_message(sheet, cue_name);
    return;
  }
  c->mount_path = c->data_path = psx_path_make_absolute(fallback);
  c->fell_back = 1;
  c->message = "The cue sheet " + in_quotes(cue_name) +
               " does not resolve to a usable BINARY payload; falling back to " +
               in_quotes(psx_path_file_name(fallback)) +
               ". CD audio tracks described by the cue will not be available.";
}

void choose_for_track_file(MountChoice* c) {
  std::string sibling = with_extension(c->requested, ".cue");
  std::string cue;
  if (host_file_exists(sibling.c_str()) && psx_cue_references_image(c->requested, sibling)) {
    cue = sibling;
  } else {
    std::string folder = folder_of(c->requested);
    std::vector<std::string> names;
    if (is_dir(folder) && host_dir_list(folder, &names)) {
      for (const std::string& n : names) {
        if (!psx_path_has_extension(n, ".cue")) continue;
        std::string candidate = (fs::path(folder) / n).string();
        if (psx_path_same_file(candidate, sibling)) continue;
        if (psx_cue_references_image(c->requested, candidate)) {
          cue = candidate;
          break;
        }
      }
    }
  }
  if (cue.empty()) return;
  CueSheet sheet = psx_cue_parse(cue);
  c->mount_path = psx_path_make_absolute(cue);
  c->data_path = first_data_file_path(sheet, c->requested);
  c->is_cue = 1;
  c->switched_to_cue = 1;
  if (sheet.tracks.size() > 1)
    c->message = "Mounting " + in_quotes(psx_path_file_name(cue)) + " instead of " +
                 in_quotes(psx_path_file_name(c->requested)) + " so the disc's " +
                 std::to_string(sheet.tracks.size()) +
                 " tracks (including CD audio) are available.";
}

}  // namespace

std::string psx_path_make_absolute(const std::string& path) {
  if (path.empty()) return path;
  fs::path p(path);
  if (p.is_absolute()) return path;
  std::error_code ec;
  fs::path a = fs::absolute(p, ec);
  return ec ? path : a.string();
}

std::string psx_path_file_name(const std::string& path) {
  return fs::path(path).filename().string();
}

bool psx_path_same_file(const std::string& a, const std::string& b) {
  if (host_same_existing_file(a, b)) return true;
  return fs::path(a).lexically_normal() == fs::path(b).lexically_normal();
}

bool psx_cue_references_image(const std::string& image_path, const std::string& cue_path) {
  CueSheet sheet = psx_cue_parse(cue_path);
  if (!psx_cue_all_files_usable(sheet)) return false;
  for (const CueFile& f : sheet.files)
    if (psx_path_same_file(f.resolved_path, image_path)) return true;
  return false;
}

MountChoice choose_disc_image_to_mount(const std::string& path) {
  MountChoice c;
  c.requested = psx_path_make_absolute(path);
  c.mount_path = c.data_path = c.requested;
  if (c.requested.empty() || psx_path_has_extension(c.requested, ".chd")) return c;
  if (psx_path_has_extension(c.requested, ".cue")) {
    choose_for_cue(&c);
  } else if (is_track_file_name(c.requested)) {
    choose_for_track_file(&c);
  }
  return c;
}
