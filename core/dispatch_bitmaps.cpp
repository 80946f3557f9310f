// The dispatcher's entry and execution bitmaps.
#include "core/dispatch_bitmaps.h"

#include <cstring>

DispatchBitmaps g_dispatch_bitmaps;

void psx_dispatch_bitmaps_reset() { std::memset(&g_dispatch_bitmaps, 0, sizeof g_dispatch_bitmaps); }

void psx_dispatch_bitmaps_note_store(uint32_t page) {
  DispatchBitmaps& b = g_dispatch_bitmaps;
  uint32_t bit = 1u << (page & 31);
  if ((b.executed_page[page >> 5] & bit) == 0) return;
  // A page is 32 bitmap words (128 bytes of guest words each).
  size_t first = size_t(page) * 32, bytes = 32 * sizeof(uint32_t);
  std::memset(&b.entry_word[first], 0, bytes);
  for (auto& seg : b.segment_entry) std::memset(&seg[first], 0, bytes);
  std::memset(&b.executed_word[first], 0, bytes);
  b.executed_page[page >> 5] &= ~bit;
}
