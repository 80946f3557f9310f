// The code-text guard's range check runs before every direct call between
// translated game functions: measure the clean path and a flagged page.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "core/code_text_guard.h"
#include "core/memory_map.h"

namespace {

void arm() {
  psx_codetext_reset_for_tests();
  auto* image = static_cast<uint8_t*>(std::malloc(0x10000));
  for (uint32_t i = 0; i < 0x10000; i++) image[i] = uint8_t(i * 31);
  std::memcpy(g_ram + 0x10000, image, 0x10000);
  psx_codetext_guard_arm(0x10000, image, 0x10000);
}

void BM_GuardCheckClean(benchmark::State& state) {
  arm();
  GameFuncDescriptor fn{0x80012340u, 0x200};
  for (auto _ : state) benchmark::DoNotOptimize(psx_codetext_guard_check(&fn, 1));
}
BENCHMARK(BM_GuardCheckClean);

void BM_GuardCheckFlaggedPage(benchmark::State& state) {
  arm();
  uint32_t v = 0;
  psx_mem_track_ram_write(0x12F00, 4, v);  // flags the page without changing the range
  GameFuncDescriptor fn{0x80012340u, 0x200};
  for (auto _ : state) benchmark::DoNotOptimize(psx_codetext_guard_check(&fn, 1));
}
BENCHMARK(BM_GuardCheckFlaggedPage);

}  // namespace
