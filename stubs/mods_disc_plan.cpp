// Stand-in for the mod runtime's disc plan until the mod-runtime issue
// builds it: no plan unless a test programs g_stub_disc_plan.
#include "mods/mod_disc_plan.h"

#include <cstring>

#include "stubs/mods_disc_plan.h"

StubDiscPlan g_stub_disc_plan;

namespace {

uint8_t bcd(uint32_t v) { return uint8_t((v / 10) * 16 + v % 10); }

}  // namespace

uint32_t psx_mods_disc_extra_track_lba() { return g_stub_disc_plan.extra_track_lba; }

uint32_t psx_mods_disc_end_lba(uint32_t disc_end) {
  const auto& o = g_stub_disc_plan.overlays;
  if (o.empty()) return disc_end;
  const uint32_t end = o.back().lba + o.back().count;
  return end > disc_end ? end : disc_end;
}

uint32_t psx_mods_disc_track_count() {
  const auto& t = g_stub_disc_plan.tracks;
  return t.empty() ? 0 : uint32_t(t.size()) + 1;
}

uint32_t psx_mods_disc_track_start(int track) {
  const auto& t = g_stub_disc_plan.tracks;
  if (t.empty() || track < 0) return 0;
  if (track == 0) return t.back().start + t.back().length;
  if (track == 1) return 0;
  if (size_t(track - 2) >= t.size()) return 0;
  return t[size_t(track - 2)].start;
}

int psx_mods_disc_read_track_sector(uint32_t lba, uint8_t* buffer, uint32_t* out_lba) {
  for (const StubDiscTrackEntry& e : g_stub_disc_plan.tracks) {
    if (lba < e.start || lba - e.start >= e.length) continue;
    if (e.source < 0) {
      std::memset(buffer, e.fill, 2352);
      return 1;
    }
    *out_lba = lba + uint32_t(e.source) - e.start;
    return 2;
  }
  return 0;
}

int psx_mods_disc_read_sector(uint32_t lba, int raw, uint8_t* buffer, uint32_t length) {
  for (const StubDiscOverlay& o : g_stub_disc_plan.overlays) {
    if (lba < o.lba || lba - o.lba >= o.count) continue;
    const uint8_t* user = o.data.data() + size_t(lba - o.lba) * 2048;
    if (!raw) {
      if (length < 2048) return 0;
      std::memcpy(buffer, user, 2048);
      return 1;
    }
    if (length < 2352) return 0;
    std::memset(buffer, 0, 2352);
    std::memset(buffer + 1, 0xFF, 10);
    const uint32_t v = lba + 150;
    buffer[12] = bcd(v / 4500);
    buffer[13] = bcd((v % 4500) / 75);
    buffer[14] = bcd(v % 75);
    buffer[15] = 2;
    std::memcpy(buffer + 24, user, 2048);
    return 1;
  }
  return 0;
}

void psx_mods_disc_patch_sector(uint32_t lba, int raw, uint8_t* buffer, uint32_t length) {
  const uint32_t base = raw ? 24 : 0;
  for (const StubDiscPatch& p : g_stub_disc_plan.patches) {
    if (p.lba != lba || base + p.offset >= length) continue;
    uint8_t& b = buffer[base + p.offset];
    if (b == p.old_byte) b = p.new_byte;
  }
}
