// What the CD-ROM controller uses of the SPU's CD-audio input: the ring of
// decoded XA and CD-DA frames waiting to be mixed.
#pragma once
#include <cstdint>

// Drops every queued CD-audio frame (a read start, seek, stop or mode change).
void psx_spu_cd_ring_reset();
