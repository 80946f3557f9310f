// Test helpers for the CD-ROM controller (see cdrom_bus.h).
#include "tests/support/cdrom_bus.h"

#include <cstdio>

#include "cdrom/cdrom_controller.h"
#include "core/scheduler.h"
#include "tests/support/disc_builder.h"
#include "tests/support/machine.h"

namespace {
constexpr uint32_t kIndex = 0x1F801800u, kR1 = 0x1F801801u, kR2 = 0x1F801802u, kR3 = 0x1F801803u;
}  // namespace

void cd_command(uint8_t cmd, std::vector<uint8_t> params) {
  psx_cdrom_write_register(kIndex, 0);
  for (uint8_t p : params) psx_cdrom_write_register(kR2, p);
  psx_cdrom_write_register(kR1, cmd);
}

void cd_ack(uint8_t value) {
  psx_cdrom_write_register(kIndex, 1);
  psx_cdrom_write_register(kR3, value);
  psx_cdrom_write_register(kIndex, 0);
}

uint8_t cd_flag() {
  psx_cdrom_write_register(kIndex, 1);
  uint8_t f = uint8_t(psx_cdrom_read_register(kR3) & 7);
  psx_cdrom_write_register(kIndex, 0);
  return f;
}

std::vector<uint8_t> cd_response() {
  std::vector<uint8_t> out;
  while (psx_cdrom_read_register(kIndex) & 0x20) out.push_back(uint8_t(psx_cdrom_read_register(kR1)));
  return out;
}

uint8_t cd_status() { return uint8_t(psx_cdrom_read_register(kIndex)); }

void cd_request(uint8_t value) {
  psx_cdrom_write_register(kIndex, 0);
  psx_cdrom_write_register(kR3, value);
}

void cd_step(uint32_t k) {
  g_sched.counter += k;
  g_sched.last_processed = g_sched.counter;  // a bus access must not step the drive again
  psx_cdrom_event(k);
}

int64_t cd_run_until_flag(uint8_t n, uint64_t limit) {
  uint64_t taken = 0;
  while (taken <= limit) {
    if ((g_cdrom.irq_flag & 7) == n) return int64_t(taken);
    uint32_t d = psx_cdrom_cycles_to_next_event(0xFFFFFFFFu);
    if (d == 0xFFFFFFFFu) return -1;
    if (d == 0) d = 1;
    cd_step(d);
    taken += d;
  }
  return -1;
}

void cd_setloc(int32_t lba) {
  const uint32_t v = uint32_t(lba + 150);
  auto bcd = [](uint32_t x) { return uint8_t((x / 10) * 16 + x % 10); };
  cd_command(0x02, {bcd(v / 4500), bcd((v % 4500) / 75), bcd(v % 75)});
}

std::string cd_write_raw_disc(const std::string& dir, const std::vector<uint8_t>& raw, const std::string& name) {
  test_write_file(dir + "/" + name + ".bin", raw.data(), raw.size());
  const std::string cue = "FILE \"" + name + ".bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
  const std::string path = dir + "/" + name + ".cue";
  test_write_file(path, cue.data(), cue.size());
  return path;
}

std::string cd_write_tracks(const std::string& dir, const std::vector<std::vector<uint8_t>>& tracks,
                            const std::string& name) {
  std::vector<uint8_t> bin;
  std::string cue = "FILE \"" + name + ".bin\" BINARY\n";
  for (size_t t = 0; t < tracks.size(); t++) {
    const size_t lba = bin.size() / 2352;
    char line[96];
    std::snprintf(line, sizeof line, "  TRACK %02zu %s\n    INDEX 01 %02zu:%02zu:%02zu\n", t + 1,
                  t == 0 ? "MODE2/2352" : "AUDIO", lba / 4500, lba / 75 % 60, lba % 75);
    cue += line;
    bin.insert(bin.end(), tracks[t].begin(), tracks[t].end());
  }
  test_write_file(dir + "/" + name + ".bin", bin.data(), bin.size());
  const std::string path = dir + "/" + name + ".cue";
  test_write_file(path, cue.data(), cue.size());
  return path;
}

std::string cd_write_bin_cue(const std::string& dir, uint32_t count, uint32_t seed, const std::string& name) {
  return cd_write_raw_disc(dir, test_raw_sectors(test_pattern_sectors(count, seed)), name);
}

std::string cd_write_iso(const std::string& dir, uint32_t count, uint32_t seed, const std::string& name) {
  const std::vector<uint8_t> data = test_pattern_sectors(count, seed);
  const std::string path = dir + "/" + name;
  test_write_file(path, data.data(), data.size());
  return path;
}

void cd_hold_event_in(int32_t cycles) {
  g_cdrom.reading = 1;
  g_cdrom.speed_divisor = 2;
  g_cdrom.mode = 0x80;
  g_cdrom.irq_flag = 3;
  g_cdrom.irq_enable = 0;
  g_cdrom.read_delay = cycles;
}

void cd_loading_event_in(uint32_t cycles) {
  g_cdrom.reading = 1;
  g_cdrom.read_delay = cycles == 0xFFFFFFFFu ? 0 : int32_t(cycles);
  g_cdrom.read_due = g_sched.counter + (cycles == 0xFFFFFFFFu ? 0 : cycles);
}

void cd_idle_event_in(uint32_t cycles) {
  g_cdrom.pending_cmd = 0x1A;
  g_cdrom.pending_active = 1;
  g_cdrom.pending_phase = 1;
  g_cdrom.pending_due = g_sched.counter + cycles;
}
