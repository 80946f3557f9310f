// Data-shard capture: what the memory bus and the load paths use of it.
#pragma once
#include <cstddef>
#include <cstdint>

// Non-zero while a capture is armed (word loads then take the slow path).
extern int32_t psx_datashard_capture_armed;

void psx_datashard_note_read(uint32_t address, uint32_t width);
void psx_datashard_note_write(uint32_t address, uint32_t width);
void psx_datashard_poison_dma();

// The debug port's status members (no braces): enabled, enters, replays,
// captures_armed, captures_ok, captures_poisoned, verify_fail, shards,
// bytes_replayed, cyc_credited, recording, last_key, last_poison_key and the
// five poison counters.  Returns the characters written.
int psx_datashard_status_json(char* buffer, size_t size);
