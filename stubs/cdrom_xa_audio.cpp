// Stand-in for XA-ADPCM decoding and CD-DA playback until the CD-audio issue
// builds them: an XA audio sector is taken as decoded (not delivered as
// data) and plays no sound; CD-DA playback stays where Play put it.
#include "cdrom/cdrom_internal.h"

int cdrom_xa_sector(const uint8_t*) { return 0; }
void cdrom_cdda_step(uint32_t) {}
