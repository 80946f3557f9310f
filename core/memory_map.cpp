// Guest memory map, BIOS image loading, kernel verification (kbless), the
// mod and native-code windows with their save-state chunk, and the
// render-pass page list.
#include "core/memory_map.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/code_text_guard.h"
#include "devices/irq_controller.h"
#include "overlay/bios_backend.h"
#include "platform/host_env.h"
#include "platform/host_fs.h"

alignas(4096) uint8_t g_ram[kRamStorageBytes];
alignas(64) uint8_t g_scratchpad[kScratchpadBytes];
alignas(4096) uint8_t g_bios_rom[kBiosRomBytes];
alignas(4096) uint8_t g_expansion[kExpansionBytes];
alignas(4096) uint8_t g_extra_ram[kExtraRamBytes];

GuestMemoryMap g_mem;

namespace {
constinit EnvSwitch kKernelBless{"PSX_KERNEL_BLESS", EnvRule::kNotLeadingZero, true};
constinit EnvSwitch kKernelPatchRanges{"PSX_KERNEL_PATCH_RANGES", EnvRule::kNotLeadingZero, true};

inline uint32_t load_le32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);  // the host is little-endian like the guest
  return v;
}
inline void store_le32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
}  // namespace

void psx_mem_reset_for_tests() {
  std::memset(g_ram, 0, sizeof g_ram);
  std::memset(g_scratchpad, 0, sizeof g_scratchpad);
  std::memset(g_bios_rom, 0, sizeof g_bios_rom);
  std::memset(g_expansion, 0, g_mem.expansion_used);
  std::memset(g_extra_ram, 0, g_mem.extra_ram_used);
  std::free(g_mem.pass_pages);
  g_mem = GuestMemoryMap{};
}

// ============================================================================
// Layout and direct access
// ============================================================================

int psx_mem_expand_ram_on(int flag) {
  g_mem.expand_ram = flag != 0;
  return 1;
}

void psx_mem_expand_ram_off() { g_mem.expand_ram = false; }

void psx_mem_apply_ram_size() {
  g_mem.ram_size = g_mem.expand_ram ? kRamStorageBytes : kRamSize2M;
  g_mem.ram_mask = g_mem.ram_size - 1;
}

uint32_t psx_mem_ram_size() { return g_mem.ram_size; }
bool psx_mem_expanded() { return g_mem.ram_size > kRamSize2M; }
uint8_t* psx_mem_ram_base() { return g_ram; }
uint8_t* psx_mem_scratchpad_base() { return g_scratchpad; }
void psx_mem_clear_low16() { std::memset(g_ram, 0, 16); }

namespace {
// Whether the word at offset `word` (already AND 0xFFFFFC, so >= 0x800000
// when bit 23 is set) lies wholly inside the used extra-RAM window.
inline bool extra_word_used(uint32_t word) {
  return g_mem.extra_ram_used <= kExtraRamBytes && word - kExtraRamPhys + 4 <= g_mem.extra_ram_used;
}
}  // namespace

uint32_t psx_mem_word_offset(uint32_t address) {
  uint32_t word = address & 0xFFFFFCu;
  if ((address & 0x800000u) != 0 && extra_word_used(word)) return word;
  return address & g_mem.ram_mask & 0x7FFFFCu;
}

uint32_t psx_mem_word_offset_kseg(uint32_t address) {
  uint32_t word = address & 0xFFFFFCu;
  if ((address & 0x1F800000u) == kExtraRamPhys && extra_word_used(word)) return word;
  return address & g_mem.ram_mask & 0x7FFFFCu;
}

int psx_mem_in_extra_ram(uint32_t address, uint32_t length) {
  if (length == 0) return 0;
  if ((address & 0x1F800000u) != kExtraRamPhys || g_mem.extra_ram_used > kExtraRamBytes) return 0;
  uint64_t off = uint64_t(address & 0xFFFFFFu) - kExtraRamPhys;
  return off + length <= g_mem.extra_ram_used ? 1 : 0;
}

