// Stand-in for the data-shard capture until the overlay issue builds it: a
// capture is never armed, so there is nothing to note and every counter of
// its status is 0.
#include "overlay/datashard.h"

#include <cstdio>

#include "debug/rings/gpu_timeline.h"

int32_t psx_datashard_capture_armed;

void psx_datashard_note_read(uint32_t, uint32_t) {}
void psx_datashard_note_write(uint32_t, uint32_t) {}
void psx_datashard_poison_dma() {}

// Nothing is ever captured or replayed: every counter is 0; the switch is
// the reader's (debug/rings/gpu_timeline).
int psx_datashard_status_json(char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return 0;
  int n = std::snprintf(buffer, size,
                        "\"enabled\":%d,\"enters\":0,\"replays\":0,\"captures_armed\":0,\"captures_ok\":0,"
                        "\"captures_poisoned\":0,\"verify_fail\":0,\"shards\":0,\"bytes_replayed\":0,"
                        "\"cyc_credited\":0,\"recording\":0,\"last_key\":\"0x00000000\","
                        "\"last_poison_key\":\"0x00000000\",\"poison_mmio\":0,\"poison_dma\":0,"
                        "\"poison_thread\":0,\"poison_budget\":0,\"poison_stale\":0",
                        psx_datashard_reader_enabled());
  return n < 0 ? 0 : n >= int(size) ? int(size) - 1 : n;
}
