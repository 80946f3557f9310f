// Cost of saving a memory card: one whole-file rewrite (temporary, fsync,
// rename, folder fsync) per written sector against one per burst, for a
// block save of 64 sectors.  This decides the gathered-rewrite policy of
// devices/memcard.h.  Files go to VT_TEST_TMP or the system temp folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "devices/memcard.h"

namespace {

std::string bench_dir() {
  const char* base = std::getenv("VT_TEST_TMP");
  std::filesystem::path dir = std::filesystem::path(base != nullptr ? base : "/tmp") /
                              ("bench_memcard." + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  return dir.string();
}

// The folder goes when the program ends.
struct BenchDir {
  std::string path = bench_dir();
  ~BenchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

void open_card() {
  static BenchDir bench;
  const std::string& dir = bench.path;
  MemcardOpenOptions o{nullptr, 1, nullptr, 0};
  memcard_open(dir.c_str(), &o);
}

uint8_t g_frame[kCardFrameBytes];

// One sector written and the file rewritten at once.
void BM_CardRewritePerSector(benchmark::State& state) {
  open_card();
  uint32_t sector = 64;
  for (auto _ : state) {
    g_frame[0]++;
    (void)psx_memcard_write_sector(0, sector, g_frame);
    benchmark::DoNotOptimize(psx_memcard_write_back(0));
    sector = sector == 127 ? 64 : sector + 1;
  }
  state.SetLabel("per sector");
}
BENCHMARK(BM_CardRewritePerSector)->Unit(benchmark::kMillisecond);

// A block save (64 sectors): rewrite after every sector, or once at the end.
void BM_CardBlockSave(benchmark::State& state) {
  open_card();
  bool per_sector = state.range(0) != 0;
  for (auto _ : state) {
    for (uint32_t s = 64; s < 128; s++) {
      g_frame[1]++;
      (void)psx_memcard_write_sector(0, s, g_frame);
      if (per_sector) benchmark::DoNotOptimize(psx_memcard_write_back(0));
    }
    benchmark::DoNotOptimize(psx_memcard_write_back(0));
  }
  state.SetLabel(per_sector ? "rewrite per sector" : "one rewrite per block");
}
BENCHMARK(BM_CardBlockSave)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
