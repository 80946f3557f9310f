// Code-text guard, dirty-page tracking, code-page generations and the
// forced-interpreter switches.
#include "core/code_text_guard.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "cdrom/disc_image.h"
#include "cdrom/disc_serial.h"
#include "cdrom/iso9660.h"
#include "core/dispatch_bitmaps.h"
#include "core/memory_map.h"
#include "overlay/overlay_notify.h"
#include "platform/host_env.h"
#include "platform/host_fs.h"

CodeTextGuard g_codetext;
DirtyTracking g_dirty;
uint32_t overlay_region_floor = 0x98000;
uint32_t text_image_lo = 0x10000;

namespace {
constinit EnvSwitch kForceInterp{"PSX_FORCE_INTERP", EnvRule::kNonEmptyNotZero, false};
constinit EnvSwitch kShellWinInterp{"PSX_SHELLWIN_INTERP", EnvRule::kNonEmptyNotZero, false};

constexpr uint32_t kExeHeaderBytes = 2048;

inline bool bit_test(const uint32_t* bitmap, uint32_t page) {
  return (bitmap[page >> 5] >> (page & 31)) & 1;
}
inline void bit_set(uint32_t* bitmap, uint32_t page) { bitmap[page >> 5] |= 1u << (page & 31); }
inline void bit_clear(uint32_t* bitmap, uint32_t page) { bitmap[page >> 5] &= ~(1u << (page & 31)); }

// Pages [first, last] of a RAM range, clipped to the last page of RAM (also
// when the range wraps the 32-bit space); false when nothing is covered.
bool page_span(uint32_t physical, uint32_t length, uint32_t* first, uint32_t* last) {
  uint32_t ram = psx_mem_ram_size();
  if (length == 0 || physical >= ram) return false;
  uint32_t last_page = ram / 4096 - 1;
  uint64_t end = uint64_t(physical) + length - 1;
  *first = physical >> 12;
  *last = end >= ram ? last_page : uint32_t(end >> 12);
  return true;
}

void free_image() {
  std::free(g_codetext.image);
  g_codetext.image = nullptr;
}
}  // namespace

// ============================================================================
// Guard
// ============================================================================

void psx_codetext_guard_arm(uint32_t start, uint8_t* data, uint32_t size) {
  if (data == nullptr || size == 0 || start >= psx_mem_ram_size()) return;
  free_image();
  CodeTextGuard& g = g_codetext;
  g = CodeTextGuard{};
  g.image = data;
  g.text_start = start;
  g.text_end = uint32_t(std::min<uint64_t>(uint64_t(start) + size, psx_mem_ram_size()));
}

int psx_codetext_guard_armed() { return g_codetext.image != nullptr; }

int psx_mem_force_interp_at(uint32_t address) {
  uint32_t p = address & 0x1FFFFFFFu;
  if (p < 0x800000u) p &= g_mem.ram_mask;
  if (p >= g_mem.ram_size) return 0;
  if (kForceInterp.on() && p >= 0x10000u) return 1;
  if (kShellWinInterp.on() && p >= 0x30000u && p < 0x5B000u) return 1;
  if (p >= overlay_region_floor) return 1;
  if (p >= 0x10000u && p < text_image_lo) return 1;
  return bit_test(g_dirty.dirty, p >> 12);
}

int psx_mem_static_code_ok(uint32_t p) {
  CodeTextGuard& g = g_codetext;
  if (kForceInterp.on() && p >= 0x10000u) return 0;
  if (g.image == nullptr || p < g.text_start || p >= g.text_end) return !psx_mem_force_interp_at(p);
  uint32_t page = p >> 12;
  if (bit_test(g.diverged, page)) {
    g.text_native_blocked++;
    return 0;
  }
  if (!bit_test(g.modified, page) && psx_mem_force_interp_at(p) == 0) return 1;
  uint32_t n = std::min<uint32_t>(256, g.text_end - p);
  if (std::memcmp(g_ram + p, g.image + (p - g.text_start), n) == 0) return 1;
  bit_set(g.diverged, page);
  g.text_diverged_pages++;
  g.text_native_blocked++;
  return 0;
}

