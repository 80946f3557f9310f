// Stand-in for the disc image layer until the disc-image issue builds it:
// no image opens, so nothing is found on a disc.
#include "cdrom/disc_image.h"

void psx_disc_image_init(DiscImage* image) { image->open = false; }
bool disc_image_open(DiscImage* image, const std::string&) {
  image->open = false;
  return false;
}
void psx_disc_image_close(DiscImage* image) { image->open = false; }
bool psx_iso_find(DiscImage*, const std::string&, IsoDirEntry*) { return false; }
uint64_t psx_iso_read_file(DiscImage*, const std::string&, void*, uint64_t) { return 0; }
