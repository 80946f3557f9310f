// Memory cards: the card protocol step, the card images and their files,
// and the host-side accessors.
//
// Sections: state; protocol; files; host accessors.
#include "devices/memcard.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/scheduler.h"
#include "debug/debug_hooks.h"
#include "devices/sio.h"
#include "devices/sio_trace.h"
#include "platform/host_fs.h"

MemoryCards g_cards;
CardProtocolState g_card;

// ============================================================================
// Protocol
// ============================================================================

namespace {

bool answer(uint8_t rx, bool ack) {
  g_sio.rx_byte = rx;
  g_sio.status |= kSioStatTxReady | kSioStatRxNotEmpty | kSioStatTxFinished;
  if (ack) g_sio.status |= kSioStatAck;
  return ack;
}

uint8_t frame_checksum(uint8_t msb, uint8_t lsb, const uint8_t* data) {
  uint8_t x = msb ^ lsb;
  for (uint32_t i = 0; i < kCardFrameBytes; i++) x ^= data[i];
  return x;
}

inline bool slot_present(uint32_t slot) { return slot < 2 && g_cards.slot[slot].present != 0; }

// A guest write: into the image now, into the file once the burst ends.
void guest_sector_written(uint32_t slot, uint16_t sector, const uint8_t* data) {
  if (psx_memcard_write_sector(slot, sector, data) != 0) return;
  MemoryCardSlot& c = g_cards.slot[slot];
  uint64_t now = psx_sched_now();
  if (c.flush_due == 0) c.first_unsaved_cycle = now;
  c.last_write_cycle = now;
  c.flush_due = 1;
  g_cards.flush_pending = 1;
}

}  // namespace

bool memcard_exchange_byte(uint8_t b) {
  CardProtocolContext& c = g_card.live;
  if (c.state > 0 && uint32_t(c.state) > g_sio_counters.mc_max_state) g_sio_counters.mc_max_state = uint32_t(c.state);
  // The index is masked: a restored state may hold any value.
  uint32_t di = uint32_t(c.data_index) & (kCardFrameBytes - 1);
  switch (c.state) {
    case 0:
      g_card.slot = g_sio.port;
      if (!slot_present(g_card.slot)) return answer(0xFF, false);
      g_sio_counters.mc_acks++;
      c.state = 1;
      return answer(0xFF, true);
    case 1:
      c.command = b;
      g_sio_counters.mc_cmds++;
      if (b == 'R') g_sio_counters.mc_reads++;
      if (b != 'R' && b != 'W' && b != 'S') {
        c.state = 0;
        return answer(0xFF, false);
      }
      c.state = 2;
      return answer(c.flag, true);
    case 2:
      c.state = 3;
      return answer(0x5A, true);
    case 3:
      c.state = c.command == 'S' ? 19 : 4;
      return answer(0x5D, true);
    case 4:
      c.msb = b;
      c.state = 5;
      return answer(0x00, true);
    case 5:
      c.lsb = b;
      c.sector = uint16_t(c.msb * 256 + c.lsb);
      c.data_index = 0;
      if (c.command == 'R') {
        // Sectors past the card read as 0xFF with a valid checksum.
        if (c.msb > 3 || g_card.slot > 1) std::memset(c.data, 0xFF, kCardFrameBytes);
        else std::memcpy(c.data, g_cards.slot[g_card.slot].image + c.sector * kCardFrameBytes, kCardFrameBytes);
        c.checksum = frame_checksum(c.msb, c.lsb, c.data);
        c.state = 6;
        return answer(0x00, true);
      }
      c.state = 13;
      return answer(c.msb, true);
    case 6:
      c.state = 7;
      return answer(0x5C, true);
    case 7:
      c.state = 8;
      return answer(0x5D, true);
    case 8:
      c.state = 9;
      return answer(c.msb, true);
    case 9:
      c.data_index = 0;
      c.state = 10;
      return answer(c.lsb, true);
    case 10:
      c.data_index = int32_t(di + 1);
      if (di == kCardFrameBytes - 1) c.state = 11;
      return answer(c.data[di], true);
    case 11:
      c.state = 12;
      return answer(c.checksum, true);
    case 12:
      g_sio_counters.mc_read_done++;
      psx_card_summary_note(g_card.slot, c.command, c.sector, c.checksum, uint32_t(c.data_index), c.data);
      c.state = 0;
      return answer(c.sector <= 0x3FF ? 'G' : 0xFF, false);
    case 13:
      c.data[di] = b;
      c.data_index = int32_t(di + 1);
      c.state = 14;
      return answer(c.lsb, true);
    case 14:
      c.data[di] = b;
      c.data_index = int32_t(di + 1);
      if (di == kCardFrameBytes - 1) c.state = 15;
      return answer(0x00, true);
    case 15:
      if (b == frame_checksum(c.msb, c.lsb, c.data) && c.sector < 0x400) {
        guest_sector_written(g_card.slot, c.sector, c.data);
        c.checksum = 'G';
      } else {
        c.checksum = c.sector < 0x400 ? 'N' : 0xFF;
      }
      c.state = 16;
      return answer(0x00, true);
    case 16:
      c.state = 17;
      return answer(0x5C, true);
    case 17:
      c.state = 18;
      return answer(0x5D, true);
    case 18:
      c.flag = 0x00;
      c.state = 0;
      return answer(c.checksum, false);
    case 19:
      c.state = 20;
      return answer(0x04, true);
    case 20:
      c.state = 21;
      return answer(0x00, true);
    case 21:
      c.state = 22;
      return answer(0x00, true);
    case 22:
      c.state = 0;
      return answer(0x80, false);
    default:
      c.state = 0;
      return answer(0xFF, false);
  }
}

