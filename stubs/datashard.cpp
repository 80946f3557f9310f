// Stand-in for the data-shard capture until the overlay issue builds it: a
// capture is never armed, so there is nothing to note.
#include "overlay/datashard.h"

int32_t psx_datashard_capture_armed;

void psx_datashard_note_read(uint32_t, uint32_t) {}
void psx_datashard_note_write(uint32_t, uint32_t) {}
void psx_datashard_poison_dma() {}
