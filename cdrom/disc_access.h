// The disc access layer: every sector and table-of-contents query of the
// CD-ROM controller goes through here, which puts the mods' disc plan (its
// overlay sectors, byte patches, extra data track or replacement track list)
// in front of the mounted DiscImage.  It keeps no state of its own; every
// query without an image answers 0 (1 for track counts), every failed read 0.
#pragma once
#include <cstdint>
#include <cstddef>

struct DiscImage;

// A new image object for the path, or null (nothing left behind) on failure.
[[nodiscard]] DiscImage* psx_cdrom_mount_image(const char* path);
// Null-safe: closes and frees the image.
void psx_cdrom_unmount_image(DiscImage* image);

// 1 with 2048 user-data bytes (overlay, else image; then patches), else 0.
[[nodiscard]] int cdrom_access_read_data(DiscImage* image, int32_t lba, uint8_t* buffer, size_t size);
// 1 with the 2352-byte raw sector (overlay, else image; then patches), else 0.
[[nodiscard]] int cdrom_access_read_raw(DiscImage* image, int32_t lba, uint8_t* buffer, size_t size);
// An audio sector: through a replacement track list when the plan has one
// (image sectors it maps to are read unpatched), else as a raw read.
[[nodiscard]] int cdrom_access_read_audio(DiscImage* image, int32_t lba, uint8_t* buffer, size_t size);

int cdrom_access_track_count(const DiscImage* image);
uint32_t cdrom_access_track_start(const DiscImage* image, int track);
uint32_t cdrom_access_track_region_start(const DiscImage* image, int track);
int cdrom_access_track_is_audio(const DiscImage* image, int track);
uint32_t cdrom_access_leadout(const DiscImage* image);
// The image's end and track count with the extra track, ignoring any list.
uint32_t cdrom_access_end_lba(const DiscImage* image);
int cdrom_access_disc_tracks(const DiscImage* image);
// The same queries from the image with the extra track, without the list.
uint32_t cdrom_access_image_track_start(const DiscImage* image, int track);
uint32_t cdrom_access_image_region_start(const DiscImage* image, int track);
int cdrom_access_image_track_audio(const DiscImage* image, int track);
