// The GTE's debug-port queries: no command, latch or interpolation history
// is kept, so the totals are 0 and the dumps are empty.
#include "devices/gte_debug.h"

namespace {
int empty(char* buffer, size_t size) {
  if (buffer != nullptr && size != 0) buffer[0] = '\0';
  return 0;
}
}  // namespace

uint64_t psx_gte_exec_count() { return 0; }
uint64_t psx_gte_ring_total() { return 0; }
uint64_t psx_gte_intpl_total() { return 0; }
uint64_t psx_gte_latch_total() { return 0; }
int psx_gte_ring_format(char* buffer, size_t size, int, int, int64_t, int, int) { return empty(buffer, size); }
int psx_gte_intpl_format(char* buffer, size_t size, int, int, int64_t, int) { return empty(buffer, size); }
int psx_gte_latch_format(char* buffer, size_t size, int) { return empty(buffer, size); }
int psx_gte_frame_stats_format(char* buffer, size_t size, int) { return empty(buffer, size); }