void memcard_power_on() {
  g_card.live.state = 0;
  for (CardProtocolContext& c : g_card.saved) {
    std::memset(&c, 0, sizeof c);
    c.flag = 0x08;
  }
}

// ============================================================================
// Files
// ============================================================================

namespace {

void log_card(uint32_t slot, const char* what, const char* path, const std::string& detail) {
  std::fprintf(stderr, "vantorine: memory card %u: %s %s%s%s\n", slot + 1, what, path, detail.empty() ? "" : ": ",
               detail.c_str());
}

bool set_path_checked(MemoryCardSlot& c, const std::string& path) {
  if (path.size() >= kCardPathBytes) return false;
  std::memcpy(c.path, path.c_str(), path.size() + 1);
  return true;
}

// Reads a card file whole; false when it cannot be opened or is shorter
// than a card.
bool read_card_file(const char* path, uint8_t* image, int64_t* bytes_read) {
  HostFile* f = host_file_open(path, HostOpenMode::kRead);
  if (f == nullptr) return false;
  size_t got = host_file_read(f, image, kCardBytes);
  (void)host_file_close(f);
  if (bytes_read != nullptr) *bytes_read = int64_t(got);
  return got == kCardBytes;
}

// The whole image through a temporary beside the file: never truncated in
// place, so a failure leaves the old file as it was.  A file the player
// made read-only is left alone (a rename would replace it).
bool write_card_file(uint32_t slot, const char* path, const uint8_t* image) {
  if (!host_file_writable(path)) {
    log_card(slot, "file is read-only, not written:", path, "");
    return false;
  }
  std::string error;
  if (!host_file_replace_atomic(path, image, kCardBytes, &error)) {
    log_card(slot, "cannot write", path, error);
    return false;
  }
  return true;
}

void card_written(MemoryCardSlot& c) {
  c.dirty = 0;
  c.flush_due = 0;
}

void update_flush_pending() {
  g_cards.flush_pending = g_cards.slot[0].flush_due != 0 || g_cards.slot[1].flush_due != 0;
}

void open_card(uint32_t slot, const char* dir, const char* explicit_path) {
  MemoryCardSlot& c = g_cards.slot[slot];
  std::string path;
  if (explicit_path != nullptr && explicit_path[0] != '\0') {
    path = explicit_path;
  } else if (dir != nullptr && dir[0] != '\0') {
    path = std::string(dir) + "/card" + std::to_string(slot + 1) + ".mcd";
  } else {
    return;
  }
  if (!set_path_checked(c, path)) {
    log_card(slot, "path too long, card left out:", path.c_str(), "");
    return;
  }
  HostFile* f = host_file_open(c.path, HostOpenMode::kRead);
  if (f != nullptr) {
    c.present = host_file_read(f, c.image, kCardBytes) == kCardBytes;
    (void)host_file_close(f);
    if (c.present == 0) log_card(slot, "shorter than a card, left out (file untouched):", c.path, "");
    return;
  }
  if (!host_file_missing(c.path)) {
    // It exists but cannot be read: never replace it with a blank card.
    log_card(slot, "cannot open, left out (file untouched):", c.path, "");
    c.path[0] = '\0';
    return;
  }
  memcard_format_blank(c.image);
  std::string error;
  c.present = host_file_replace_atomic(c.path, c.image, kCardBytes, &error);
  if (c.present == 0) log_card(slot, "cannot create", c.path, error);
}

}  // namespace

