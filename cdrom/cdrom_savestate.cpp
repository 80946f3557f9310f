// The CD-ROM controller's save-state chunk (4,935 bytes, little-endian, in
// one fixed field order) and the boost window after a state load, which
// caps every pending CD delay at 4,096 cycles for 180 VBlanks so a game
// resumed mid-seek or mid-read does not wait out a delay of the saving moment.
#include <cstdio>
#include <cstring>

#include "cdrom/cdrom_internal.h"
#include "cdrom/cdrom_savestate.h"
#include "platform/host_env.h"

namespace {

constinit EnvSwitch kProbeLog{"PSX_POST_LOAD_PROBE", EnvRule::kFirstCharOne, false};

constexpr int32_t kBoostVblanks = 180;
constexpr int32_t kBoostCap = 4096;

// One pass over the fields: counting (no buffer), writing or reading.
struct Cursor {
  enum Mode { kCount, kWrite, kRead } mode;
  uint8_t* p;
  const uint8_t* end;
  uint32_t count;
  bool ok;
};

// The host is little-endian, so every field is its own bytes.
void field(Cursor& c, void* v, uint32_t n) {
  if (c.mode != Cursor::kCount) {
    if (!c.ok || c.p + n > c.end) {
      c.ok = false;
      return;
    }
    if (c.mode == Cursor::kWrite) std::memcpy(c.p, v, n);
    else std::memcpy(v, c.p, n);
    c.p += n;
  }
  c.count += n;
}
template <typename T>
void field(Cursor& c, T& v) {
  static_assert(sizeof(T) == 1 || sizeof(T) == 4 || sizeof(T) == 8);
  field(c, &v, sizeof v);
}

// What the chunk holds beyond CdDriveState's own fields: distances for the
// deadlines, the read slot, and the reserved bytes.
struct Extras {
  int32_t irq_in, pending_in;
  CdSlot slot;
  int32_t slot_unread;
  uint8_t reserved[12];
  int32_t reserved_word;
};

void cdrom_state_serialize(Cursor& c, CdDriveState& s, Extras& x) {
  field(c, s.index);
  field(c, s.stat);
  field(c, s.request);
  field(c, s.irq_enable);
  field(c, s.irq_flag);
  field(c, s.irq_raised);
  field(c, s.responses_posted);
  field(c, s.responses_raised);
  field(c, x.irq_in);
  field(c, s.param_fifo, kCdFifoBytes);
  field(c, s.param_count);
  field(c, s.response_fifo, kCdFifoBytes);
  field(c, s.response_read);
  field(c, s.response_count);
  field(c, x.slot.data, kCdSlotBytes);
  field(c, x.slot.read_pos);
  field(c, x.slot_unread);
  field(c, x.slot.size);
  field(c, s.last_sector, kCdSlotBytes);
  field(c, s.last_lba);
  field(c, s.last_size);
  field(c, x.reserved, sizeof x.reserved);
  field(c, x.reserved_word);
  field(c, s.last_frame);
  field(c, s.last_mode);
  field(c, s.last_have_raw);
  field(c, s.last_raw_mode);
  field(c, s.last_file);
  field(c, s.last_channel);
  field(c, s.last_submode);
  field(c, s.last_coding);
  field(c, s.seek_msf, 3);
  field(c, s.setloc_lba);
  field(c, s.far_seek);
  field(c, s.reading);
  field(c, s.read_msf, sizeof s.read_msf);
  field(c, s.mode);
  field(c, s.read_cmd);
  field(c, s.read_delay);
  field(c, s.filter_file);
  field(c, s.filter_channel);
  field(c, s.muted);
  field(c, s.play_active);
  field(c, s.play_track);
  field(c, s.play_lba);
  field(c, s.play_delay);
  field(c, s.track_end_pending);
  field(c, s.data_end_pending);
  field(c, s.play_sectors);
  field(c, s.xa_hist, sizeof s.xa_hist);
  field(c, s.xa_key, 3);
  field(c, s.xa_active);
  field(c, s.speed_divisor);
  field(c, s.configured_divisor);
  field(c, s.instant_rate);
  field(c, s.pending_cmd);
  field(c, s.pending_active);
  field(c, x.pending_in);
  field(c, s.pending_phase);
  field(c, s.queued_cmd);
  field(c, s.queued_params, kCdFifoBytes);
  field(c, s.queued_count);
  field(c, s.busy);
  field(c, s.int1_held);
  field(c, s.int1_held_stat);
}

int32_t distance(uint64_t at, uint64_t now) {
  if (at == 0 || at <= now) return 0;
  return at - now > 0x7FFFFFFFu ? 0x7FFFFFFF : int32_t(at - now);
}

// Register reads, the queued-command replay and the sector history index
// the FIFOs and last_sector with these counts; the XA decoder multiplies
// its history, which only ever holds 16-bit samples.
bool counts_in_range(const CdDriveState& s) {
  const auto fifo = [](int32_t n) { return n >= 0 && n <= int32_t(kCdFifoBytes); };
  for (int32_t h : s.xa_hist)
    if (h < -32768 || h > 32767) return false;
  return s.index <= 3 && fifo(s.param_count) && fifo(s.response_count) && fifo(s.queued_count) &&
         s.response_read >= 0 && s.response_read <= s.response_count && s.last_size >= 0 &&
         s.last_size <= int32_t(kCdSlotBytes);
}

// Staging copy for a load: the controller changes only when the whole
// chunk was read and found sound.
CdDriveState g_staged;
Extras g_extras;

void boost_clamp(bool log) {
  CdDriveState& s = g_cdrom;
  const uint64_t now = cdrom_now();
  if (s.pending_active && s.pending_due > now + kBoostCap) {
    if (log)
      std::fprintf(stderr, "cdrom: savestate clamped pending cmd=0x%02X delay %d -> %d\n", s.pending_cmd,
                   distance(s.pending_due, now), kBoostCap);
    s.pending_due = now + kBoostCap;
  }
  if (s.reading && !s.xa_active && s.read_delay > kBoostCap) {
    if (log) std::fprintf(stderr, "cdrom: savestate clamped read_delay %d -> %d\n", s.read_delay, kBoostCap);
    s.read_delay = kBoostCap;
    s.read_due = now + kBoostCap;
  }
  if (s.irq_raise_at > now + kBoostCap) s.irq_raise_at = now + kBoostCap;
}

}  // namespace

