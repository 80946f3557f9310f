/* Freestanding C through the interpreter: recursion, loops, copies, calls
   through pointers, multiply and divide; results land in results[]. */
#include "interp_work.h"

u32 results[8];
static u8 src[300];
static u8 dst[300];
static u32 sortbuf[200];

int main(void) {
  u32 state = 12345;
  for (u32 i = 0; i < sizeof src; i++) src[i] = (u8)work_lcg(&state);
  work_copy(dst + 1, src, 299);
  results[0] = work_fib(15);
  results[1] = work_crc32(dst, 300);
  for (u32 i = 0; i < 200; i++) sortbuf[i] = work_lcg(&state);
  work_sort(sortbuf, 0, 199);
  results[2] = work_checksum(sortbuf, 200);
  results[3] = sortbuf[0] <= sortbuf[1] && sortbuf[198] <= sortbuf[199];
  results[4] = work_muldiv(0xC0FFEEu);
  results[5] = work_calls(3);
  return (int)(results[0] + results[1]);
}