void memcard_format_blank(uint8_t image[kCardBytes]) {
  std::memset(image, 0, 64 * kCardFrameBytes);
  std::memset(image + 64 * kCardFrameBytes, 0xFF, kCardBytes - 64 * kCardFrameBytes);
  uint8_t* f0 = image;
  f0[0] = 'M';
  f0[1] = 'C';
  f0[127] = 'M' ^ 'C';
  for (uint32_t f = 1; f <= 15; f++) {
    uint8_t* e = image + f * kCardFrameBytes;
    e[0] = 0xA0;
    e[8] = 0xFF;
    e[9] = 0xFF;
    e[127] = 0xA0;  // 0xA0 ^ 0xFF ^ 0xFF
  }
  for (uint32_t f = 16; f <= 35; f++) {
    uint8_t* e = image + f * kCardFrameBytes;
    std::memset(e, 0xFF, 4);
    e[8] = 0xFF;
    e[9] = 0xFF;
    e[127] = 0x00;  // six 0xFF bytes cancel
  }
  std::memcpy(image + 63 * kCardFrameBytes, f0, kCardFrameBytes);
}

void memcard_open(const char* dir, const MemcardOpenOptions* options) {
  std::memset(&g_cards, 0, sizeof g_cards);
  if (dir != nullptr && dir[0] != '\0') psx_memcard_mkdirs(dir);
  for (uint32_t slot = 0; slot < 2; slot++) {
    const char* explicit_path = nullptr;
    if (options != nullptr) {
      if ((slot == 0 ? options->enable1 : options->enable2) == 0) continue;
      explicit_path = slot == 0 ? options->path1 : options->path2;
    }
    open_card(slot, dir, explicit_path);
  }
}

void memcard_open_default(const char* dir) { memcard_open(dir, nullptr); }

bool psx_memcard_write_back(uint32_t slot) {
  if (slot > 1) return false;
  MemoryCardSlot& c = g_cards.slot[slot];
  if (c.dirty == 0) return true;
  // An image that is not valid never goes over a file.
  if (c.path[0] == '\0' || c.present == 0) return false;
  if (write_card_file(slot, c.path, c.image)) card_written(c);
  else c.flush_due = 0;  // retried by the next guest write or by memcard_flush
  update_flush_pending();
  return c.dirty == 0;
}

void memcard_flush() {
  for (uint32_t slot = 0; slot < 2; slot++) psx_memcard_write_back(slot);
  g_cards.slot[0].flush_due = 0;
  g_cards.slot[1].flush_due = 0;
  g_cards.flush_pending = 0;
}

