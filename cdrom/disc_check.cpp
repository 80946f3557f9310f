// Disc check and TOC fingerprint.  Phase 1 mounts the chosen image and
// fingerprints its table of contents; phase 2 opens the image again (the CHD,
// or the data file as bytes) to find the volume descriptor, scan for the
// serial and optionally compute the CRC-32.  The header scan is bounded to
// 16 MiB of a file image or 8192 sectors of a CHD.
#include "cdrom/disc_check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "cdrom/cue_sheet.h"
#include "cdrom/disc_image.h"
#include "cdrom/disc_serial.h"
#include "cdrom/iso9660.h"
#include "cdrom/mount_choice.h"
#include "cdrom/sha256.h"
#include "platform/host_fs.h"

namespace {

constexpr uint32_t kSectorBytes = 2048;
constexpr uint32_t kRawSectorBytes = 2352;
constexpr uint64_t kScanBytes = 16u << 20;
constexpr uint32_t kChdScanSectors = 8192;
constexpr uint64_t kCrcChunkBytes = 1u << 20;
constexpr uint64_t kRawPvdOffset = 16 * 2352 + 24;  // 37656
constexpr uint64_t kDataPvdOffset = 16 * 2048;      // 32768

bool is_pvd(const uint8_t* s) {
  return s[0] == 1 && std::memcmp(s + 1, "CD001", 5) == 0 && s[6] == 1;
}

std::string label_of(const uint8_t* pvd) {
  std::string label(reinterpret_cast<const char*>(pvd + 40), 32);
  while (!label.empty() && (label.back() == ' ' || label.back() == '\t')) label.pop_back();
  return label;
}

std::string hex_of(const uint8_t* d, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += kDigits[d[i] >> 4];
    s += kDigits[d[i] & 15];
  }
  return s;
}

bool contains(const std::vector<uint8_t>& hay, const std::string& needle) {
  if (needle.empty()) return true;
  std::string_view h(reinterpret_cast<const char*>(hay.data()), hay.size());
  return h.find(needle) != std::string_view::npos;
}

void match_serial(DiscCheckResult* r, const std::string& expected,
                  const std::vector<uint8_t>& scan) {
  std::string u = expected;
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  std::string boot_form = u;
  if (u.size() == 10 && u[4] == '-')
    boot_form = u.substr(0, 4) + "_" + u.substr(5, 3) + "." + u.substr(8, 2);
  r->serial_matches =
      contains(scan, u) || contains(scan, boot_form) || (!r->serial.empty() && r->serial == u);
}

void set_region(DiscCheckResult* r, const std::string& expected) {
  r->region = psx_disc_region_from_serial(r->serial.empty() ? expected : r->serial);
}

// Phase 1: the table of contents of the mounted image.
void read_toc(DiscCheckResult* r, const std::string& mount_path) {
  DiscImage image;
  psx_disc_image_init(&image);
  if (!disc_image_open(&image, mount_path)) {
    r->toc_read = 0;
    if (r->error.empty())
      r->error =
          "Could not mount the disc image for TOC inspection (missing track FILE or unreadable "
          "cue).";
    psx_disc_image_close(&image);
    return;
  }
  r->toc_read = 1;
  uint8_t pvd[kSectorBytes];
  if (psx_disc_image_read_data_sector(&image, 16, pvd) && is_pvd(pvd)) {
    uint8_t cnf[4096];
    uint64_t n = psx_iso_read_file(&image, "SYSTEM.CNF", cnf, sizeof cnf);
    r->serial = psx_disc_serial_from_boot_text(cnf, size_t(n));
  }
  int count = psx_disc_image_track_count(&image);
  r->track_count = count < 2 ? 1 : count;
  r->leadout_lba = psx_disc_image_leadout(&image);
  r->toc_fingerprint = psx_disc_toc_fingerprint(&image);
  psx_disc_image_close(&image);
}

