// CD-ROM read path, whole: register protocol (acknowledge, request bit,
// ReadN), the scheduler stepping every device to the drive's events, disc
// access over a bin/cue image, the slot fill, DMA channel 3 moving the
// sector's 512 words to RAM, and the trace records, at the instant rate.
// One iteration is one sector; items per second is sectors a host second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cdrom/cdrom_controller.h"
#include "cdrom/cdrom_diag.h"
#include "cdrom/cdrom_speed.h"
#include "core/irq_delivery.h"
#include "core/memory_bus.h"
#include "core/memory_map.h"
#include "core/scheduler.h"
#include "devices/dma.h"
#include "devices/irq_controller.h"

namespace {

constexpr uint32_t kSectors = 1024;
constexpr uint32_t kIndex = 0x1F801800u, kR1 = 0x1F801801u, kR2 = 0x1F801802u, kR3 = 0x1F801803u;

std::string make_disc(const std::string& stem) {
  std::vector<uint8_t> sector(2352, 0);
  std::FILE* f = std::fopen((stem + ".bin").c_str(), "wb");
  if (f == nullptr) return {};
  for (uint32_t i = 0; i < kSectors; ++i) {
    for (int b = 1; b < 11; ++b) sector[size_t(b)] = 0xFF;
    const uint32_t v = i + 150;
    sector[12] = uint8_t((v / 4500) / 10 * 16 + (v / 4500) % 10);
    sector[13] = uint8_t((v / 75 % 60) / 10 * 16 + (v / 75 % 60) % 10);
    sector[14] = uint8_t((v % 75) / 10 * 16 + (v % 75) % 10);
    sector[15] = 2;
    sector[18] = sector[22] = 0x08;
    for (int b = 24; b < 2072; ++b) sector[size_t(b)] = uint8_t(i + uint32_t(b));
    std::fwrite(sector.data(), 1, sector.size(), f);
  }
  std::fclose(f);
  const std::string cue = stem + ".cue";
  f = std::fopen(cue.c_str(), "w");
  if (f == nullptr) return {};
  std::fprintf(f, "FILE \"%s.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n",
               std::filesystem::path(stem).filename().c_str());
  std::fclose(f);
  return cue;
}

void command(uint8_t cmd, std::initializer_list<uint8_t> params) {
  psx_cdrom_write_register(kIndex, 0);
  for (uint8_t p : params) psx_cdrom_write_register(kR2, p);
  psx_cdrom_write_register(kR1, cmd);
}

uint8_t flag() {
  psx_cdrom_write_register(kIndex, 1);
  return uint8_t(psx_cdrom_read_register(kR3) & 7);
}

void ack() {
  psx_cdrom_write_register(kIndex, 1);
  psx_cdrom_write_register(kR3, 0x1F);
}

// Guest time moves to the drive's next event, as translated code charging
// cycles would bring it there.
void run_to_flag(uint8_t n) {
  while (flag() != n) {
    uint32_t d = psx_cdrom_cycles_to_next_event(0xFFFFFFFFu);
    psx_sched_commit(d == 0 || d == 0xFFFFFFFFu ? 1 : d);
  }
}

// A sector's INT1 may still be posted: acknowledged first, so that the
// commands run at once instead of waiting in the queue.
void start_read() {
  ack();
  command(0x02, {0x00, 0x02, 0x00});
  ack();
  command(0x06, {});
  ack();
}

void BM_CdromReadPath(benchmark::State& state) {
  const std::string stem =
      (std::filesystem::temp_directory_path() / ("vt_bench_cd." + std::to_string(getpid()))).string();
  const std::string cue = make_disc(stem);
  psx_mem_reset_for_tests();
  psx_mem_bus_reset_for_tests();
  psx_irq_controller_reset();
  psx_irq_delivery_reset_for_tests();
  psx_sched_reset_for_tests();
  psx_dma_reset_for_tests();
  psx_cdrom_init(cue.c_str());
  if (cue.empty() || psx_cdrom_has_disc() == 0) {
    state.SkipWithError("cannot make the disc");
    return;
  }
  psx_cdrom_set_speed_divisor_now(0);
  psx_cdrom_set_instant_rate(4096);
  psx_mem_write32(0x1F8010F0, 0x0000B000);  // DPCR: channel 3 enabled
  command(0x0E, {0x80});
  ack();
  start_read();
  uint32_t sector = 0;
  psx_cdrom_trace_clear();
  for (auto _ : state) {
    run_to_flag(1);
    ack();
    psx_cdrom_write_register(kIndex, 0);
    psx_cdrom_write_register(kR3, 0x80);
    psx_mem_write32(0x1F8010B0, 0x00010000);
    psx_mem_write32(0x1F8010B4, 0x00010200);
    psx_mem_write32(0x1F8010B8, 0x11000000);
    while (psx_dma_cdrom_channel_armed() != 0) psx_sched_commit(64);
    psx_cdrom_write_register(kR3, 0x00);
    if (++sector == kSectors) {
      sector = 0;
      start_read();
    }
  }
  benchmark::DoNotOptimize(psx_mem_ram_base()[0x10000]);
  state.SetItemsProcessed(int64_t(state.iterations()));
  state.counters["trace_records_per_sector"] =
      double(psx_cdrom_trace_ring(nullptr)) / double(state.iterations() != 0 ? state.iterations() : 1);
  state.SetLabel("sectors");
  psx_cdrom_reset_for_tests();
  std::remove((stem + ".bin").c_str());
  std::remove(cue.c_str());
}
BENCHMARK(BM_CdromReadPath);

}  // namespace
