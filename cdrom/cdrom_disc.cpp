// CD-ROM disc and lid: initialisation and the start-up mount, the region
// letters GetID reports, re-inserting a disc and swapping discs of a
// multi-disc game (lid open, INT5, lid closed two guest seconds later), and
// the list of disc images a game may switch between.
#include <cstring>

#include "cdrom/cdrom_diag.h"
#include "cdrom/cdrom_internal.h"
#include "cdrom/disc_access.h"
#include "frontend/savestate_services.h"

// ============================================================================
// Initialisation
// ============================================================================

void psx_cdrom_init(const char* path) {
  CdDriveState& s = g_cdrom;
  DiscImage* disc = s.disc;
  char list[kCdDiscListMax][kCdDiscPathBytes];
  std::memcpy(list, s.disc_list, sizeof list);
  const int32_t count = s.disc_count, selected = s.disc_selected;
  std::memset(&s, 0, sizeof s);
  // The disc list belongs to start-up, which may register it before or after.
  std::memcpy(s.disc_list, list, sizeof list);
  s.disc_count = count;
  s.disc_selected = selected;
  s.disc = disc;
  s.last_lba = -1;
  s.setloc_lba = -1;
  s.irq_enable = 0x1F;
  s.speed_divisor = 1;
  s.instant_rate = 32;
  s.int1_held_seq = -1;
  std::memcpy(s.region, "SCEA", 4);
  const uint8_t unity[4] = {0x80, 0x00, 0x00, 0x80};
  std::memcpy(s.volume_staged, unity, 4);
  std::memcpy(s.volume_applied, unity, 4);
  cdrom_xa_reset();
  cdrom_ring_reset();
  cdrom_route_disarm();
  if (path != nullptr) {
    psx_cdrom_unmount_image(s.disc);
    s.disc = psx_cdrom_mount_image(path);
  }
  s.stat = s.disc != nullptr ? kCdStatMotor : kCdStatShellOpen;
  cdrom_diag_clear_on_init();
  cdrom_trace_record('N', 0, s.disc != nullptr ? 1 : 0, 0);
}

void psx_cdrom_reset_for_tests() {
  psx_cdrom_unmount_image(g_cdrom.disc);
  g_cdrom.disc = nullptr;
  g_cdrom.disc_count = 0;
  g_cdrom.disc_selected = 0;
  std::memset(g_cdrom.disc_list, 0, sizeof g_cdrom.disc_list);
  psx_cdrom_init(nullptr);
  psx_cdrom_diag_reset_for_tests();
}

void psx_cdrom_set_region(const char* letters) {
  if (letters == nullptr) return;
  char r[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4 && letters[i] != '\0'; i++) r[i] = letters[i];
  std::memcpy(g_cdrom.region, r, 4);
}

int psx_cdrom_has_disc() { return g_cdrom.disc != nullptr && !g_cdrom.lid_open ? 1 : 0; }

// ============================================================================
// Lid
// ============================================================================

namespace {

void disc_change() {
  CdDriveState& s = g_cdrom;
  cdrom_stop_reading();
  cdrom_stop_playing();
  s.stat &= 0x7F;
  cdrom_xa_reset();
  cdrom_ring_reset();
  s.stat = kCdStatShellOpen | kCdStatError;
  s.lid_close_at = cdrom_now() + kCdLidOpenCycles;
  s.lid_open = 1;
  s.shell_hold = 1;
  s.change_int5_pending = 1;
  cdrom_post_disc_change();
  cdrom_trace_record('O', 0, uint32_t(kCdLidOpenCycles), 0);
}

}  // namespace

void psx_cdrom_reinsert_disc() { disc_change(); }

void cdrom_post_disc_change() {
  CdDriveState& s = g_cdrom;
  if (!s.change_int5_pending || s.irq_flag != 0) return;
  s.stat = kCdStatShellOpen | kCdStatError;
  const uint8_t r[2] = {0x11, 0x08};
  cdrom_set_response(r, 2);
  cdrom_post_interrupt(5);
  s.change_int5_pending = 0;
}

void cdrom_lid_step() {
  CdDriveState& s = g_cdrom;
  cdrom_post_disc_change();
  if (s.change_int5_pending || !s.lid_open || cdrom_now() < s.lid_close_at) return;
  s.lid_open = 0;
  s.lid_close_at = 0;
  s.stat = uint8_t((s.stat & 0x0E) | kCdStatShellOpen | (s.disc != nullptr ? kCdStatMotor : 0));
  cdrom_trace_record('w', 0, s.disc != nullptr ? 1 : 0, 0);
}

// ============================================================================
// Disc list
// ============================================================================

void psx_cdrom_set_disc_list(const char* const* paths, int count, int current) {
  CdDriveState& s = g_cdrom;
  s.disc_count = 0;
  s.disc_selected = 0;
  std::memset(s.disc_list, 0, sizeof s.disc_list);
  for (int i = 0; paths != nullptr && i < count && s.disc_count < int32_t(kCdDiscListMax); i++) {
    if (paths[i] == nullptr) continue;
    const size_t n = std::strlen(paths[i]);
    if (n > kCdDiscPathBytes - 1) continue;
    std::memcpy(s.disc_list[s.disc_count++], paths[i], n + 1);
  }
  if (current >= 1 && current <= s.disc_count) s.disc_selected = current;
}

int psx_cdrom_disc_count() { return g_cdrom.disc_count; }
int psx_cdrom_disc_selected() { return g_cdrom.disc_selected; }

const char* psx_cdrom_disc_path(int n) {
  if (n < 1 || n > g_cdrom.disc_count) return nullptr;
  return g_cdrom.disc_list[n - 1];
}

uint32_t psx_cdrom_disc_end_lba() { return g_cdrom.disc != nullptr ? cdrom_access_end_lba(g_cdrom.disc) : 0; }
int psx_cdrom_disc_track_count() { return g_cdrom.disc != nullptr ? cdrom_access_disc_tracks(g_cdrom.disc) : 0; }

int psx_cdrom_select_disc(int n) {
  CdDriveState& s = g_cdrom;
  if (n < 1 || n > s.disc_count || s.disc_list[n - 1][0] == '\0') return 0;
  disc_change();
  psx_cdrom_unmount_image(s.disc);
  s.disc = psx_cdrom_mount_image(s.disc_list[n - 1]);
  if (s.disc == nullptr) {
    s.disc_selected = 0;
    return 0;
  }
  cdrom_empty_slots();
  s.request &= 0x7F;
  s.last_lba = -1;
  s.last_size = 0;
  s.setloc_lba = -1;
  cdrom_route_disarm();
  s.disc_selected = n;
  psx_savestate_set_disc_suffix(s.disc_count >= 2 ? n : 0);
  cdrom_trace_record('M', uint32_t(n), 1, 0);
  return 1;
}
