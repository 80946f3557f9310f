// The present image ring's storage, its two capture paths and the lookups.
// No lock: captures run on the presenting thread, lookups on the guest
// thread, and a lookup may copy a slot being rewritten.
#include "debug/rings/present_image_ring.h"

#include <algorithm>
#include <cstdlib>

#include "platform/host_env.h"

namespace {

constexpr size_t kSlotBytes = size_t(kPresentRingMaxWidth) * kPresentRingRows * 2;

constinit EnvSwitch kRingSwitch{"PSX_PRESENT_IMAGE_RING", EnvRule::kNotLeadingZero, true};

struct PresentSlot {
  int32_t tag;
  int32_t seq;     // capture number, 1-based
  uint16_t width;  // 1..720
  uint8_t valid;
  uint16_t* pixels;
};

struct PresentImageRing {
  int8_t enabled = -1;  // -1 undecided, 0 off (switch or failed allocation), 1 on
  int32_t disabled;     // the debugger's switch
  int32_t next;         // next slot 0..599
  int32_t captures;
  uint8_t* storage;     // 600 x 172,800 bytes, never freed
  PresentSlot slots[kPresentRingSlots];
};
PresentImageRing g_ring;

uint16_t pack565(uint32_t r, uint32_t g, uint32_t b) { return uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)); }

bool ready() {
  if (g_ring.disabled != 0) return false;
  if (g_ring.enabled < 0) g_ring.enabled = kRingSwitch.on() ? 1 : 0;
  if (g_ring.enabled == 0) return false;
  if (g_ring.storage == nullptr) {
    g_ring.storage = static_cast<uint8_t*>(std::calloc(kPresentRingSlots, kSlotBytes));
    if (g_ring.storage == nullptr) {
      g_ring.enabled = 0;
      return false;
    }
    for (int32_t i = 0; i < kPresentRingSlots; i++)
      g_ring.slots[i].pixels = reinterpret_cast<uint16_t*>(g_ring.storage + size_t(i) * kSlotBytes);
  }
  return true;
}

PresentSlot& take_slot(int32_t tag, int32_t width) {
  PresentSlot& s = g_ring.slots[g_ring.next];
  g_ring.next = (g_ring.next + 1) % kPresentRingSlots;
  s.tag = tag;
  s.seq = ++g_ring.captures;
  s.width = uint16_t(width);
  s.valid = 1;
  return s;
}

int copy_out(const PresentSlot& s, uint8_t** pixels, int32_t* width, int32_t* height) {
  const size_t n = size_t(s.width) * kPresentRingRows;
  uint8_t* out = static_cast<uint8_t*>(std::malloc(n * 3));
  if (out == nullptr) return 0;
  for (size_t i = 0; i < n; i++) {
    const uint16_t v = s.pixels[i];
    out[i * 3 + 0] = uint8_t((v >> 8) & 0xF8);
    out[i * 3 + 1] = uint8_t((v >> 3) & 0xFC);
    out[i * 3 + 2] = uint8_t((v << 3) & 0xFF);
  }
  if (pixels != nullptr) *pixels = out;
  else std::free(out);
  if (width != nullptr) *width = s.width;
  if (height != nullptr) *height = kPresentRingRows;
  return 1;
}

}  // namespace

int psx_present_ring_ensure() { return ready() ? 1 : 0; }

void psx_present_ring_capture_rows(int32_t tag, const uint8_t* rgba, int32_t width, int32_t stride_bytes,
                                   int32_t bottom_up) {
  if (rgba == nullptr || width < 1 || width > kPresentRingMaxWidth || !ready()) return;
  PresentSlot& s = take_slot(tag, width);
  for (int32_t y = 0; y < kPresentRingRows; y++) {
    const int32_t src_row = bottom_up != 0 ? kPresentRingRows - 1 - y : y;
    const uint8_t* p = rgba + ptrdiff_t(src_row) * stride_bytes;
    uint16_t* d = s.pixels + size_t(y) * size_t(width);
    for (int32_t x = 0; x < width; x++, p += 4) d[x] = pack565(p[0], p[1], p[2]);
  }
}

