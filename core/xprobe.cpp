// xprobe crossing hook, watch list, trip and JSON report.  Main thread only.
#include "core/xprobe.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/dispatch.h"
#include "core/function_trace.h"
#include "core/guest_context.h"
#include "debug/fatal.h"
#include "devices/irq_controller.h"
#include "platform/host_env.h"
#include "platform/host_thread.h"

XprobeState g_xprobe;
XprobeCrossing g_xprobe_ring[kXprobeRingSize];
XprobeSummary g_xprobe_summary[kXprobeSummarySize];

namespace {

constexpr uint32_t kA954 = 0x8001A954u;
const char* const kOps[] = {"JAL", "JALR", "JR", "J", "DD", "BR", "RES"};

void parse_watch(const char* text) {
  XprobeState& x = g_xprobe;
  x.watch_count = 0;
  char item[32];
  while (text != nullptr && *text != '\0') {
    size_t n = std::strcspn(text, " \t,;");
    if (n > 0 && n < sizeof item && x.watch_count < kXprobeWatchMax) {
      std::memcpy(item, text, n);
      item[n] = '\0';
      uint32_t v = 0;
      if (host_env_parse_u32(item, &v)) x.watch[x.watch_count++] = v & 0x1FFFFFFFu;
    }
    text += n;
    if (*text != '\0') text++;
  }
}

void ensure_watch() {
  if (g_xprobe.watch_filled) return;
  parse_watch(host_env_get("PSX_XPROBE_WATCH"));
  g_xprobe.watch_filled = 1;
}

void close_frame() {
  XprobeState& x = g_xprobe;
  if (x.cur_frame < 0) return;
  g_xprobe_summary[x.summary_count++ % kXprobeSummarySize] = {
      uint32_t(x.cur_frame), x.cr, x.a954, x.dmax, x.stk, psx_trace_cycle_now() - x.frame_cycle};
}

void read_trip(const char* name, int32_t* out) {
  const char* v = host_env_get(name);
  if (v != nullptr && *v != '\0') *out = int32_t(std::strtol(v, nullptr, 10));
}

struct Out {
  char* b;
  size_t size, len;
  void put(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    if (len >= size) return;
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(b + len, size - len, fmt, ap);
    va_end(ap);
    if (n > 0) len = len + size_t(n) < size ? len + size_t(n) : size - 1;
  }
  size_t left() const { return size - len; }
};

void put_crossing(Out& o, const XprobeCrossing& c, bool detail, bool first) {
  const char* op = c.op <= 6 && (!detail || c.op <= 5) ? kOps[c.op] : "?";
  o.put("%s{\"f\":%u,\"cyc\":%llu,\"op\":\"%s\",\"site\":%u,\"src\":\"0x%08X\",\"tgt\":\"0x%08X\","
        "\"ds\":\"0x%08X\",\"sp\":\"0x%08X\",\"ra\":\"0x%08X\",\"d\":%u,\"stk\":%u",
        first ? "" : ",", c.frame, (unsigned long long)c.cycle, op, c.site, c.src, c.tgt, c.ds, c.sp, c.ra, c.d,
        c.stk);
  if (detail) o.put(",\"ist\":\"0x%X\",\"imk\":\"0x%X\"", c.ist, c.imk);
  o.put("}");
}

}  // namespace

void psx_xprobe_watch_set(const char* text) {
  parse_watch(text);
  g_xprobe.watch_filled = 1;
}

bool psx_xprobe_watch_get(uint32_t i, uint32_t* address) {
  ensure_watch();
  if (i >= g_xprobe.watch_count) return false;
  *address = g_xprobe.watch[i];
  return true;
}

uint32_t psx_xprobe_watch_count() {
  ensure_watch();
  return g_xprobe.watch_count;
}

bool psx_xprobe_is_watched(uint32_t address) {
  ensure_watch();
  uint32_t p = address & 0x1FFFFFFFu;
  for (uint32_t i = 0; i < g_xprobe.watch_count; i++)
    if (g_xprobe.watch[i] == p) return true;
  return false;
}

void psx_xprobe_arm(int32_t frame_trip, int32_t stk_kb, int32_t warmup) {
  g_xprobe.frame_trip = frame_trip;
  g_xprobe.stk_kb_trip = stk_kb;
  g_xprobe.warmup = warmup;
  g_xprobe.tripped = 0;
}