namespace {
// One range of a guard check: true when intact.
bool guard_range_ok(const GameFuncDescriptor& r) {
  CodeTextGuard& g = g_codetext;
  uint32_t p = r.start & 0x1FFFFFFFu, len = r.length;
  if (len == 0 || p < g.text_start || p >= g.text_end || len > g.text_end - p) return false;
  uint32_t last = (p + len - 1) >> 12;
  for (uint32_t page = p >> 12; page <= last; page++) {
    if (!bit_test(g.modified, page) && psx_mem_force_interp_at(page << 12) == 0) continue;
    // One flagged page: the whole range is compared once and decides.
    const uint8_t* live = g_ram + p;
    const uint8_t* ref = g.image + (p - g.text_start);
    if (std::memcmp(live, ref, len) == 0) return true;
    uint32_t i = 0;
    while (live[i] == ref[i]) i++;
    g.text_exact_mismatches++;
    g.text_exact_last_range = r.start;
    g.text_exact_last_len = len;
    g.text_exact_last_mismatch = p + i;
    g.text_exact_last_live = live[i];
    g.text_exact_last_ref = ref[i];
    return false;
  }
  return true;
}
}  // namespace

int psx_codetext_guard_check(const GameFuncDescriptor* ranges, uint32_t count) {
  CodeTextGuard& g = g_codetext;
  bool ok = count != 0 && ranges != nullptr && g.image != nullptr && !kForceInterp.on();
  for (uint32_t i = 0; ok && i < count; i++) ok = guard_range_ok(ranges[i]);
  if (!ok) g.text_native_blocked++;
  return ok;
}

int psx_codetext_guard_check2(const GameFuncDescriptor* ranges, uint32_t count) {
  return psx_codetext_guard_check(ranges, count);
}

void psx_codetext_guard_update(uint32_t address, const uint8_t* source, uint32_t length) {
  CodeTextGuard& g = g_codetext;
  if (g.image == nullptr || source == nullptr || length == 0) return;
  uint64_t s = address & 0x1FFFFFFFu, e = s + length;
  uint64_t os = std::max<uint64_t>(s, g.text_start), oe = std::min<uint64_t>(e, g.text_end);
  if (os >= oe) return;
  uint8_t* dst = g.image + (os - g.text_start);
  const uint8_t* src = source + (os - s);
  size_t n = size_t(oe - os);
  if (std::memcmp(dst, src, n) == 0) return;
  std::memcpy(dst, src, n);
  for (uint32_t page = uint32_t(os >> 12); page <= uint32_t((oe - 1) >> 12); page++)
    bit_clear(g.diverged, page);
}

uint64_t psx_codetext_guard_hits() { return g_codetext.text_native_blocked; }
uint32_t psx_text_diverged_pages() { return g_codetext.text_diverged_pages; }

void psx_dirty_stats(uint64_t* out_count, TextMismatchRecord* out_record) {
  const CodeTextGuard& g = g_codetext;
  if (out_count != nullptr) *out_count = g.text_exact_mismatches;
  if (out_record != nullptr)
    *out_record = {g.text_exact_last_range, g.text_exact_last_len, g.text_exact_last_mismatch,
                   g.text_exact_last_live, g.text_exact_last_ref};
}

uint32_t psx_dirty_page_modified(uint32_t i) { return i < kPageBitmapWords ? g_codetext.modified[i] : 0; }
uint32_t psx_dirty_page_diverged(uint32_t i) { return i < kPageBitmapWords ? g_codetext.diverged[i] : 0; }

// ---- Arming from the executable or the disc ----