void memcard_flush_service(uint64_t now) {
  for (uint32_t slot = 0; slot < 2; slot++) {
    MemoryCardSlot& c = g_cards.slot[slot];
    if (c.flush_due == 0) continue;
    bool quiet = now - c.last_write_cycle >= kCardFlushIdleCycles;
    bool old = now - c.first_unsaved_cycle >= kCardFlushMaxAgeCycles;
    if (quiet || old) psx_memcard_write_back(slot);
  }
  update_flush_pending();
}

int psx_memcard_create_blank_file(const char* path) {
  if (path == nullptr || path[0] == '\0') return -1;
  static uint8_t image[kCardBytes];  // main thread only
  memcard_format_blank(image);
  std::string error;
  if (!host_file_replace_atomic(path, image, kCardBytes, &error)) {
    std::fprintf(stderr, "vantorine: cannot create memory card %s: %s\n", path, error.c_str());
    return -1;
  }
  return 0;
}

int psx_memcard_file_info(const char* path, CardFileInfo* out) {
  if (out == nullptr) return -1;
  std::memset(out, 0, sizeof *out);
  out->entries = 15;
  if (path == nullptr || path[0] == '\0') return 0;
  HostFile* f = host_file_open(path, HostOpenMode::kRead);
  if (f == nullptr) return 0;
  out->exists = 1;
  static uint8_t image[kCardBytes];  // main thread only
  size_t got = host_file_read(f, image, kCardBytes);
  (void)host_file_close(f);
  out->bytes_read = int64_t(got);
  HostFileStat st{};
  if (host_file_stat(path, &st)) out->mtime = st.mtime_ns;
  out->formatted = got == kCardBytes && image[0] == 'M' && image[1] == 'C';
  if (got == kCardBytes) {
    for (uint32_t e = 1; e <= 15; e++) {
      uint8_t in_use = (image[e * kCardFrameBytes] >> 4) == 0x5;
      out->in_use[e - 1] = in_use;
      out->used += in_use;
    }
  }
  return 0;
}

void psx_memcard_mkdirs(const char* path) {
  if (path == nullptr || path[0] == '\0') return;
  char p[kCardPathBytes];
  std::snprintf(p, sizeof p, "%s", path);
  size_t n = std::strlen(p);
  auto sep = [](char ch) { return ch == '/' || ch == '\\'; };
  auto make = [&](size_t len) {
    std::string ignored;  // an existing folder or a refusal is not an error here
    (void)host_mkdir_p(std::string(p, len), &ignored);
  };
  while (n > 1 && sep(p[n - 1])) p[--n] = '\0';
  if (n == 1) {
    make(1);
    return;
  }
  if (sep(p[0])) {
    p[0] = '/';
    make(1);  // the root
  }
  if (n == 2) {
    make(2);
    return;
  }
  for (size_t i = 1; i < n; i++) {
    if (!sep(p[i])) continue;
    p[i] = '/';
    if (i == 2 && p[1] == ':') continue;  // a drive root such as C:\ is never created
    make(i);
  }
  make(n);
}

// ============================================================================
// Host accessors
// ============================================================================

int psx_memcard_read_sector(uint32_t slot, uint32_t sector, uint8_t out[kCardFrameBytes]) {
  if (slot > 1 || sector >= kCardFrames || g_cards.slot[slot].present == 0) return -1;
  std::memcpy(out, g_cards.slot[slot].image + sector * kCardFrameBytes, kCardFrameBytes);
  return 0;
}

int psx_memcard_write_sector(uint32_t slot, uint32_t sector, const uint8_t data[kCardFrameBytes]) {
  if (slot > 1 || sector >= kCardFrames || g_cards.slot[slot].present == 0) return -1;
  std::memcpy(g_cards.slot[slot].image + sector * kCardFrameBytes, data, kCardFrameBytes);
  g_cards.slot[slot].dirty = 1;
  return 0;
}

int psx_memcard_present(uint32_t slot) { return slot < 2 ? g_cards.slot[slot].present : 0; }

