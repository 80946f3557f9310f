// Guest memory as host arrays: main RAM (2 MiB, or 8 MiB in the extended
// layout), the scratchpad, the BIOS ROM image, the extra-RAM window at
// physical 0x00800000 and the 1 MiB expansion area at 0x1F000000 (both bump
// allocated for mods and native code), the plain memory-control registers,
// the BIOS image loader and the kernel verification (kbless) that tells
// whether a translated kernel function's bytes in RAM still equal the ROM.
//
// The bus's access rules (which callback reaches which region) live in the
// memory bus; this module gives the regions and direct host access.
//
// Sections: state block; layout and direct access; BIOS image; kbless;
// windows and their save-state chunk (tag 17); render-pass page list.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t kRamStorageBytes = 0x800000;     // always 8 MiB of storage
constexpr uint32_t kRamSize2M = 0x200000;
constexpr uint32_t kScratchpadBytes = 0x400;
constexpr uint32_t kBiosRomBytes = 0x80000;         // 524,288
constexpr uint32_t kExpansionBytes = 0x100000;
constexpr uint32_t kExtraRamBytes = 0x800000;
constexpr uint32_t kExtraRamPhys = 0x00800000;
constexpr uint32_t kExpansionPhys = 0x1F000000;
constexpr uint32_t kKblessMaxFuncs = 4096;
constexpr uint32_t kPassPageBits = 256 + 2048;      // expansion pages, then extra-RAM pages

// Kernel verification state.
struct KblessState {
  int32_t enabled = -1;        // -1 not evaluated, 0 off, 1 on
  uint32_t ram_lo;             // kbless_ram_lo: first RAM address of the kernel window
  uint32_t window_len;         // kbless_ram_hi - kbless_ram_lo
  uint32_t rom_off;            // kbless_rom_off: ROM offset of the window's first byte
  const struct BiosKernelFunc* funcs;    // the active backend's table, sorted by key
  uint32_t func_count;
  const struct BiosKernelRange* patches; // effective patch ranges (count 0 when switched off)
  uint32_t patch_count;
  uint8_t verdicts[kKblessMaxFuncs];     // 0 unknown, 1 clean, 2 mismatch
  uint64_t native_hits;        // answers of clean
  uint64_t verifies;           // comparisons made
  uint64_t invalidations;      // verdicts reset by writes
  uint64_t patch_skips;        // patch ranges stepped over during comparisons
};

// One page saved before a render pass first wrote it.
struct PassPageRecord {
  uint8_t* page;        // host pointer of the 4 KiB page
  uint32_t index;       // 0-255 expansion pages, 256-2303 extra-RAM pages
  uint8_t bytes[4096];  // the page as it was
};

// The large regions are separate zero-filled arrays (BSS: the OS commits
// their pages on first touch, and hot paths address them as constants); the
// map block holds everything else.
extern uint8_t g_ram[kRamStorageBytes];               // guest RAM; ram_size bytes addressable
extern uint8_t g_scratchpad[kScratchpadBytes];        // 0x1F800000-0x1F8003FF
extern uint8_t g_bios_rom[kBiosRomBytes];             // the psx_bios_image: 0x1FC00000-0x1FC7FFFF
extern uint8_t g_expansion[kExpansionBytes];          // physical 0x1F000000 onward
extern uint8_t g_extra_ram[kExtraRamBytes];           // physical 0x00800000 onward

struct GuestMemoryMap {
  uint32_t ram_size = kRamSize2M;      // 0x200000 or 0x800000; set by psx_mem_apply_ram_size
  uint32_t ram_mask = kRamSize2M - 1;  // ram_size - 1
  bool expand_ram;             // layout for the next BIOS load (the mod runtime sets it)
  uint32_t bios_wordsum;       // wrapping sum of the ROM's 131,072 little-endian words
  uint32_t expansion_used;     // bytes of g_expansion handed out, 0-0x100000
  uint32_t extra_ram_used;     // bytes of g_extra_ram handed out, 0-0x800000
  uint32_t memctl[16];         // 0x1F801000-0x1F80103F, plain storage
  uint32_t ram_size_reg;       // 0x1F801060, plain storage
  uint32_t cache_control;      // KSEG2 0xFFFE0130, plain storage
  KblessState kbless;
  PassPageRecord* pass_pages;  // render-pass copy-on-write list (heap, grows by doubling)
  uint32_t pass_page_count;
  uint32_t pass_page_capacity;
  uint32_t pass_page_bits[kPassPageBits / 32];  // pages already in the list
};
extern GuestMemoryMap g_mem;

