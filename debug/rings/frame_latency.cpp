// The frame latency ring and its two JSON reports.  Stamps come from
// host_time_us, so one tick is one microsecond.  Writers and readers take no
// lock; the frame field tells a reader when a record was overwritten.
#include "debug/rings/frame_latency.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/host_time.h"

namespace {

uint64_t g_latency_count;  // frames opened
LatencyRecord g_latency_ring[kLatencyRingSize];
char g_backend[16];
int32_t g_present_mode;

// Appends to a bounded buffer; the position never passes capacity - 1.
void append(char* buffer, size_t capacity, size_t* pos, const char* format, ...) {
  if (*pos + 1 >= capacity) return;
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer + *pos, capacity - *pos, format, args);
  va_end(args);
  if (n > 0) *pos = std::min(*pos + size_t(n), capacity - 1);
}

LatencyRecord* held(uint64_t frame) {
  LatencyRecord& r = g_latency_ring[frame & (kLatencyRingSize - 1)];
  return frame < g_latency_count && r.frame == frame ? &r : nullptr;
}

struct Stat {
  const char* name;
  std::vector<double> values;
};

void take(Stat& s, uint64_t earlier, uint64_t later) {
  if (earlier != 0 && later != 0 && later >= earlier) s.values.push_back(double(later - earlier));
}

}  // namespace

void psx_latency_begin_frame() {
  LatencyRecord& r = g_latency_ring[g_latency_count & (kLatencyRingSize - 1)];
  r = {host_time_us(), 0, 0, 0, g_latency_count};
  g_latency_count++;
}

void psx_latency_restamp_input() {
  if (g_latency_count != 0) g_latency_ring[(g_latency_count - 1) & (kLatencyRingSize - 1)].input = host_time_us();
}

void psx_latency_mark(int32_t stage) {
  if (stage < 1 || stage > 3 || g_latency_count == 0) return;
  LatencyRecord& r = g_latency_ring[(g_latency_count - 1) & (kLatencyRingSize - 1)];
  const uint64_t now = host_time_us();
  (stage == 1 ? r.paced : stage == 2 ? r.swap_begin : r.swap_end) = now;
}

void psx_latency_set_backend(const char* name) {
  if (name == nullptr) return;
  std::snprintf(g_backend, sizeof g_backend, "%s", name);
}

void psx_latency_set_present_mode(int32_t mode) { g_present_mode = mode; }

LatencyRecord* psx_latency_record(uint64_t frame) { return held(frame); }

size_t psx_latency_summary_json(char* buffer, size_t capacity, int32_t window) {
  if (buffer == nullptr || capacity == 0) return 0;
  buffer[0] = '\0';
  const uint64_t w = window <= 0 ? 240 : uint64_t(window);
  const uint64_t end = g_latency_count, begin = end > w ? end - w : 0;
  Stat stats[4] = {{"frame_period", {}}, {"input_to_swap", {}}, {"swap_block", {}}, {"input_to_paced", {}}};
  for (uint64_t n = std::max(begin, end > kLatencyRingSize ? end - kLatencyRingSize : 0); n < end; n++) {
    const LatencyRecord* r = held(n);
    if (r == nullptr) continue;
    if (n > 0) {
      const LatencyRecord* prev = held(n - 1);
      if (prev != nullptr) take(stats[0], prev->input, r->input);
    }
    take(stats[1], r->input, r->swap_end);
    take(stats[2], r->swap_begin, r->swap_end);
    take(stats[3], r->input, r->paced);
  }
  size_t pos = 0;
  append(buffer, capacity, &pos, "{\"backend\":\"%s\",\"present_mode\":%d,\"frames\":%llu,", g_backend, g_present_mode,
         static_cast<unsigned long long>(g_latency_count));
  for (int i = 0; i < 4; i++) {
    std::vector<double>& v = stats[i].values;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    double sum = 0;
    for (double x : v) sum += x;
    append(buffer, capacity, &pos,
           "%s\"%s\":{\"mean_us\":%.1f,\"min_us\":%.1f,\"max_us\":%.1f,\"p50_us\":%.1f,\"p95_us\":%.1f,\"n\":%d}",
           i == 0 ? "" : ",", stats[i].name, n != 0 ? sum / double(n) : 0.0, n != 0 ? v.front() : 0.0,
           n != 0 ? v.back() : 0.0, n != 0 ? v[size_t(double(n) * 0.5)] : 0.0,
           n != 0 ? v[size_t(double(n) * 0.95)] : 0.0, int(n));
  }
  append(buffer, capacity, &pos, "}");
  return pos;
}

size_t psx_latency_frames_json(char* buffer, size_t capacity, int32_t count) {
  if (buffer == nullptr || capacity == 0) return 0;
  buffer[0] = '\0';
  const uint64_t c = count <= 0 ? 120 : uint64_t(count);
  const uint64_t end = g_latency_count, begin = end > c ? end - c : 0;
  size_t pos = 0;
  append(buffer, capacity, &pos, "[");
  bool first = true;
  uint64_t base = 0;
  for (uint64_t n = begin; n < end; n++) {
    const LatencyRecord* r = held(n);
    if (r == nullptr) continue;
    if (capacity - pos < 128) break;
    if (first) base = r->input;
    auto rel = [base](uint64_t t) { return t == 0 ? -1.0 : double(int64_t(t - base)); };
    append(buffer, capacity, &pos, "%s{\"f\":%llu,\"input\":%.1f,\"paced\":%.1f,\"swap_begin\":%.1f,\"swap_end\":%.1f}",
           first ? "" : ",", static_cast<unsigned long long>(n), rel(r->input), rel(r->paced), rel(r->swap_begin),
           rel(r->swap_end));
    first = false;
  }
  append(buffer, capacity, &pos, "]");
  return pos;
}

int32_t psx_latency_frames_for(int32_t a, int32_t b) {
  if (a <= 0 || b <= 0) return 0;
  const int64_t v = (int64_t(a) * 120 + b / 2) / b;
  return int32_t(std::clamp<int64_t>(v, 1, 720));
}
