/* Workloads shared by the guest C programs and their host-side checks: the
   same source compiled for the R3000A and for the host must give the same
   numbers.  Plain C, unsigned arithmetic where overflow may happen. */
#ifndef VT_INTERP_WORK_H
#define VT_INTERP_WORK_H

typedef unsigned int u32;
typedef int s32;
typedef unsigned char u8;

static inline u32 work_fib(u32 n) { return n < 2 ? n : work_fib(n - 1) + work_fib(n - 2); }

static inline void work_copy(u8* dst, const u8* src, u32 n) {
  while (n--) *dst++ = *src++;
}

static inline u32 work_lcg(u32* state) {
  *state = *state * 1103515245u + 12345u;
  return *state >> 8;
}

static inline u32 work_crc32(const u8* p, u32 n) {
  u32 crc = 0xFFFFFFFFu;
  for (u32 i = 0; i < n; i++) {
    crc ^= p[i];
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

static inline void work_sort(u32* a, s32 lo, s32 hi) {
  while (lo < hi) {
    u32 pivot = a[(lo + hi) / 2];
    s32 i = lo, j = hi;
    while (i <= j) {
      while (a[i] < pivot) i++;
      while (a[j] > pivot) j--;
      if (i <= j) {
        u32 t = a[i];
        a[i] = a[j];
        a[j] = t;
        i++;
        j--;
      }
    }
    if (j - lo < hi - i) {
      work_sort(a, lo, j);
      lo = i;
    } else {
      work_sort(a, i, hi);
      hi = j;
    }
  }
}

static inline u32 work_muldiv(u32 seed) {
  u32 acc = seed;
  for (u32 i = 1; i < 200; i++) {
    s32 x = (s32)(acc ^ (i * 2654435761u)) >> 3;
    s32 d = (s32)(i * 37u) - 3000;
    acc += (u32)(x / d) + (u32)(x % d);
    acc ^= (acc * 0x9E3779B9u) / (i | 1u) + (acc % (i + 7u));
  }
  return acc;
}

typedef u32 (*work_fn)(u32);
static inline u32 work_twice(u32 v) { return v * 2u + 1u; }
static inline u32 work_square(u32 v) { return v * v; }

static inline u32 work_calls(u32 v) {
  static const work_fn table[2] = {work_twice, work_square};
  for (u32 i = 0; i < 10; i++) v = table[i & 1](v) ^ i;
  return v;
}

static inline u32 work_checksum(const u32* a, u32 n) {
  u32 s = 0;
  for (u32 i = 0; i < n; i++) s = s * 31u + a[i];
  return s;
}

#endif
