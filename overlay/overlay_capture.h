// What CD-ROM DMA tells the overlay capture: a RAM range about to be
// overwritten, and a block that may be code just loaded.
#pragma once
#include <cstdint>

void psx_overlay_capture_preserve_outgoing(uint32_t ram_offset, uint32_t length_bytes);
void psx_overlay_capture_record(uint32_t ram_offset, uint32_t length_bytes, const uint8_t* bytes);
