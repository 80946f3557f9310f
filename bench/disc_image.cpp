// Disc image sector reads: sequential raw and user-data reads of a raw track
// file (the drive's streaming pattern) through the read-ahead window.
#include "cdrom/disc_image.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kSectors = 4096;  // about 9 MiB of raw sectors

std::string make_image() {
  std::string path = (std::filesystem::temp_directory_path() /
                      ("vt_bench_disc." + std::to_string(getpid()) + ".bin"))
                         .string();
  std::vector<uint8_t> sector(2352, 0x5A);
  sector[0] = sector[11] = 0;
  for (int i = 1; i < 11; ++i) sector[size_t(i)] = 0xFF;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return {};
  for (uint32_t i = 0; i < kSectors; ++i) std::fwrite(sector.data(), 1, sector.size(), f);
  std::fclose(f);
  return path;
}

void BM_DiscSequentialReads(benchmark::State& state) {
  std::string path = make_image();
  DiscImage image;
  psx_disc_image_init(&image);
  if (path.empty() || !disc_image_open(&image, path)) {
    state.SkipWithError("cannot make the image");
    return;
  }
  bool raw = state.range(0) != 0;
  uint8_t buf[2352];
  uint32_t lba = 0;
  for (auto _ : state) {
    bool ok = raw ? psx_disc_image_read_raw_sector(&image, lba, buf)
                  : psx_disc_image_read_data_sector(&image, lba, buf);
    if (!ok) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(buf);
    lba = (lba + 1) % kSectors;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * (raw ? 2352 : 2048));
  state.SetLabel(raw ? "raw" : "data");
  psx_disc_image_close(&image);
  std::remove(path.c_str());
}
BENCHMARK(BM_DiscSequentialReads)->Arg(1)->Arg(0);

}  // namespace
