// The poll point's common exits, which translated code takes at every
// block-ending branch: an idle machine (nothing pending), an interrupt
// masked by SR, and a poll that reaches the gate and is refused by the
// delivery deadline.  Reported as polls per host second.  The same idle
// poll with a debug server listening and nothing posted, and the round trip
// of a `frame` request served at the poll points of a polling machine.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "core/guest_context.h"
#include "core/irq_delivery.h"
#include "core/memory_bus.h"
#include "core/poll_point.h"
#include "core/scheduler.h"
#include "debug/debug_server.h"
#include "devices/irq_controller.h"
#include "platform/host_socket.h"

namespace {

void run_polls(benchmark::State& state, uint32_t sr, uint32_t pending, bool deadline) {
  psx_sched_reset_for_tests();
  psx_irq_delivery_reset_for_tests();
  psx_irq_controller_reset();
  GuestCpuContext ctx{};
  psx_cpu_context_boot_fill(&ctx, kPsxMemCallbacks);
  ctx.cop0[kCop0Sr] = sr;
  g_irq.i_mask = pending;
  g_irq.i_stat = pending;
  uint32_t pc = 0x80010000u;
  for (auto _ : state) {
    if (deadline) g_irq_delivery.delivery_deadline = psx_sched_now() + 1000000;
    psx_sched_charge_cycles(4);
    psx_irq_branch_poll(&ctx, pc);
    pc ^= 0x40;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_PollIdle(benchmark::State& state) { run_polls(state, 0x401, 0, false); }
void BM_PollMasked(benchmark::State& state) { run_polls(state, 0x400, 1, false); }
void BM_PollGateRefused(benchmark::State& state) { run_polls(state, 0x401, 1, true); }

uint16_t start_server() {
  const int s = host_socket_open_tcp(nullptr);
  uint16_t port = 0;
  if (s != kHostSocketInvalid && host_socket_bind_loopback(s, 0, nullptr)) port = host_socket_local_port(s);
  host_socket_close(s);
  if (port != 0) debug_server_start(port);
  return port;
}

void BM_PollIdleServerListening(benchmark::State& state) {
  if (start_server() == 0) {
    state.SkipWithError("no loopback port");
    return;
  }
  run_polls(state, 0x401, 0, false);
  debug_server_stop();
}

// One client connection per iteration, sending "frame" and reading to EOF,
// while this thread polls as translated code does.
void BM_FrameRoundTrip(benchmark::State& state) {
  const uint16_t port = start_server();
  if (port == 0) {
    state.SkipWithError("no loopback port");
    return;
  }
  psx_sched_reset_for_tests();
  psx_irq_delivery_reset_for_tests();
  psx_irq_controller_reset();
  GuestCpuContext ctx{};
  psx_cpu_context_boot_fill(&ctx, kPsxMemCallbacks);
  ctx.cop0[kCop0Sr] = 0x401;
  uint32_t pc = 0x80010000u;
  for (auto _ : state) {
    std::atomic<bool> done{false};
    std::thread client([&] {
      const int s = host_socket_connect_loopback(port);
      if (s != kHostSocketInvalid) {
        static const char kLine[] = "frame\n";
        (void)host_socket_send(s, kLine, sizeof kLine - 1);
        char buf[256];
        while (host_socket_recv(s, buf, sizeof buf) > 0) {
        }
        host_socket_close(s);
      }
      done.store(true);
    });
    while (!done.load()) {
      psx_sched_charge_cycles(4);
      psx_irq_branch_poll(&ctx, pc);
      pc ^= 0x40;
    }
    client.join();
  }
  debug_server_stop();
}

BENCHMARK(BM_PollIdle);
BENCHMARK(BM_PollIdleServerListening);
BENCHMARK(BM_PollMasked);
BENCHMARK(BM_PollGateRefused);
BENCHMARK(BM_FrameRoundTrip)->UseRealTime();

}  // namespace