int psx_mem_peek32(uint32_t address, uint32_t* out) {
  if ((address & 3) != 0 || address >= 0xC0000000u) return 0;
  uint32_t p = address & 0x1FFFFFFCu;
  const uint8_t* src = nullptr;
  if (p <= 0x7FFFFFu) {
    uint32_t off = p & g_mem.ram_mask;
    if (off + 4 <= g_mem.ram_size) src = g_ram + off;
  } else if (p >= 0x1F800000u && p <= 0x1F8003FCu) {
    src = g_scratchpad + (p - 0x1F800000u);
  } else if (p >= 0x1FC00000u && p <= 0x1FC7FFFCu) {
    src = g_bios_rom + (p - 0x1FC00000u);
  }
  if (src == nullptr) return 0;
  if (out != nullptr) *out = load_le32(src);
  return 1;
}

// ============================================================================
// BIOS image
// ============================================================================

uint32_t psx_bios_wordsum_of(const uint8_t* image, size_t bytes) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 4 <= bytes; i += 4) sum += load_le32(image + i);
  return sum;
}

void bios_image_load(const char* path) {
  psx_mem_apply_ram_size();
  std::memset(g_ram, 0, sizeof g_ram);
  std::memset(g_scratchpad, 0, sizeof g_scratchpad);
  std::memset(g_mem.memctl, 0, sizeof g_mem.memctl);
  g_mem.ram_size_reg = 0;
  g_irq.i_stat = 0;
  g_irq.i_mask = 0;
  psx_mem_tracking_reset();
  psx_kbless_reset();

  HostFile* f = host_file_open(path, HostOpenMode::kRead);
  if (f == nullptr) {
    std::fprintf(stderr, "FATAL: cannot open BIOS file: %s\n", path);
    std::exit(1);
  }
  // Read until the ROM is full or the file ends; a longer file is accepted.
  size_t got = 0;
  while (got < kBiosRomBytes) {
    size_t n = host_file_read(f, g_bios_rom + got, kBiosRomBytes - got);
    if (n == 0) break;
    got += n;
  }
  host_file_close(f);
  if (got < kBiosRomBytes) {
    std::fprintf(stderr, "FATAL: BIOS file %s is %zu bytes (expected %d)\n", path, got,
                 int(kBiosRomBytes));
    std::exit(1);
  }
  g_mem.bios_wordsum = psx_bios_wordsum_of(g_bios_rom, kBiosRomBytes);
}

uint32_t psx_bios_image_wordsum() { return g_mem.bios_wordsum; }

// ============================================================================
// Kernel verification (kbless)
// ============================================================================

