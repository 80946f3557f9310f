// Stand-in for the SPU's CD-audio ring until the CD-audio issue builds it:
// the ring is always empty; resets are only counted.
#include "audio/spu_cd_audio.h"

uint64_t g_stub_spu_cd_ring_resets;

void psx_spu_cd_ring_reset() { g_stub_spu_cd_ring_resets++; }
