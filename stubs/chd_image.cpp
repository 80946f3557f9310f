// Stand-in for CHD images until the CHD issue builds them with libchdr: no
// CHD opens, so the disc image reports a false result for every .chd.
#include "cdrom/chd_image.h"

struct ChdState {};

bool psx_chd_open_tracks(DiscImage*, const std::string&) { return false; }
bool psx_chd_read_frame(ChdState*, uint32_t, uint8_t*, uint32_t*) { return false; }
uint32_t psx_chd_total_frames(const ChdState*) { return 0; }
void psx_chd_destroy(ChdState* state) { delete state; }