namespace {
// Which kernel functions' check ranges touch each 32-byte bucket of the
// window (compressed rows), so a kernel store resets verdicts without
// scanning the whole table.
constexpr uint32_t kBucketShift = 5;
std::vector<uint32_t> g_bucket_first;  // bucket b's functions: [first[b], first[b + 1])
std::vector<uint16_t> g_bucket_funcs;

void build_write_buckets() {
  KblessState& k = g_mem.kbless;
  uint32_t buckets = (k.window_len + (1u << kBucketShift) - 1) >> kBucketShift;
  std::vector<uint32_t> counts(buckets + 1, 0);
  auto for_each_bucket = [&](uint32_t i, auto&& fn) {
    const BiosKernelFunc& f = k.funcs[i];
    uint32_t s = std::max(f.check_start, k.ram_lo), e = std::min(f.check_end, k.ram_lo + k.window_len);
    if (s >= e) return;
    for (uint32_t b = (s - k.ram_lo) >> kBucketShift; b <= (e - 1 - k.ram_lo) >> kBucketShift; b++) fn(b);
  };
  for (uint32_t i = 0; i < k.func_count; i++) for_each_bucket(i, [&](uint32_t b) { counts[b + 1]++; });
  for (uint32_t b = 0; b < buckets; b++) counts[b + 1] += counts[b];
  g_bucket_first = counts;
  g_bucket_funcs.assign(counts[buckets], 0);
  for (uint32_t i = 0; i < k.func_count; i++)
    for_each_bucket(i, [&](uint32_t b) { g_bucket_funcs[counts[b]++] = uint16_t(i); });
}

// Evaluates kbless from the active backend; false when the window is empty.
bool kbless_evaluate() {
  KblessState& k = g_mem.kbless;
  const BiosBackendActive& active = g_bios_backend_active;
  k.enabled = kKernelBless.on() ? 1 : 0;
  if (active.kernel_map_count > kKblessMaxFuncs) k.enabled = 0;
  k.ram_lo = active.info.kbless_ram_lo;
  k.window_len = active.info.kbless_ram_hi - active.info.kbless_ram_lo;
  k.rom_off = active.info.kbless_rom_off;
  k.funcs = active.kernel_map;
  k.func_count = active.kernel_map != nullptr ? active.kernel_map_count : 0;
  k.patches = active.ranges;
  k.patch_count = active.ranges != nullptr ? active.ranges_count : 0;
  if (!kKernelPatchRanges.on()) k.patch_count = 0;
  if (k.window_len == 0) {
    k.enabled = 0;
    return false;
  }
  if (uint64_t(k.rom_off) + k.window_len > kBiosRomBytes) {
    std::fprintf(stderr, "FATAL: psx_bios_image kbless window [0x%X,+0x%X) exceeds the %u-byte ROM\n",
                 k.rom_off, k.window_len, unsigned(kBiosRomBytes));
    std::exit(1);
  }
  if (k.enabled == 1) build_write_buckets();
  return true;
}

// RAM [s, e) against the ROM copy of the window; ranges outside the window
// or the RAM storage count as different.
bool ram_matches_rom(uint32_t s, uint32_t e) {
  const KblessState& k = g_mem.kbless;
  if (s >= e) return true;
  if (s < k.ram_lo || e - k.ram_lo > k.window_len || e > kRamStorageBytes) return false;
  return std::memcmp(g_ram + s, g_bios_rom + k.rom_off + (s - k.ram_lo), e - s) == 0;
}

bool kernel_function_intact(const BiosKernelFunc& f) {
  KblessState& k = g_mem.kbless;
  uint32_t pos = f.check_start, e = f.check_end;
  for (uint32_t i = 0; i < k.patch_count && pos < e; i++) {
    uint32_t ps = k.patches[i].start, pe = k.patches[i].end;
    if (pe <= pos) continue;
    if (ps >= e) break;
    if (ps > pos && !ram_matches_rom(pos, ps)) return false;
    k.patch_skips++;
    pos = std::min(pe, e);
  }
  return pos >= e || ram_matches_rom(pos, e);
}

int find_kernel_func(uint32_t key) {
  const KblessState& k = g_mem.kbless;
  uint32_t lo = 0, hi = k.func_count;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (k.funcs[mid].key < key) lo = mid + 1;
    else hi = mid;
  }
  return lo < k.func_count && k.funcs[lo].key == key ? int(lo) : -1;
}

inline bool kbless_tracking_writes() {
  const KblessState& k = g_mem.kbless;
  return k.enabled == 1 && k.func_count >= 1 && k.func_count <= kKblessMaxFuncs;
}
}  // namespace

void psx_kbless_reset() {
  g_mem.kbless = KblessState{};
  g_bucket_first.clear();
  g_bucket_funcs.clear();
}

int kernel_bless_ranges(uint32_t address) {
  KblessState& k = g_mem.kbless;
  if (k.enabled < 0 && !kbless_evaluate()) return 0;
  if (k.enabled != 1 || address - k.ram_lo >= k.window_len) return 0;
  int i = find_kernel_func(address);
  if (i < 0) return 0;
  uint8_t& verdict = k.verdicts[i];
  if (verdict == 2) return 0;
  if (verdict == 0) {
    k.verifies++;
    if (!kernel_function_intact(k.funcs[i])) {
      verdict = 2;
      return 0;
    }
    verdict = 1;
  }
  k.native_hits++;
  return 1;
}