uint32_t psx_cdrom_state_size() {
  Cursor c{Cursor::kCount, nullptr, nullptr, 0, true};
  cdrom_state_serialize(c, g_staged, g_extras);
  return c.count;
}

void psx_cdrom_save_state(uint8_t* destination) {
  if (destination == nullptr) return;
  CdDriveState& s = g_cdrom;
  const uint64_t now = cdrom_now();
  g_extras = Extras{};
  g_extras.irq_in = distance(s.irq_raise_at, now);
  g_extras.pending_in = distance(s.pending_due, now);
  g_extras.slot = s.slots[s.read_slot & (kCdSlotCount - 1)];
  g_extras.slot_unread = cdrom_slot_has_unread(g_extras.slot) ? 1 : 0;
  Cursor c{Cursor::kWrite, destination, destination + psx_cdrom_state_size(), 0, true};
  cdrom_state_serialize(c, s, g_extras);
}

int psx_cdrom_load_state(const uint8_t* data, uint32_t size) {
  if (data == nullptr || size == 0 || size != psx_cdrom_state_size()) return 0;
  g_staged = g_cdrom;
  Cursor c{Cursor::kRead, const_cast<uint8_t*>(data), data + size, 0, true};
  cdrom_state_serialize(c, g_staged, g_extras);
  if (!c.ok || !counts_in_range(g_staged)) return 0;

  CdDriveState& s = g_cdrom;
  s = g_staged;
  for (CdSlot& slot : s.slots) slot.size = slot.read_pos = 0;
  CdSlot& slot = s.slots[0];
  std::memcpy(slot.data, g_extras.slot.data, kCdSlotBytes);
  slot.size = g_extras.slot.size >= 0 && g_extras.slot.size <= int32_t(kCdSlotBytes) ? g_extras.slot.size : 0;
  slot.read_pos = slot.size > 0 && g_extras.slot.read_pos >= 0 && g_extras.slot.read_pos <= slot.size
                      ? g_extras.slot.read_pos
                      : 0;
  s.read_slot = s.write_slot = 0;
  s.int1_held_slot = 0;
  s.int1_release_at = 0;
  s.setloc_pending = 0;

  const uint64_t now = cdrom_now();
  s.irq_raise_at = g_extras.irq_in >= 1 ? now + uint64_t(g_extras.irq_in) : 0;
  s.pending_due = s.pending_active ? now + uint64_t(g_extras.pending_in > 0 ? g_extras.pending_in : 0) : 0;
  if (!s.reading) s.read_due = 0;
  else if (s.read_delay > 0) s.read_due = now + uint64_t(s.read_delay);

  s.lid_close_at = 0;
  s.lid_open = 0;
  s.shell_hold = 0;
  s.change_int5_pending = 0;
  if (s.disc != nullptr) {
    if ((s.stat & (kCdStatShellOpen | kCdStatError)) == (kCdStatShellOpen | kCdStatError)) {
      s.lid_open = 1;
      s.lid_close_at = now + kCdLidOpenCycles;
      s.shell_hold = 1;
    } else if ((s.stat & kCdStatShellOpen) != 0) {
      s.shell_hold = 1;
    }
  }
  return 1;
}

// ============================================================================
// Boost window
// ============================================================================

void psx_cdrom_after_state_load() {
  const bool log = kProbeLog.on();
  g_cdrom.boost_vblanks = kBoostVblanks;
  if (log)
    std::fprintf(stderr, "cdrom: savestate boost armed for %d vblanks (delay cap %d)\n", kBoostVblanks, kBoostCap);
  boost_clamp(log);
}

void psx_cdrom_boost_tick() {
  if (g_cdrom.boost_vblanks <= 0) return;
  boost_clamp(false);
  g_cdrom.boost_vblanks--;
}

int32_t psx_cdrom_boost_pending() {
  const CdDriveState& s = g_cdrom;
  if (s.boost_vblanks == 0) return 0;
  if (s.pending_active && s.pending_due > cdrom_now()) return 1;
  return s.reading && !s.xa_active ? 1 : 0;
}

int32_t psx_cdrom_boost_remaining() { return g_cdrom.boost_vblanks; }
