// Host clocks and sleeps.  Monotonic clocks only: guest time is counted in
// guest cycles elsewhere; these serve pacing, timeouts and diagnostics.
#pragma once
#include <cstdint>

// Milliseconds and microseconds since an arbitrary fixed point (monotonic).
uint64_t host_time_ms();
uint64_t host_time_us();

// Sleeps; 0 returns at once.  host_sleep_ms caps at 1,000,000 ms so that a
// corrupt setting cannot park the caller for days.
void host_sleep_us(uint64_t us);
void host_sleep_ms(uint64_t ms);

constexpr uint64_t kHostSleepCapMs = 1000000;