int psx_memcard_status(uint32_t slot, char* out_path, uint32_t path_bytes, uint8_t out_head[2], int32_t* out_present,
                       int32_t* out_dirty) {
  if (slot > 1) return -1;
  const MemoryCardSlot& c = g_cards.slot[slot];
  if (out_path != nullptr && path_bytes != 0) std::snprintf(out_path, path_bytes, "%s", c.path);
  if (out_head != nullptr) {
    out_head[0] = c.image[0];
    out_head[1] = c.image[1];
  }
  if (out_present != nullptr) *out_present = c.present;
  if (out_dirty != nullptr) *out_dirty = c.dirty;
  return 0;
}

uint32_t psx_memcard_peek(uint32_t slot, uint32_t offset, uint32_t length, uint8_t* out) {
  if (slot > 1 || g_cards.slot[slot].present == 0 || offset > kCardBytes - 1 || length == 0 || out == nullptr)
    return 0;
  if (length > kCardBytes - offset) length = kCardBytes - offset;
  std::memcpy(out, g_cards.slot[slot].image + offset, length);
  return length;
}

int psx_memcard_export(uint32_t slot, uint8_t* out) {
  if (slot > 1 || out == nullptr || g_cards.slot[slot].present == 0) return -1;
  std::memcpy(out, g_cards.slot[slot].image, kCardBytes);
  return 0;
}

int psx_memcard_import(uint32_t slot, const uint8_t* data) {
  if (slot > 1 || data == nullptr || g_cards.slot[slot].path[0] == '\0') return -1;
  MemoryCardSlot& c = g_cards.slot[slot];
  std::memcpy(c.image, data, kCardBytes);
  c.present = 1;
  c.dirty = 1;
  return psx_memcard_write_back(slot) ? 0 : -1;
}

int psx_memcard_set_dir(const char* dir) {
  if (dir == nullptr || dir[0] == '\0') return -1;
  psx_memcard_mkdirs(dir);
  for (uint32_t slot = 0; slot < 2; slot++) {
    MemoryCardSlot& c = g_cards.slot[slot];
    if (c.present == 0 && c.path[0] == '\0') continue;
    std::string path = std::string(dir) + "/card" + std::to_string(slot + 1) + ".mcd";
    if (!set_path_checked(c, path)) {
      log_card(slot, "path too long, card keeps its file:", path.c_str(), "");
      continue;
    }
    if (c.present == 0) continue;  // only the path moves: there is no valid image to write
    c.dirty = 1;
    psx_memcard_write_back(slot);
  }
  return 0;
}

void psx_memcard_set_paths(const char* path1, const char* path2) {
  const char* p[2] = {path1, path2};
  for (uint32_t slot = 0; slot < 2; slot++) {
    if (p[slot] == nullptr || p[slot][0] == '\0') continue;
    if (!set_path_checked(g_cards.slot[slot], p[slot])) log_card(slot, "path too long, ignored:", p[slot], "");
  }
}

int psx_memcard_set_path(uint32_t slot, const char* path) {
  if (slot > 1) return -1;
  MemoryCardSlot& c = g_cards.slot[slot];
  if (path == nullptr || path[0] == '\0') {
    c.path[0] = '\0';
    c.present = 0;
    c.dirty = 0;
    c.flush_due = 0;
    update_flush_pending();
    return 0;
  }
  if (!set_path_checked(c, path)) return -1;
  const char* last = std::strrchr(c.path, '/');
  const char* back = std::strrchr(c.path, '\\');
  if (back != nullptr && (last == nullptr || back > last)) last = back;
  if (last != nullptr && last != c.path) psx_memcard_mkdirs(std::string(c.path, size_t(last - c.path)).c_str());
  return 0;
}

void psx_memcard_reload() {
  for (uint32_t slot = 0; slot < 2; slot++) {
    MemoryCardSlot& c = g_cards.slot[slot];
    if (c.path[0] == '\0') continue;
    c.present = read_card_file(c.path, c.image, nullptr);
    c.dirty = 0;
    c.flush_due = 0;
  }
  update_flush_pending();
}
