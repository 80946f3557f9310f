// The GTE's debug-port queries.  The GTE keeps no command history, so every
// ring total is 0 and every dump writes an empty text.
#pragma once
#include <cstddef>
#include <cstdint>

uint64_t psx_gte_exec_count();
uint64_t psx_gte_ring_total();
uint64_t psx_gte_intpl_total();
uint64_t psx_gte_latch_total();
// Each writes an empty string when a buffer and a non-zero size are given
// and answers the number of entries written (0).
int psx_gte_ring_format(char* buffer, size_t size, int count, int newest, int64_t frame, int offset, int render);
int psx_gte_intpl_format(char* buffer, size_t size, int count, int newest, int64_t frame, int offset);
int psx_gte_latch_format(char* buffer, size_t size, int count);
int psx_gte_frame_stats_format(char* buffer, size_t size, int frames);
