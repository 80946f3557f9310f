// Stand-in for the GTE's screen-vertex and source-vertex caches until the
// precise-geometry issue builds them: geometry correction stays off and no
// source cache exists, so nothing is recorded.
#include "devices/gte_caches.h"

bool psx_gte_geometry_correction_enabled() { return false; }
bool psx_gte_source_cache_enabled() { return false; }
void psx_gte_write_screen_vertex(int32_t, int32_t, uint32_t) {}
void psx_gte_record_source_vertex(const GteWork&, uint32_t, uint32_t, const int16_t*) {}
