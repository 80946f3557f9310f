// The disc access layer: the mods' disc plan in front of the mounted image.
// Order of sources for a cooked or raw read: the plan's overlay sectors
// first, then the image; the plan's byte patches apply to either.
#include "cdrom/disc_access.h"

#include <new>

#include "cdrom/disc_image.h"
#include "mods/mod_disc_plan.h"

DiscImage* psx_cdrom_mount_image(const char* path) {
  if (path == nullptr) return nullptr;
  DiscImage* image = new (std::nothrow) DiscImage;
  if (image == nullptr) return nullptr;
  psx_disc_image_init(image);
  if (!disc_image_open(image, path)) {
    psx_disc_image_close(image);
    delete image;
    return nullptr;
  }
  return image;
}

void psx_cdrom_unmount_image(DiscImage* image) {
  if (image == nullptr) return;
  psx_disc_image_reset(image);
  psx_disc_image_close(image);
  delete image;
}

namespace {

int read_sector(DiscImage* image, int32_t lba, uint8_t* buffer, size_t size, bool raw) {
  const size_t need = raw ? 2352 : 2048;
  if (image == nullptr || buffer == nullptr || size < need || lba < 0) return 0;
  if (psx_mods_disc_read_sector(uint32_t(lba), raw ? 1 : 0, buffer, uint32_t(need)) == 0) {
    const bool ok = raw ? psx_disc_image_read_raw_sector(image, uint32_t(lba), buffer)
                        : psx_disc_image_read_data_sector(image, uint32_t(lba), buffer);
    if (!ok) return 0;
  }
  psx_mods_disc_patch_sector(uint32_t(lba), raw ? 1 : 0, buffer, uint32_t(need));
  return 1;
}

int image_tracks(const DiscImage* image) { return psx_disc_image_track_count(image); }
bool is_extra_track(const DiscImage* image, int track) {
  return psx_mods_disc_extra_track_lba() != 0 && track == image_tracks(image) + 1;
}

}  // namespace

int cdrom_access_read_data(DiscImage* image, int32_t lba, uint8_t* buffer, size_t size) {
  return read_sector(image, lba, buffer, size, false);
}

int cdrom_access_read_raw(DiscImage* image, int32_t lba, uint8_t* buffer, size_t size) {
  return read_sector(image, lba, buffer, size, true);
}

int cdrom_access_read_audio(DiscImage* image, int32_t lba, uint8_t* buffer, size_t size) {
  if (image == nullptr || buffer == nullptr || size < 2352 || lba < 0) return 0;
  if (psx_mods_disc_track_count() == 0) return cdrom_access_read_raw(image, lba, buffer, size);
  uint32_t mapped = 0;
  switch (psx_mods_disc_read_track_sector(uint32_t(lba), buffer, &mapped)) {
    case 1:
      return 1;
    case 2:  // an image sector, read as it stands: no overlay, no patches
      return psx_disc_image_read_raw_sector(image, mapped, buffer) ? 1 : 0;
    default:
      return 0;
  }
}

int cdrom_access_track_count(const DiscImage* image) {
  const uint32_t listed = psx_mods_disc_track_count();
  if (listed != 0) return int(listed);
  return cdrom_access_disc_tracks(image);
}

uint32_t cdrom_access_image_track_start(const DiscImage* image, int track) {
  if (image == nullptr) return 0;
  if (is_extra_track(image, track)) return psx_mods_disc_extra_track_lba();
  return psx_disc_image_track_start(image, track);
}

uint32_t cdrom_access_image_region_start(const DiscImage* image, int track) {
  if (image == nullptr) return 0;
  if (is_extra_track(image, track)) return psx_mods_disc_extra_track_lba();
  return psx_disc_image_track_pregap(image, track);
}

int cdrom_access_image_track_audio(const DiscImage* image, int track) {
  if (image == nullptr || is_extra_track(image, track)) return 0;
  return psx_disc_image_track_type(image, track) != 0 ? 1 : 0;
}

uint32_t cdrom_access_track_start(const DiscImage* image, int track) {
  if (psx_mods_disc_track_count() != 0) return psx_mods_disc_track_start(track);
  return cdrom_access_image_track_start(image, track);
}

uint32_t cdrom_access_track_region_start(const DiscImage* image, int track) {
  if (psx_mods_disc_track_count() != 0) return psx_mods_disc_track_start(track);
  return cdrom_access_image_region_start(image, track);
}

int cdrom_access_track_is_audio(const DiscImage* image, int track) {
  const uint32_t listed = psx_mods_disc_track_count();
  if (listed != 0) return track >= 2 && uint32_t(track) <= listed ? 1 : 0;
  return cdrom_access_image_track_audio(image, track);
}

uint32_t cdrom_access_leadout(const DiscImage* image) {
  if (psx_mods_disc_track_count() != 0) return psx_mods_disc_track_start(0);
  return cdrom_access_end_lba(image);
}

uint32_t cdrom_access_end_lba(const DiscImage* image) {
  if (image == nullptr) return 0;
  return psx_mods_disc_end_lba(psx_disc_image_leadout(image));
}

int cdrom_access_disc_tracks(const DiscImage* image) {
  if (image == nullptr) return 1;
  return image_tracks(image) + (psx_mods_disc_extra_track_lba() != 0 ? 1 : 0);
}
