/* The interpreter benchmark's guest workload: CRC-32 over crc_bytes (64 KiB)
   and a quicksort of sort_words (4096) words, `rounds` times.  The host may
   shrink the sizes before the run (smoke runs). */
#include "interp_work.h"

u32 rounds = 1;
u32 crc_bytes = 65536;
u32 sort_words = 4096;
u32 bench_out;
static u8 buffer[65536];
static u32 words[4096];

int main(void) {
  u32 state = 1;
  u32 acc = 0;
  for (u32 r = 0; r < rounds; r++) {
    for (u32 i = 0; i < crc_bytes; i += 4) {
      u32 v = work_lcg(&state);
      buffer[i] = (u8)v;
      buffer[i + 1] = (u8)(v >> 8);
      buffer[i + 2] = (u8)(v >> 16);
      buffer[i + 3] = (u8)(v >> 24);
    }
    acc ^= work_crc32(buffer, crc_bytes);
    for (u32 i = 0; i < sort_words; i++) words[i] = work_lcg(&state);
    work_sort(words, 0, (s32)sort_words - 1);
    acc += work_checksum(words, sort_words);
  }
  bench_out = acc;
  return (int)acc;
}
