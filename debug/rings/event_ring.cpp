// The event ring and its two JSON writers.  Every writer and reader runs on
// the guest thread; a push tests no switch and takes no lock, since it sits
// on the scheduler's enqueue and dequeue paths.
#include "debug/rings/event_ring.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/dispatch.h"
#include "core/memory_bus.h"
#include "core/scheduler.h"
#include "devices/irq_controller.h"
#include "overlay/overlay_native.h"

namespace {

uint64_t g_evring_total;  // pushes since start or the last clear
EventRecord g_evring[kEventRingSize];

int format(char* line, size_t size, const EventRecord& r) {
  return std::snprintf(line, size,
                       "{\"seq\":%llu,\"cycle\":%llu,\"kind\":\"%s\",\"mode\":\"%s\",\"pc\":\"0x%08X\","
                       "\"func\":\"0x%08X\",\"ovl\":\"0x%08X\",\"istat\":\"0x%08X\",\"imask\":\"0x%08X\","
                       "\"detail\":%u,\"aux\":\"0x%08X\"}",
                       static_cast<unsigned long long>(r.seq), static_cast<unsigned long long>(r.cycle),
                       psx_evring_kind_name(r.kind), psx_evring_mode_name(r.mode), r.pc, r.func, r.ovl, r.istat,
                       r.imask, unsigned(r.detail), r.aux);
}

}  // namespace

void psx_evring_push(uint16_t kind, uint8_t detail, uint32_t aux) {
  const uint64_t n = g_evring_total;
  g_evring_total = n + 1;
  EventRecord& r = g_evring[n & (kEventRingSize - 1)];
  r.seq = n;
  r.cycle = psx_sched_now();
  r.pc = last_store_pc;
  r.func = psx_current_func;
  r.ovl = psx_overlay_current_func();
  r.istat = g_irq.i_stat;
  r.imask = g_irq.i_mask;
  r.aux = aux;
  r.kind = kind;
  r.mode = r.ovl != 0 ? 2 : psx_exec_phase.load() == 1 ? 3 : 1;
  r.detail = detail;
}

void psx_evring_push_noaux(uint16_t kind, uint8_t detail) { psx_evring_push(kind, detail, 0); }

void psx_evring_clear() {
  // Only slots that were written can be non-zero.
  std::memset(g_evring, 0, sizeof(EventRecord) * size_t(std::min<uint64_t>(g_evring_total, kEventRingSize)));
  g_evring_total = 0;
}

uint64_t psx_evring_total() { return g_evring_total; }

const EventRecord* psx_evring_at(uint64_t n) {
  if (n >= g_evring_total || g_evring_total - n > kEventRingSize) return nullptr;
  return &g_evring[n & (kEventRingSize - 1)];
}

const char* psx_evring_kind_name(uint32_t kind) {
  static const char* const kNames[] = {"IRQ_DELIVER", "IRQ_GATE",  "ISTAT_RAISE", "ISTAT_CHANGE", "DMA_KICK",
                                       "DMA_DONE",    "MODE",      "DMA_SCHED",   "ENQ",          "DEQ"};
  return kind >= 1 && kind <= 10 ? kNames[kind - 1] : "NONE";
}

const char* psx_evring_mode_name(uint32_t mode) {
  static const char* const kNames[] = {"STATIC", "NATIVE_OVERLAY", "INTERP"};
  return mode >= 1 && mode <= 3 ? kNames[mode - 1] : "UNKNOWN";
}

int32_t psx_evring_dump_file(const char* path) {
  std::FILE* f = std::fopen(path != nullptr ? path : "event_ring.json", "w");
  if (f == nullptr) return -1;
  const uint64_t total = g_evring_total;
  const uint64_t first = total >= kEventRingSize ? total - kEventRingSize : 0;
  char line[512];
  std::fputc('[', f);
  for (uint64_t i = first; i < total; i++) {
    if (i != first) std::fputs(",\n", f);
    format(line, sizeof line, g_evring[i & (kEventRingSize - 1)]);
    std::fputs(line, f);
  }
  std::fputs("]\n", f);
  std::fclose(f);
  return int32_t(total - first);
}

int32_t psx_evring_tail_json(char* buffer, int32_t capacity, int32_t count) {
  if (buffer == nullptr || capacity <= 0) return 0;
  const uint64_t total = g_evring_total;
  const uint64_t want = std::min<uint64_t>(count <= 0 ? 256 : uint64_t(count), kEventRingSize);
  const uint64_t first = total > want ? total - want : 0;
  const size_t cap = size_t(capacity);
  size_t pos = 0;
  auto put = [&](const char* text) {
    const size_t n = std::strlen(text);
    const size_t room = pos + 1 < cap ? cap - 1 - pos : 0;
    const size_t k = std::min(n, room);
    std::memcpy(buffer + pos, text, k);
    pos += k;
    buffer[pos] = '\0';
  };
  char line[512];
  std::snprintf(line, sizeof line, "{\"total\":%llu,\"events\":[", static_cast<unsigned long long>(total));
  put(line);
  for (uint64_t i = first; i < total; i++) {
    if (int64_t(pos) >= int64_t(capacity) - 600) break;
    if (i != first) put(",");
    format(line, sizeof line, g_evring[i & (kEventRingSize - 1)]);
    put(line);
  }
  put("]}");
  return int32_t(pos);
}
