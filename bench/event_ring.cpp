// The event ring's push: it sits on the scheduler's enqueue and dequeue
// paths, the DMA paths and the interrupt poll, so it must stay a handful of
// stores.
#include <benchmark/benchmark.h>

#include "debug/rings/event_ring.h"

namespace {

void BM_EvringPush(benchmark::State& state) {
  uint32_t aux = 0;
  for (auto _ : state) {
    psx_evring_push(9, 16, aux++);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_EvringPush);

}  // namespace