void psx_xprobe_cross(GuestCpuContext* ctx, uint32_t target, uint32_t ret, uint32_t phase) {
  if (!psx_xprobe_is_watched(target)) return;
  XprobeState& x = g_xprobe;
  uint32_t f = psx_frame_counter();
  uint64_t now = psx_trace_cycle_now();
  if (x.cur_frame == int64_t(f)) {
    x.cr++;
  } else {
    close_frame();
    x.cur_frame = f;
    x.cr = 1;
    x.a954 = 0;
    x.dmax = 0;
    x.stk = 0;
    x.frame_cycle = now;
    g_dispatch.mixed_depth = 0;
  }
  if (target == kA954) x.a954++;
  int32_t depth = g_dispatch.mixed_depth;
  if (depth > x.dmax) x.dmax = depth;
  if (depth > 0 && x.first_depth_frame < 0) {
    x.first_depth_frame = f;
    x.first_depth_cycle = now;
  }
  uintptr_t base = host_thread_stack_base(), pos = host_thread_stack_position();
  uint32_t stk = base > pos ? uint32_t((base - pos) / 1024) : 0;
  if (stk > x.stk) x.stk = stk;
  XprobeCrossing& c = g_xprobe_ring[x.ring_count++ % kXprobeRingSize];
  c = {f,
       now,
       ret,
       target,
       ctx != nullptr ? ctx->gpr[phase == 0 ? 4 : 2] : 0,
       ctx != nullptr ? ctx->gpr[29] : 0,
       ctx != nullptr ? ctx->gpr[31] : 0,
       stk,
       g_irq.i_stat,
       g_irq.i_mask,
       uint16_t(depth < 0 ? 0 : depth > 0xFFFF ? 0xFFFF : depth),
       6,
       uint8_t(20 + phase)};
  if (!x.trips_read) {
    read_trip("PSX_XPROBE_FRAME_TRIP", &x.frame_trip);
    read_trip("PSX_XPROBE_STK_KB", &x.stk_kb_trip);
    read_trip("PSX_XPROBE_WARMUP", &x.warmup);
    x.trips_read = 1;
  }
  if (!x.tripped && int64_t(f) >= x.warmup &&
      ((x.frame_trip > 0 && x.cr > uint32_t(x.frame_trip)) || (x.stk_kb_trip > 0 && stk > uint32_t(x.stk_kb_trip)))) {
    x.tripped = 1;
    psx_fatal(
        "xprobe: interp<->compiled boundary onset trip (per-frame crossings/host-stack over armed threshold — see "
        "xprobe rings)");
  }
}

size_t psx_xprobe_write_json(char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return 0;
  XprobeState& x = g_xprobe;
  close_frame();
  Out o{buffer, size, 0};
  buffer[0] = '\0';
  o.put("{\n    \"tripped\": %u,\n    \"trip_frame\": %lld,\n    \"mixed_depth_now\": %d,\n", x.tripped,
        (long long)x.cur_frame, g_dispatch.mixed_depth);
  o.put("    \"first_depth_frame\": %lld,\n    \"first_depth_cycle\": %llu,\n", (long long)x.first_depth_frame,
        (unsigned long long)x.first_depth_cycle);
  o.put("    \"frame_trip\": %d,\n    \"stk_kb_trip\": %d,\n    \"warmup\": %d,\n", x.frame_trip, x.stk_kb_trip,
        x.warmup);
  uint64_t n = x.ring_count < kXprobeRingSize ? x.ring_count : kXprobeRingSize;
  uint64_t oldest = x.ring_count - n;
  o.put("    \"watched\": [");
  bool first = true;
  for (uint64_t s = oldest; s < x.ring_count && o.left() >= 240; s++) {
    const XprobeCrossing& c = g_xprobe_ring[s % kXprobeRingSize];
    if (c.op != 6 && !psx_xprobe_is_watched(c.tgt)) continue;
    put_crossing(o, c, false, first);
    first = false;
  }
  o.put("],\n    \"summary\": [");
  uint64_t m = x.summary_count < kXprobeSummarySize ? x.summary_count : kXprobeSummarySize;
  first = true;
  for (uint64_t s = x.summary_count - m; s < x.summary_count && o.left() >= 160; s++) {
    const XprobeSummary& r = g_xprobe_summary[s % kXprobeSummarySize];
    o.put("%s{\"f\":%u,\"cr\":%u,\"a954\":%u,\"dmax\":%d,\"stk\":%u,\"cyc\":%llu}", first ? "" : ",", r.frame,
          r.crossings, r.a954, r.dmax, r.stk, (unsigned long long)r.cycles);
    first = false;
  }
  // From 24 before the current frame's first crossing (or the last 24).
  uint64_t from = x.ring_count - (n < 24 ? n : 24);
  if (x.cur_frame >= 0) {
    uint64_t s = x.ring_count;
    while (s > oldest && g_xprobe_ring[(s - 1) % kXprobeRingSize].frame == uint32_t(x.cur_frame)) s--;
    if (s < x.ring_count) from = s >= oldest + 24 ? s - 24 : oldest;
  }
  o.put("],\n    \"detail\": [");
  first = true;
  for (uint64_t s = from; s < x.ring_count && o.left() >= 240; s++) {
    put_crossing(o, g_xprobe_ring[s % kXprobeRingSize], true, first);
    first = false;
  }
  o.put("]\n  }");
  return o.len;
}
