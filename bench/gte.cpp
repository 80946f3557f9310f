// GTE command throughput: RTPT (three projections with the runtime's
// scaling hooks) and NCLIP, the two commands the game's 3D code runs per
// polygon.  Reported as commands per second.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "core/guest_context.h"
#include "devices/gte.h"

namespace {

bool smoke() {
  const char* v = std::getenv("VT_BENCH_SMOKE");
  return v != nullptr && v[0] != '\0' && v[0] != '0';
}

void setup_scene(GuestCpuContext* ctx) {
  *ctx = GuestCpuContext{};
  ctx->gte_ctrl[0] = 0x0100'0F00;  // RT11 0x0F00, RT12 0x0100
  ctx->gte_ctrl[1] = 0xFF00'0020;
  ctx->gte_ctrl[2] = 0x0030'0F80;
  ctx->gte_ctrl[3] = 0x0010'FFC0;
  ctx->gte_ctrl[4] = 0x0F90;
  ctx->gte_ctrl[5] = 0x20;
  ctx->gte_ctrl[6] = uint32_t(-0x40);
  ctx->gte_ctrl[7] = 0x800;
  ctx->gte_ctrl[24] = 160u << 16;
  ctx->gte_ctrl[25] = 120u << 16;
  ctx->gte_ctrl[26] = 0x200;
  ctx->gte_ctrl[27] = uint32_t(-0x100);
  ctx->gte_ctrl[28] = 0x0140'0000;
}

void BM_Rtpt(benchmark::State& state) {
  GuestCpuContext ctx;
  setup_scene(&ctx);
  uint32_t n = 0;
  for (auto _ : state) {
    // Vary the vertices so nothing is folded away.
    ctx.gte_data[0] = (n & 0x3FF) | ((n * 7) & 0x3FF) << 16;
    ctx.gte_data[2] = ((n * 3) & 0x3FF) | ((n * 5) & 0x3FF) << 16;
    ctx.gte_data[4] = ((n * 11) & 0x3FF) | ((n * 13) & 0x3FF) << 16;
    ctx.gte_data[1] = ctx.gte_data[3] = ctx.gte_data[5] = n & 0x1FF;
    psx_gte_execute(&ctx, 0x00080030);
    benchmark::DoNotOptimize(ctx.gte_data[14]);
    ++n;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Nclip(benchmark::State& state) {
  GuestCpuContext ctx;
  setup_scene(&ctx);
  uint32_t n = 0;
  for (auto _ : state) {
    ctx.gte_data[12] = (n & 0x3FF) | ((n * 7) & 0x3FF) << 16;
    ctx.gte_data[13] = ((n * 3) & 0x3FF) | ((n * 5) & 0x3FF) << 16;
    ctx.gte_data[14] = ((n * 11) & 0x3FF) | ((n * 13) & 0x3FF) << 16;
    psx_gte_execute(&ctx, 0x06);
    benchmark::DoNotOptimize(ctx.gte_data[24]);
    ++n;
  }
  state.SetItemsProcessed(state.iterations());
}

// In smoke mode (CTest) a handful of iterations proves the bench runs.
void apply_limits(benchmark::internal::Benchmark* b) {
  if (smoke()) b->Iterations(16);
}

BENCHMARK(BM_Rtpt)->Apply(apply_limits);
BENCHMARK(BM_Nclip)->Apply(apply_limits);

}  // namespace