int kbless_is_patch_end(uint32_t address) {
  const KblessState& k = g_mem.kbless;
  if (k.enabled < 0) return 0;
  for (uint32_t i = 0; i < k.patch_count; i++)
    if (k.patches[i].end == address) return 1;
  return 0;
}

void psx_kbless_forget_range(uint32_t address, uint32_t length) {
  KblessState& k = g_mem.kbless;
  if (length == 0 || !kbless_tracking_writes()) return;
  uint64_t s = address, e = uint64_t(address) + length;
  if (e <= k.ram_lo || s >= uint64_t(k.ram_lo) + k.window_len) return;
  for (uint32_t i = 0; i < k.func_count; i++) {
    if (k.verdicts[i] != 0) {
      k.verdicts[i] = 0;
      k.invalidations++;
    }
  }
}

void psx_kbless_note_write(uint32_t p) {
  KblessState& k = g_mem.kbless;
  if (!kbless_tracking_writes() || p - k.ram_lo >= k.window_len) return;
  uint32_t b = (p - k.ram_lo) >> kBucketShift;
  if (b + 1 >= g_bucket_first.size()) return;
  for (uint32_t j = g_bucket_first[b]; j < g_bucket_first[b + 1]; j++) {
    uint16_t i = g_bucket_funcs[j];
    const BiosKernelFunc& f = k.funcs[i];
    if (p >= f.check_start && p < f.check_end && k.verdicts[i] != 0) {
      k.verdicts[i] = 0;
      k.invalidations++;
    }
  }
}

void psx_kbless_clear_verdicts() { std::memset(g_mem.kbless.verdicts, 0, sizeof g_mem.kbless.verdicts); }

void psx_kbless_stats(KblessStats* out) {
  const KblessState& k = g_mem.kbless;
  *out = {};
  out->entries = k.func_count;
  uint32_t n = std::min(k.func_count, kKblessMaxFuncs);
  for (uint32_t i = 0; i < n; i++) {
    out->clean += k.verdicts[i] == 1;
    out->mismatch += k.verdicts[i] == 2;
  }
  out->native_hits = k.native_hits;
  out->verifies = k.verifies;
  out->invalidations = k.invalidations;
  out->patch_ranges = k.patch_count;
  out->patch_skips = k.patch_skips;
}

// ============================================================================
// Windows for mods and native code, save-state chunk tag 17
// ============================================================================

namespace {
uint32_t bump_alloc(uint8_t* base, uint32_t* used, uint32_t window, uint32_t length,
                    uint32_t alignment) {
  if (length == 0 || alignment > 4096 || (alignment & (alignment - 1)) != 0) return UINT32_MAX;
  uint64_t pos = *used;
  if (alignment != 0) pos = (pos + alignment - 1) & ~uint64_t(alignment - 1);
  if (pos > window || window - pos < length) return UINT32_MAX;
  std::memset(base + pos, 0, length);
  *used = uint32_t(pos + length);
  return uint32_t(pos);
}
}  // namespace

uint32_t psx_xmem_alloc_expansion(uint32_t length, uint32_t alignment) {
  uint32_t pos = bump_alloc(g_expansion, &g_mem.expansion_used, kExpansionBytes, length, alignment);
  return pos == UINT32_MAX ? 0 : 0x9F000000u | pos;
}

uint32_t psx_xmem_alloc_extra_ram(uint32_t length, uint32_t alignment) {
  uint32_t pos = bump_alloc(g_extra_ram, &g_mem.extra_ram_used, kExtraRamBytes, length, alignment);
  return pos == UINT32_MAX ? 0 : 0x80800000u + pos;
}

uint32_t psx_xmem_state_size() {
  if (g_mem.expansion_used == 0 && g_mem.extra_ram_used == 0) return 0;
  return 16 + g_mem.expansion_used + g_mem.extra_ram_used;
}

