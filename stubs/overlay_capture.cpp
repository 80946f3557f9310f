// Stand-in for the overlay capture until the overlay issue builds it: no
// capture store exists, so the ranges are only counted.
#include "overlay/overlay_capture.h"

#include "stubs/device_script.h"

uint32_t g_stub_overlay_preserves;
uint32_t g_stub_overlay_records;

void psx_overlay_capture_preserve_outgoing(uint32_t, uint32_t) { g_stub_overlay_preserves++; }
void psx_overlay_capture_record(uint32_t, uint32_t, const uint8_t*) { g_stub_overlay_records++; }