// Back to the program-start state: everything zero, 2 MiB layout, kbless
// not evaluated, window lengths 0 (tests; the run never shrinks a window).
void psx_mem_reset_for_tests();

// ---- Layout and direct access ----
int psx_mem_expand_ram_on(int flag);  // returns 1
void psx_mem_expand_ram_off();
void psx_mem_apply_ram_size();
uint32_t psx_mem_ram_size();
bool psx_mem_expanded();
uint8_t* psx_mem_ram_base();
uint8_t* psx_mem_scratchpad_base();
void psx_mem_clear_low16();
uint32_t psx_mem_word_offset(uint32_t address);
uint32_t psx_mem_word_offset_kseg(uint32_t address);
int psx_mem_in_extra_ram(uint32_t address, uint32_t length);
// Side-effect-free word read for host code; out may be null (readability test).
int psx_mem_peek32(uint32_t address, uint32_t* out);

// ---- BIOS image ----
// Loads the BIOS file and resets memory.  Returns only on success: a missing,
// unreadable or short file prints a "FATAL" line and exits with code 1.
void bios_image_load(const char* path);
uint32_t psx_bios_image_wordsum();
uint32_t psx_bios_wordsum_of(const uint8_t* image, size_t bytes);

// ---- Kernel verification ----
int kernel_bless_ranges(uint32_t address);
int kbless_is_patch_end(uint32_t address);
void psx_kbless_forget_range(uint32_t address, uint32_t length);
// A RAM write at physical p: resets the verdicts of the functions whose check
// range holds p (the bus calls it for kernel-area writes).
void psx_kbless_note_write(uint32_t p);
// Clears every verdict without counting invalidations (after a state load).
void psx_kbless_clear_verdicts();
// Back to "not evaluated" with an empty window and no tables (BIOS load).
void psx_kbless_reset();

struct KblessStats {
  uint64_t entries, clean, mismatch, native_hits, verifies, invalidations, patch_ranges,
      patch_skips;
};
void psx_kbless_stats(KblessStats* out);

// ---- Windows for mods and native code ----
uint32_t psx_xmem_alloc_expansion(uint32_t length, uint32_t alignment);
uint32_t psx_xmem_alloc_extra_ram(uint32_t length, uint32_t alignment);

// Save-state chunk tag 17 (extra memory):
//   offset 0   u32  version, 1
//   offset 4   u32  0x00800000, the physical base of the extra-RAM window
//   offset 8   u32  expansion_used (E)
//   offset 12  u32  extra_ram_used (X)
//   offset 16  E bytes of expansion, then X bytes of extra_ram
// No chunk (size 0) when both windows are empty.
constexpr uint32_t kXmemChunkTag = 17;
uint32_t psx_xmem_state_size();
uint32_t psx_xmem_state_tag();
void psx_xmem_state_save(uint8_t* out);  // psx_xmem_state_size() bytes
[[nodiscard]] int psx_xmem_state_check(const uint8_t* chunk, uint32_t size);
[[nodiscard]] int psx_xmem_state_load(const uint8_t* chunk, uint32_t size);

uint64_t psx_mem_expansion_hash();

// ---- Render-pass copy-on-write ----
// Saves page `index` (0-255 expansion, 256-2303 extra RAM) before the pass
// first writes it; false when the list could not grow (abandon the write).
[[nodiscard]] bool psx_mem_pass_save_page(uint32_t index);
void psx_mem_pass_restore_pages();

// Whether the scheduler runs a render pass (reads guest code again from a
// checkpoint); window writes then go through the page list.
bool psx_mem_render_pass_active();
