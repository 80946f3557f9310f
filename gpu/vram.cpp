// Storage of the emulated video memory (see vram.h).
#include "gpu/vram.h"

alignas(64) uint16_t g_vram[kVramPixels];