void check_chd(DiscCheckResult* r, const std::string& mount_path, const std::string& expected,
               uint32_t expected_crc, bool compare_crc, bool compute_crc) {
  DiscImage image;
  psx_disc_image_init(&image);
  if (!disc_image_open(&image, mount_path)) {
    r->error = "Could not open or decode the CHD disc image.";
    psx_disc_image_close(&image);
    return;
  }
  r->image_opened = 1;
  uint8_t pvd[kSectorBytes];
  if (!psx_disc_image_read_data_sector(&image, 16, pvd) || !is_pvd(pvd)) {
    r->error = "No ISO9660 CD001 header was found in the CHD data track.";
    set_region(r, expected);
    psx_disc_image_close(&image);
    return;
  }
  r->iso_header = 1;
  r->volume_label = label_of(pvd);
  uint32_t leadout = psx_disc_image_leadout(&image);
  uint32_t n = std::min(leadout, kChdScanSectors);
  std::vector<uint8_t> scan(size_t(n) * kSectorBytes);
  bool scanned = true;
  for (uint32_t lba = 0; lba < n && scanned; ++lba)
    scanned =
        psx_disc_image_read_data_sector(&image, lba, scan.data() + size_t(lba) * kSectorBytes);
  if (!scanned) {
    r->error = "The CHD header is present, but its data track could not be scanned.";
  } else {
    if (r->serial.empty()) r->serial = psx_disc_serial_from_boot_text(scan.data(), scan.size());
    if (!expected.empty()) match_serial(r, expected, scan);
  }
  set_region(r, expected);
  if (compute_crc) {
    uint32_t crc = 0xFFFFFFFFu;
    uint8_t raw[kRawSectorBytes];
    bool ok = true;
    for (uint32_t lba = 0; lba < leadout && ok; ++lba) {
      ok = psx_disc_image_read_raw_sector(&image, lba, raw);
      if (ok) crc = psx_crc32_update(crc, raw, sizeof raw);
    }
    if (!ok) {
      r->crc_done = 0;
      r->error = "The CHD opened, but a raw sector could not be decoded.";
    } else {
      r->crc32 = ~crc;
      r->crc_done = 1;
      if (compare_crc) r->crc_matches = r->crc32 == expected_crc;
    }
  }
  psx_disc_image_close(&image);
}

// Reads 2048 bytes at offset; true when all arrived and they are a descriptor.
bool probe_pvd(HostFile* f, uint64_t offset, uint8_t* out) {
  return host_file_seek(f, offset) && host_file_read(f, out, kSectorBytes) == kSectorBytes &&
         is_pvd(out);
}

void check_file(DiscCheckResult* r, const MountChoice& choice, const std::string& expected,
                uint32_t expected_crc, bool compare_crc, bool compute_crc,
                const NetplayDiscPolicy* policy) {
  HostFile* f = host_file_open(choice.data_path.c_str(), HostOpenMode::kRead);
  int64_t size = f != nullptr ? host_file_size(f) : -1;
  if (f == nullptr || size < 0) {
    if (f != nullptr) host_file_close(f);
    r->error = !choice.message.empty()
                   ? choice.message
                   : "Could not open the disc image or its CUE-referenced BIN file.";
    if (policy != nullptr)
      check_disc_netplay_policy(r, *policy);
    else if (!r->toc_read)
      r->netplay_ok = 0;
    return;
  }
  uint64_t s = uint64_t(size);
  r->image_opened = 1;
  uint8_t pvd[kSectorBytes];
  bool found = s >= kRawPvdOffset + kSectorBytes && probe_pvd(f, kRawPvdOffset, pvd);
  if (!found) found = s >= kDataPvdOffset + kSectorBytes && probe_pvd(f, kDataPvdOffset, pvd);
  if (!found) {
    r->error = "No ISO9660 CD001 header was found at the standard PS1 disc locations.";
    set_region(r, expected);
    if (policy != nullptr) check_disc_netplay_policy(r, *policy);
    host_file_close(f);
    return;
  }
  r->iso_header = 1;
  r->volume_label = label_of(pvd);
  std::vector<uint8_t> scan(size_t(std::min(s, kScanBytes)));
  if (!host_file_seek(f, 0) || host_file_read(f, scan.data(), scan.size()) != scan.size()) {
    r->error = "The ISO header is present, but the image could not be scanned.";
  } else {
    if (r->serial.empty()) r->serial = psx_disc_serial_from_boot_text(scan.data(), scan.size());
    if (!expected.empty()) match_serial(r, expected, scan);
  }
  set_region(r, expected);
  if (compute_crc) {
    uint32_t crc = 0xFFFFFFFFu;
    std::vector<uint8_t> chunk(kCrcChunkBytes);
    if (host_file_seek(f, 0)) {
      size_t got;
      while ((got = host_file_read(f, chunk.data(), chunk.size())) > 0)
        crc = psx_crc32_update(crc, chunk.data(), got);
    }
    r->crc32 = ~crc;
    r->crc_done = 1;
    if (compare_crc) r->crc_matches = r->crc32 == expected_crc;
  }
  host_file_close(f);
  if (policy != nullptr) check_disc_netplay_policy(r, *policy);
}

}  // namespace

