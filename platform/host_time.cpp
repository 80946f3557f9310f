// Host clocks and sleeps on CLOCK_MONOTONIC and nanosleep.
#include "platform/host_time.h"

#include <cerrno>
#include <ctime>

namespace {
uint64_t monotonic_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

void sleep_ns(uint64_t ns) {
  timespec req{time_t(ns / 1000000000ull), long(ns % 1000000000ull)};
  timespec rem;
  // Resume after signals so the caller sleeps for what it asked.
  while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}
}  // namespace

uint64_t host_time_ms() { return monotonic_ns() / 1000000ull; }
uint64_t host_time_us() { return monotonic_ns() / 1000ull; }

void host_sleep_us(uint64_t us) {
  if (us == 0) return;
  if (us > kHostSleepCapMs * 1000ull) us = kHostSleepCapMs * 1000ull;
  sleep_ns(us * 1000ull);
}

void host_sleep_ms(uint64_t ms) {
  if (ms == 0) return;
  if (ms > kHostSleepCapMs) ms = kHostSleepCapMs;
  sleep_ns(ms * 1000000ull);
}
