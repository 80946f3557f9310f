// SHA-256 and CRC-32 throughput: the own SHA-256 against libcrypto's in
// memory, whole-file hashing on the platform path and on the fallback, and
// CRC-32.  Bytes per second are the figures to read.
#include "cdrom/sha256.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> random_bytes(size_t n) {
  std::mt19937 rng(1);
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = uint8_t(rng());
  return v;
}

void BM_Sha256Own(benchmark::State& state) {
  std::vector<uint8_t> data = random_bytes(size_t(state.range(0)));
  uint8_t out[32];
  for (auto _ : state) {
    sha256_digest(data.data(), data.size(), out);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Sha256Own)->Arg(1 << 20);

void BM_Sha256Libcrypto(benchmark::State& state) {
  std::vector<uint8_t> data = random_bytes(size_t(state.range(0)));
  uint8_t out[32];
  unsigned int len = 0;
  for (auto _ : state) {
    EVP_Digest(data.data(), data.size(), out, &len, EVP_sha256(), nullptr);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Sha256Libcrypto)->Arg(1 << 20);

// A file hashed through psx_sha256_file (warm in the page cache), on the
// platform path (arg 0) and on the fallback (arg 1).
void BM_Sha256File(benchmark::State& state) {
  size_t size = std::getenv("VT_BENCH_SMOKE") != nullptr ? (1u << 20) : (64u << 20);
  std::string path =
      (std::filesystem::temp_directory_path() / ("vt_bench_sha256." + std::to_string(getpid())))
          .string();
  std::vector<uint8_t> data = random_bytes(size);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(data.data(), 1, size, f) != size) {
    state.SkipWithError("cannot write the temporary file");
    if (f != nullptr) std::fclose(f);
    return;
  }
  std::fclose(f);
  psx_sha256_set_platform_fault(state.range(0) ? Sha256PlatformFault::kProviderFails
                                               : Sha256PlatformFault::kNone);
  uint8_t out[32];
  for (auto _ : state) {
    if (psx_sha256_file(path.c_str(), out) != kSha256FileOk) state.SkipWithError("hash failed");
    benchmark::DoNotOptimize(out);
  }
  psx_sha256_set_platform_fault(Sha256PlatformFault::kNone);
  std::remove(path.c_str());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
  state.SetLabel(state.range(0) ? "fallback" : "platform");
}
BENCHMARK(BM_Sha256File)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Crc32(benchmark::State& state) {
  std::vector<uint8_t> data = random_bytes(size_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(psx_crc32(data.data(), data.size()));
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Crc32)->Arg(1 << 20);

}  // namespace