void psx_present_ring_capture_scaled(int32_t tag, const uint8_t* bgra, int32_t width, int32_t height,
                                     int32_t stride_pixels) {
  if (bgra == nullptr || width < 1 || height < 1 || !ready()) return;
  const int64_t w = std::clamp<int64_t>((int64_t(width) * kPresentRingRows + height / 2) / height, 1,
                                        kPresentRingMaxWidth);
  PresentSlot& s = take_slot(tag, int32_t(w));
  for (int64_t i = 0; i < kPresentRingRows; i++) {
    const int64_t y0 = int64_t(height) * i / kPresentRingRows;
    const int64_t y1 = std::min<int64_t>(std::max(y0 + 1, int64_t(height) * (i + 1) / kPresentRingRows), height);
    uint16_t* d = s.pixels + size_t(i) * size_t(w);
    for (int64_t j = 0; j < w; j++) {
      const int64_t x0 = int64_t(width) * j / w;
      const int64_t x1 = std::min<int64_t>(std::max(x0 + 1, int64_t(width) * (j + 1) / w), width);
      uint64_t sum[3] = {0, 0, 0}, n = 0;
      for (int64_t y = y0; y < y1; y++) {
        for (int64_t x = x0; x < x1; x++) {
          const uint8_t* p = bgra + (y * int64_t(stride_pixels) + x) * 4;
          sum[0] += p[2];
          sum[1] += p[1];
          sum[2] += p[0];
          n++;
        }
      }
      d[j] = n == 0 ? 0 : pack565(uint32_t(sum[0] / n), uint32_t(sum[1] / n), uint32_t(sum[2] / n));
    }
  }
}

void psx_present_ring_set_disabled(int32_t disabled) { g_ring.disabled = disabled != 0 ? 1 : 0; }
int32_t psx_present_ring_disabled() { return g_ring.disabled; }

int32_t psx_present_ring_tag_stats(int32_t* min_tag, int32_t* max_tag, int32_t* count) {
  int32_t n = 0, lo = 0, hi = 0;
  for (const PresentSlot& s : g_ring.slots) {
    if (!s.valid) continue;
    lo = n == 0 ? s.tag : std::min(lo, s.tag);
    hi = n == 0 ? s.tag : std::max(hi, s.tag);
    n++;
  }
  if (min_tag != nullptr) *min_tag = lo;
  if (max_tag != nullptr) *max_tag = hi;
  if (count != nullptr) *count = n;
  return n;
}

int32_t psx_present_ring_seq_stats(int32_t* min_seq, int32_t* max_seq) {
  int32_t lo = 0, hi = 0;
  bool any = false;
  for (const PresentSlot& s : g_ring.slots) {
    if (!s.valid) continue;
    lo = any ? std::min(lo, s.seq) : s.seq;
    hi = any ? std::max(hi, s.seq) : s.seq;
    any = true;
  }
  if (min_seq != nullptr) *min_seq = lo;
  if (max_seq != nullptr) *max_seq = hi;
  return hi;
}

int psx_present_ring_get_by_tag(int32_t tag, uint8_t** pixels, int32_t* width, int32_t* height) {
  if (g_ring.storage == nullptr) return 0;
  for (const PresentSlot& s : g_ring.slots)
    if (s.valid && s.tag == tag) return copy_out(s, pixels, width, height);
  return 0;
}

int psx_present_ring_get_by_seq(int32_t seq, uint8_t** pixels, int32_t* width, int32_t* height, int32_t* tag) {
  if (g_ring.storage == nullptr) return 0;
  for (const PresentSlot& s : g_ring.slots) {
    if (!s.valid || s.seq != seq) continue;
    if (tag != nullptr) *tag = s.tag;
    return copy_out(s, pixels, width, height);
  }
  return 0;
}