namespace {
// The text after the executable header, read whole; null when the file is
// missing, not longer than its header, larger than RAM could hold, or short.
uint8_t* read_local_text(const char* path, uint32_t* out_len) {
  HostFile* f = host_file_open(path, HostOpenMode::kRead);
  if (f == nullptr) return nullptr;
  int64_t size = host_file_size(f);
  uint8_t* buf = nullptr;
  if (size > int64_t(kExeHeaderBytes) && size - kExeHeaderBytes <= int64_t(psx_mem_ram_size()) &&
      host_file_seek(f, kExeHeaderBytes)) {
    uint32_t len = uint32_t(size - kExeHeaderBytes);
    buf = static_cast<uint8_t*>(std::malloc(len));
    if (buf != nullptr && host_file_read(f, buf, len) == len) {
      *out_len = len;
    } else {
      std::free(buf);
      buf = nullptr;
    }
  }
  host_file_close(f);
  return buf;
}

std::string last_component(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool arm_from_disc(const char* exe_path, uint32_t load_address, const char* disc_path) {
  auto disc = std::make_unique<DiscImage>();
  psx_disc_image_init(disc.get());
  if (!disc_image_open(disc.get(), disc_path)) {
    psx_disc_image_close(disc.get());
    return false;
  }
  std::string candidate = last_component(exe_path != nullptr ? exe_path : "");
  IsoDirEntry entry{};
  if (candidate.empty() || !psx_iso_find(disc.get(), candidate, &entry)) {
    uint8_t cnf[2047];
    uint64_t n = psx_iso_read_file(disc.get(), "SYSTEM.CNF", cnf, sizeof cnf);
    candidate = psx_disc_boot_exe_name_from_text(cnf, size_t(n));
    if (candidate.empty() || !psx_iso_find(disc.get(), candidate, &entry)) candidate.clear();
  }
  bool armed = false;
  // The size comes from the disc: bound it by what RAM could hold before
  // allocating anything.
  if (!candidate.empty() && entry.size > kExeHeaderBytes &&
      uint64_t(entry.size) <= uint64_t(psx_mem_ram_size()) + kExeHeaderBytes) {
    auto* buf = static_cast<uint8_t*>(std::malloc(entry.size));
    uint64_t got = buf != nullptr ? psx_iso_read_file(disc.get(), candidate, buf, entry.size) : 0;
    if (got > kExeHeaderBytes) {
      uint32_t len = uint32_t(got - kExeHeaderBytes);
      auto* image = static_cast<uint8_t*>(std::malloc(len));
      if (image != nullptr) {
        std::memcpy(image, buf + kExeHeaderBytes, len);
        psx_codetext_guard_arm(load_address & 0x1FFFFFFFu, image, len);
        std::printf("vantorine: text image guard armed (0x%08X..0x%08X, disc %s)\n", load_address,
                    load_address + len, candidate.c_str());
        armed = true;
      }
    }
    std::free(buf);
  }
  psx_disc_image_close(disc.get());
  return armed;
}
}  // namespace

void psx_text_guard_arm(const char* exe_path, uint32_t load_address, const char* disc_path) {
  if (exe_path != nullptr && exe_path[0] != '\0') {
    uint32_t len = 0;
    if (uint8_t* text = read_local_text(exe_path, &len)) {
      psx_codetext_guard_arm(load_address & 0x1FFFFFFFu, text, len);
      std::printf("vantorine: text image guard armed (0x%08X..0x%08X, local EXE)\n", load_address,
                  load_address + len);
      return;
    }
  }
  if (disc_path != nullptr && disc_path[0] != '\0' && arm_from_disc(exe_path, load_address, disc_path))
    return;
  std::printf("vantorine: WARNING: text image guard NOT armed (no local EXE, no disc boot EXE) \u2014 "
              "native text dispatch will be conservative\n");
}

// ============================================================================
// Dirty pages
// ============================================================================

void psx_dirty_invalidate_range(uint32_t physical, uint32_t length) {
  uint32_t first, last;
  if (!page_span(physical, length, &first, &last)) return;
  psx_kbless_forget_range(physical, length);
  for (uint32_t page = first; page <= last; page++) bit_set(g_dirty.dirty, page);
  g_dirty.generation++;
}

uint32_t psx_dirty_bitmap_words() { return ((psx_mem_ram_size() >> 12) + 31) >> 5; }
uint32_t psx_dirty_bitmap_word(uint32_t i) { return i < kPageBitmapWords ? g_dirty.dirty[i] : 0; }
uint32_t psx_dirty_bitmap_first() { return g_dirty.dirty[0]; }
uint32_t psx_dirty_generation() { return g_dirty.generation; }

void psx_dirty_bitmap_load(const uint32_t* words, uint32_t count) {
  std::memset(g_dirty.dirty, 0, sizeof g_dirty.dirty);
  uint32_t n = std::min(count, psx_dirty_bitmap_words());
  if (words != nullptr) std::memcpy(g_dirty.dirty, words, n * sizeof(uint32_t));
  g_dirty.generation++;
}

bool psx_dirty_state_load(const uint8_t* payload, uint32_t length) {
  uint32_t words = psx_dirty_bitmap_words();
  if (payload == nullptr || length != words * 4) return false;
  uint32_t tmp[kPageBitmapWords];
  std::memcpy(tmp, payload, length);  // little-endian words, like the host
  psx_dirty_bitmap_load(tmp, words);
  return true;
}

void psx_dirty_clear_text_window() {
  if (overlay_region_floor <= 0x10000u) return;
  uint32_t lo = std::max<uint32_t>(text_image_lo, 0x10000u);
  uint32_t hi = std::min(psx_mem_ram_size(), overlay_region_floor);  // exclusive
  if (lo >= hi) return;
  bool changed = false;
  for (uint32_t page = lo >> 12; page <= (hi - 1) >> 12; page++) {
    changed |= bit_test(g_dirty.dirty, page);
    bit_clear(g_dirty.dirty, page);
  }
  if (changed) g_dirty.generation++;
}

// ============================================================================
// Code pages
// ============================================================================

void psx_codepage_mark_range(uint32_t physical, uint32_t length) {
  uint32_t first, last;
  if (!page_span(physical, length, &first, &last)) return;
  for (uint32_t page = first; page <= last; page++) bit_set(g_dirty.code_pages, page);
}

void psx_codepage_unmark_range(uint32_t physical, uint32_t length) {
  uint32_t first, last;
  if (!page_span(physical, length, &first, &last)) return;
  for (uint32_t page = first; page <= last; page++) bit_clear(g_dirty.code_pages, page);
}

uint32_t psx_codepage_generation_sum(uint32_t physical, uint32_t length) {
  uint32_t first, last, sum = 0;
  if (!page_span(physical, length, &first, &last)) return 0;
  for (uint32_t page = first; page <= last; page++) sum += g_dirty.page_generation[page];
  return sum;
}

// ============================================================================
// Bus feed
// ============================================================================

void psx_mem_track_ram_write(uint32_t p, uint32_t width, uint32_t value) {
  if (p <= 0xFFFFu) {
    if (p < g_mem.ram_size && !bit_test(g_dirty.dirty, p >> 12)) {
      bit_set(g_dirty.dirty, p >> 12);
      g_dirty.generation++;
    }
    psx_kbless_note_write(p);
  }
  const CodeTextGuard& g = g_codetext;
  if (g.image != nullptr && p >= g.text_start && uint64_t(p) + width <= g.text_end) {
    uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    if (std::memcmp(bytes, g.image + (p - g.text_start), width) != 0)
      bit_set(g_codetext.modified, p >> 12);
  }
  uint32_t page = p >> 12;
  if (page < g_mem.ram_size / 4096) {
    psx_dispatch_bitmaps_note_store(page);
    if (bit_test(g_dirty.code_pages, page)) {
      g_dirty.page_generation[page]++;
      psx_overlay_bump_write_generation();
      psx_overlay_blacklist_self_mod(p, width);
    }
  }
}

// ============================================================================
// Resets
// ============================================================================

void psx_mem_tracking_reset() {
  std::memset(g_dirty.dirty, 0, sizeof g_dirty.dirty);
  std::memset(g_codetext.modified, 0, sizeof g_codetext.modified);
  std::memset(g_codetext.diverged, 0, sizeof g_codetext.diverged);
  std::memset(g_dirty.code_pages, 0, sizeof g_dirty.code_pages);
  g_codetext.text_diverged_pages = 0;
  std::memset(g_dirty.page_generation, 0, sizeof g_dirty.page_generation);
  psx_dispatch_bitmaps_reset();
  g_dirty.generation++;
}

void psx_codetext_recompute() {
  CodeTextGuard& g = g_codetext;
  std::memset(g.modified, 0, sizeof g.modified);
  std::memset(g.diverged, 0, sizeof g.diverged);
  g.text_diverged_pages = 0;
  if (g.image == nullptr) return;
  uint32_t end = std::min(g.text_end, psx_mem_ram_size());
  for (uint32_t s = g.text_start; s < end;) {
    uint32_t e = std::min(end, (s & ~0xFFFu) + 0x1000u);
    if (std::memcmp(g_ram + s, g.image + (s - g.text_start), e - s) != 0) bit_set(g.modified, s >> 12);
    s = e;
  }
}

void psx_codetext_reset() {
  for (uint32_t& gen : g_dirty.page_generation) gen++;
  psx_overlay_bump_write_generation();
  psx_codetext_recompute();
  psx_kbless_clear_verdicts();
  psx_overlay_note_code_reset();
}

void psx_codetext_reset_for_tests() {
  free_image();
  g_codetext = CodeTextGuard{};
  g_dirty = DirtyTracking{};
  overlay_region_floor = 0x98000;
  text_image_lo = 0x10000;
  psx_dispatch_bitmaps_reset();
}