uint32_t psx_xmem_state_tag() {
  if (g_mem.expansion_used == 0 && g_mem.extra_ram_used == 0) return 0;
  return g_mem.extra_ram_used ^ (g_mem.expansion_used * 16777619u) ^ 0x4D4F4402u;
}

void psx_xmem_state_save(uint8_t* out) {
  store_le32(out + 0, 1);
  store_le32(out + 4, kExtraRamPhys);
  store_le32(out + 8, g_mem.expansion_used);
  store_le32(out + 12, g_mem.extra_ram_used);
  std::memcpy(out + 16, g_expansion, g_mem.expansion_used);
  std::memcpy(out + 16 + g_mem.expansion_used, g_extra_ram, g_mem.extra_ram_used);
}

int psx_xmem_state_check(const uint8_t* chunk, uint32_t size) {
  if (chunk == nullptr || size < 16) return 0;
  uint64_t want = 16ull + g_mem.expansion_used + g_mem.extra_ram_used;
  if (size != want) return 0;
  return load_le32(chunk) == 1 && load_le32(chunk + 4) == kExtraRamPhys &&
         load_le32(chunk + 8) == g_mem.expansion_used && load_le32(chunk + 12) == g_mem.extra_ram_used;
}

int psx_xmem_state_load(const uint8_t* chunk, uint32_t size) {
  if (!psx_xmem_state_check(chunk, size)) return 0;
  if (psx_mem_render_pass_active()) {
    for (uint32_t j = 0; j * 4096 < g_mem.expansion_used; j++)
      if (!psx_mem_pass_save_page(j)) return 0;
    for (uint32_t j = 0; j * 4096 < g_mem.extra_ram_used; j++)
      if (!psx_mem_pass_save_page(256 + j)) return 0;
  }
  std::memcpy(g_expansion, chunk + 16, g_mem.expansion_used);
  std::memcpy(g_extra_ram, chunk + 16 + g_mem.expansion_used, g_mem.extra_ram_used);
  return 1;
}

uint64_t psx_mem_expansion_hash() {
  uint64_t h = 0x14650FB0739D0383ull;
  for (uint32_t i = 0; i < g_mem.expansion_used; i++) h = (h ^ g_expansion[i]) * 0x100000001B3ull;
  for (uint32_t i = 0; i < g_mem.extra_ram_used; i++) h = (h ^ g_extra_ram[i]) * 0x100000001B3ull;
  return h;
}

// ============================================================================
// Render-pass copy-on-write
// ============================================================================

bool psx_mem_pass_save_page(uint32_t index) {
  if (index >= kPassPageBits) return false;
  uint32_t& word = g_mem.pass_page_bits[index >> 5];
  uint32_t bit = 1u << (index & 31);
  if (word & bit) return true;
  if (g_mem.pass_page_count == g_mem.pass_page_capacity) {
    uint32_t cap = g_mem.pass_page_capacity == 0 ? 64 : g_mem.pass_page_capacity * 2;
    void* grown = std::realloc(g_mem.pass_pages, size_t(cap) * sizeof(PassPageRecord));
    if (grown == nullptr) return false;
    g_mem.pass_pages = static_cast<PassPageRecord*>(grown);
    g_mem.pass_page_capacity = cap;
  }
  uint8_t* page = index < 256 ? g_expansion + size_t(index) * 4096 : g_extra_ram + size_t(index - 256) * 4096;
  PassPageRecord& r = g_mem.pass_pages[g_mem.pass_page_count++];
  r.page = page;
  r.index = index;
  std::memcpy(r.bytes, page, 4096);
  word |= bit;
  return true;
}

void psx_mem_pass_restore_pages() {
  for (uint32_t i = g_mem.pass_page_count; i-- > 0;) {
    const PassPageRecord& r = g_mem.pass_pages[i];
    std::memcpy(r.page, r.bytes, 4096);
    g_mem.pass_page_bits[r.index >> 5] &= ~(1u << (r.index & 31));
  }
  g_mem.pass_page_count = 0;
}
