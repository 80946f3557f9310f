// The dispatcher's entry and execution bitmaps: one bit per guest word of the
// 8 MiB physical RAM space (word index = physical >> 7, bit = (address >> 2)
// & 31), plus one bit per executed 4 KiB page.  The interpreter sets them;
// a guest store into an executed page forgets that page; the memory
// tracking reset clears them all.
#pragma once
#include <cstdint>

constexpr uint32_t kWordBitmapWords = 65536;

struct DispatchBitmaps {
  uint32_t entry_word[kWordBitmapWords];       // interpreted entries
  uint32_t segment_entry[3][kWordBitmapWords]; // entries by segment: KUSEG, KSEG0, KSEG1
  uint32_t executed_word[kWordBitmapWords];    // interpreted words
  uint32_t executed_page[64];                  // pages holding interpreted words
};
extern DispatchBitmaps g_dispatch_bitmaps;

void psx_dispatch_bitmaps_reset();
// A store hit page `page`: if it held executed words, forget its entries.
void psx_dispatch_bitmaps_note_store(uint32_t page);
