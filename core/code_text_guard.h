// Code-text guard and dirty-RAM tracking: the facts that decide, for a guest
// address, whether translated (or native overlay) code may run or the
// interpreter must take over.
//   - CodeTextGuard: a copy of the game executable's text as it was on disc,
//     compared against live RAM page by page and range by range;
//   - the dirty-page bitmap: RAM pages written by something other than a
//     guest store through the bus (DMA, loaders, mods), pages whose words the
//     dispatcher interpreted, and written pages of the kernel's first 64 KiB;
//   - page generations and the code-page bitmap for native overlay code;
//   - the forced-interpreter switches PSX_FORCE_INTERP and PSX_SHELLWIN_INTERP.
// Sections: guard; dirty pages; code pages; bus feed; resets.
#pragma once
#include <cstdint>

#include "codegen_abi/game_func_descriptor.h"

constexpr uint32_t kTrackedPages = 2048;           // 4 KiB pages of 8 MiB
constexpr uint32_t kPageBitmapWords = kTrackedPages / 32;

struct CodeTextGuard {
  uint8_t* image;                    // host copy of the executable's text; null until armed
  uint32_t text_start;               // physical guest address of image[0]
  uint32_t text_end;                 // text_start + image length, clipped to ram_size
  uint32_t modified[kPageBitmapWords];  // a store changed a byte away from the image / recompute differed
  uint32_t diverged[kPageBitmapWords];  // a dispatch-time compare differed; untrusted until update/reset
  uint64_t text_native_blocked;      // guard answers that native code must not run
  uint32_t text_diverged_pages;      // pages newly entered into the diverged bitmap
  uint64_t text_exact_mismatches;    // range checks that found a difference
  uint32_t text_exact_last_range;    // last mismatch: range start
  uint32_t text_exact_last_len;      //   range length
  uint32_t text_exact_last_mismatch; //   address of the first differing byte
  uint32_t text_exact_last_live;     //   RAM byte there
  uint32_t text_exact_last_ref;      //   image byte there
};
extern CodeTextGuard g_codetext;

struct DirtyTracking {
  uint32_t dirty[kPageBitmapWords];     // dirty-page bitmap; (ram_size >> 12 + 31) >> 5 words in use
  uint32_t generation = 1;              // advanced whenever the dirty state changes; starts at 1
  uint32_t code_pages[kPageBitmapWords];  // pages holding code of a loaded native overlay
  uint32_t page_generation[kTrackedPages];  // per page; advanced by writes into code pages
};
extern DirtyTracking g_dirty;

// Where the game's text ends and run-time overlays begin, and where the
// text begins (physical); start-up sets them from the executable header.
extern uint32_t overlay_region_floor;  // default 0x98000
extern uint32_t text_image_lo;         // default 0x10000

// ---- Guard ----
// Arms the guard from a local executable or, failing that, from the disc's
// boot executable; logs which, or a warning when neither works.
void psx_text_guard_arm(const char* exe_path, uint32_t load_address, const char* disc_path);
// Registers data (ownership passes to the guard; malloc'd) as the text at
// physical start.  Nothing for null data, size 0 or start >= ram_size.
void psx_codetext_guard_arm(uint32_t start, uint8_t* data, uint32_t size);
int psx_codetext_guard_armed();
int psx_codetext_guard_check(const GameFuncDescriptor* ranges, uint32_t count);
int psx_codetext_guard_check2(const GameFuncDescriptor* ranges, uint32_t count);
int psx_mem_static_code_ok(uint32_t physical);
int psx_mem_force_interp_at(uint32_t address);
// A sanctioned patch of guest text (text translation): the image follows it.
void psx_codetext_guard_update(uint32_t address, const uint8_t* source, uint32_t length);

uint64_t psx_codetext_guard_hits();
uint32_t psx_text_diverged_pages();
struct TextMismatchRecord {
  uint32_t range, len, mismatch, live, ref;
};
void psx_dirty_stats(uint64_t* out_count, TextMismatchRecord* out_record);
uint32_t psx_dirty_page_modified(uint32_t i);
uint32_t psx_dirty_page_diverged(uint32_t i);

// ---- Dirty pages ----
void psx_dirty_invalidate_range(uint32_t physical, uint32_t length);
uint32_t psx_dirty_bitmap_words();
uint32_t psx_dirty_bitmap_word(uint32_t i);
uint32_t psx_dirty_bitmap_first();
void psx_dirty_bitmap_load(const uint32_t* words, uint32_t count);
uint32_t psx_dirty_generation();
void psx_dirty_clear_text_window();

// Save-state chunk tag 14: psx_dirty_bitmap_words() little-endian u32 words.
constexpr uint32_t kDirtyChunkTag = 14;
// Applies a tag-14 payload; refused (false) unless it is exactly the words in use.
[[nodiscard]] bool psx_dirty_state_load(const uint8_t* payload, uint32_t length);

// ---- Code pages ----
void psx_codepage_mark_range(uint32_t physical, uint32_t length);
void psx_codepage_unmark_range(uint32_t physical, uint32_t length);
uint32_t psx_codepage_generation_sum(uint32_t physical, uint32_t length);

// ---- Bus feed ----
// Tracking for a guest RAM write of `width` bytes of `value` at physical p
// (p <= 0x7FFFFF, already masked), called before the bytes are stored:
// kernel-area dirty bit and kbless verdicts, the text-modified bit, and the
// executed-page and code-page bookkeeping.
void psx_mem_track_ram_write(uint32_t p, uint32_t width, uint32_t value);

// ---- Resets ----
void psx_mem_tracking_reset();
void psx_codetext_reset();
void psx_codetext_recompute();
// Program-start state: no image, all clear, generation 1, default bounds.
void psx_codetext_reset_for_tests();