std::string psx_disc_toc_text(const DiscImage* image) {
  int count = psx_disc_image_track_count(image);
  if (count < 2) count = 1;
  std::string text = kDiscTocTagLine;
  text += "tracks=" + std::to_string(count) + "\n";
  text += "leadout=" + std::to_string(psx_disc_image_leadout(image)) + "\n";
  for (int t = 1; t <= count; ++t) {
    text += "t=" + std::to_string(t) + ",a=" + std::to_string(psx_disc_image_track_type(image, t)) +
            ",start=" + std::to_string(psx_disc_image_track_start(image, t)) +
            ",pregap=" + std::to_string(psx_disc_image_track_pregap(image, t)) + "\n";
  }
  return text;
}

std::string psx_disc_toc_fingerprint(const DiscImage* image) {
  std::string text = psx_disc_toc_text(image);
  uint8_t digest[32];
  sha256_digest(text.data(), text.size(), digest);
  return hex_of(digest, sizeof digest);
}

void check_disc_netplay_policy(DiscCheckResult* r, const NetplayDiscPolicy& policy) {
  r->netplay_ok = 1;
  r->netplay_error.clear();
  char buf[160];
  if (!r->toc_read) {
    r->netplay_error = "Disc TOC could not be opened for netplay.";
  } else if (policy.require_cue && (r->fell_back || !r->is_cue)) {
    r->netplay_error =
        "Netplay requires the full .cue (with all track files), not a bare .bin / incomplete dump.";
  } else if (policy.required_tracks > 0 && r->track_count != policy.required_tracks) {
    std::snprintf(
        buf, sizeof buf,
        "Disc has %d track(s); netplay requires %d (use the supported multi-track .cue dump).",
        int(r->track_count), int(policy.required_tracks));
    r->netplay_error = buf;
  } else if (policy.has_required_leadout && r->leadout_lba != policy.required_leadout_lba) {
    std::snprintf(buf, sizeof buf, "Disc lead-out LBA %u != required %u.", unsigned(r->leadout_lba),
                  unsigned(policy.required_leadout_lba));
    r->netplay_error = buf;
  } else if (!policy.required_disc_fp.empty() && policy.required_disc_fp != r->toc_fingerprint) {
    r->netplay_error = "Disc TOC fingerprint does not match this build's required dump.";
  }
  if (!r->netplay_error.empty()) r->netplay_ok = 0;
}

void build_disc_toc_fingerprint(DiscCheckResult* out, const std::string& image_path,
                                const std::string& expected_serial, uint32_t expected_crc,
                                bool compare_crc, bool compute_crc,
                                const NetplayDiscPolicy* policy) {
  DiscCheckResult& r = *out;
  r = DiscCheckResult{};
  r.serial_expected = !expected_serial.empty();
  r.crc_compare = compare_crc;
  MountChoice choice = choose_disc_image_to_mount(image_path);
  r.is_cue = choice.is_cue;
  r.fell_back = choice.fell_back;
  r.switched_to_cue = choice.switched_to_cue;
  read_toc(&r, choice.mount_path);
  if (psx_path_has_extension(choice.mount_path, ".chd")) {
    check_chd(&r, choice.mount_path, expected_serial, expected_crc, compare_crc, compute_crc);
  } else {
    check_file(&r, choice, expected_serial, expected_crc, compare_crc, compute_crc, policy);
  }
}
