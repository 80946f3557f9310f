// Guest threads and the run loop with host functions standing in for guest
// code.  Case groups: TCB save/restore layout; served system calls; change
// thread (same thread, invalid target reload, switch and the run loop's
// switch back, escape from nested runs leaves nothing stale); run loop (boot
// at the context pc, non-dispatchable pcs, resume after a state load, stop,
// exit origin); the fatal lines; host sleep helpers.
#include "core/guest_threads.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/dispatch.h"
#include "core/guest_context.h"
#include "core/irq_delivery.h"
#include "core/memory_bus.h"
#include "core/memory_map.h"
#include "core/run_from_address.h"
#include "core/run_loop.h"
#include "core/scheduler.h"
#include "debug/fatal.h"
#include "devices/irq_controller.h"
#include "overlay/bios_backend.h"
#include "platform/host_env.h"
#include "platform/host_fs.h"
#include "tests/support/machine.h"

namespace {

constexpr uint32_t kTcb0 = 0x80001100u;
constexpr uint32_t kTcb1 = 0x800011C0u;

// The "guest": each dispatch runs the host routine registered for its pc.
struct Routine {
  uint32_t pc;
  void (*run)(GuestCpuContext* ctx);
};
Routine g_routines[8];
uint32_t g_trace[32];
int g_trace_len;

void test_dispatch(GuestCpuContext* ctx, uint32_t pc) {
  if (g_trace_len < 32) g_trace[g_trace_len++] = pc;
  for (const Routine& r : g_routines)
    if (r.pc == pc && r.run != nullptr) {
      r.run(ctx);
      return;
    }
  ctx->pc = 0;
}
void test_call(GuestCpuContext*, uint32_t, uint32_t) {}

const BiosImageInfo kInfo{0x500, 0x4BA0, 0x1E4D4, 0, 0, 0x80000, 0, 0, "", "TEST", 0};
const BiosBackend kBackend{&kInfo, test_dispatch, test_call, nullptr, 0, nullptr, 0};

// Calls change-thread as the BIOS stub does: a0 = 3, a1 = target.
int change_thread(GuestCpuContext* ctx, uint32_t target) {
  ctx->gpr[4] = 3;
  ctx->gpr[5] = target;
  ctx->pc = 0x80030000u;  // the SYSCALL's address
  return psx_cpu_syscall(ctx, 0);
}

struct ThreadTest : ::testing::Test {
  GuestCpuContext ctx{};
  void SetUp() override {
    test_reset_machine();
    for (Routine& r : g_routines) r = Routine{};
    g_trace_len = 0;
    psx_cpu_context_boot_fill(&ctx, kPsxMemCallbacks);
    ASSERT_EQ(psx_bios_backend_activate(&kBackend), 1);
    ctx.cop0[kCop0Sr] = 0x401;
  }
  void threads() {
    psx_mem_write32(0x108, 0x80001000u);
    psx_mem_write32(0x110, kTcb0);
    psx_mem_write32(0x114, 384);
    psx_mem_write32(0x1000, kTcb0);
    psx_mem_write32(0x1100, 0x4000);
    psx_mem_write32(0x11C0, 0x4000);
    psx_mem_write32(0x1100 + kTcbResumePc, 0x80010000u);
    psx_mem_write32(0x11C0 + kTcbResumePc, 0x80020000u);
  }
};

TEST_F(ThreadTest, SaveAndRestoreLayout) {
  threads();
  for (uint32_t n = 1; n < 32; n++) ctx.gpr[n] = 0x100 + n;
  ctx.hi = 0xAA;
  ctx.lo = 0xBB;
  ctx.cop0[kCop0Sr] = 0x40000401u;
  ctx.cop0[kCop0Cause] = 0x400;
  psx_mem_write32(0x1100 + 12 + 4 * 25, 0x77);  // the r26 slot keeps its value
  save_context_to_tcb(&ctx, kTcb0, 0x80010040u);
  EXPECT_EQ(psx_mem_read32(0x1100 + 12), 0x101u);
  EXPECT_EQ(psx_mem_read32(0x1100 + 132), 0x11Fu);
  EXPECT_EQ(psx_mem_read32(0x1100 + 12 + 4 * 25), 0x77u) << "k0 is never stored";
  EXPECT_EQ(psx_mem_read32(0x1100 + kTcbResumePc), 0x80010040u);
  EXPECT_EQ(psx_mem_read32(0x1100 + kTcbSr), 0x40000404u) << "pushed";
  GuestCpuContext other{};
  psx_cpu_context_boot_fill(&other, kPsxMemCallbacks);
  EXPECT_EQ(restore_context_from_tcb(&other, kTcb0), 0x80010040u);
  EXPECT_EQ(other.gpr[26], 0x80010040u) << "the resume pc goes into k0";
  EXPECT_EQ(other.gpr[25], 0x119u);
  EXPECT_EQ(other.hi, 0xAAu);
  EXPECT_EQ(other.cop0[kCop0Sr], 0x40000401u) << "popped back";
  uint64_t n = 0;
  const TcbAccessRecord* log = psx_tcb_log(&n);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(log[1].kind, 1);
}

TEST_F(ThreadTest, CriticalSectionCalls) {
  ctx.gpr[4] = 1;
  EXPECT_EQ(psx_cpu_syscall(&ctx, 0), 0);
  EXPECT_EQ(ctx.gpr[2], 1u);
  EXPECT_EQ(ctx.cop0[kCop0Sr] & 1u, 0u);
  EXPECT_EQ(ctx.pc, 0u);
  ctx.cop0[kCop0Sr] = 0;
  ctx.gpr[4] = 2;
  EXPECT_EQ(psx_cpu_syscall(&ctx, 0), 0);
  EXPECT_EQ(ctx.cop0[kCop0Sr], 0x401u);
}

TEST_F(ThreadTest, OtherSystemCallsTakeTheException) {
  psx_mem_write32(0x80, 0x3C1A8001u);
  ctx.gpr[4] = 7;
  ctx.pc = 0x80030000u;
  EXPECT_EQ(psx_cpu_syscall(&ctx, 0), 1);
  EXPECT_EQ(g_trace[0], 0x80000080u);
  EXPECT_EQ(ctx.cop0[kCop0Epc], 0x80030000u);
  EXPECT_EQ(ctx.cop0[kCop0Cause] & 0x7Cu, 0x20u);
  EXPECT_EQ(ctx.cop0[kCop0Sr] & 0x3Fu, 0x04u);
  // With BEV set, the ROM vector.
  ctx.cop0[kCop0Sr] = 1u << 22;
  EXPECT_EQ(psx_cpu_syscall(&ctx, 0), 1);
  EXPECT_EQ(g_trace[1], 0xBFC00180u);
}

TEST_F(ThreadTest, ChangeToCurrentAndInvalidTargets) {
  threads();
  EXPECT_EQ(change_thread(&ctx, kTcb0), 0);
  EXPECT_EQ(ctx.pc, 0u);
  EXPECT_EQ(psx_mem_read32(0x1100 + 12), 0u) << "no save";
  // Not in the table, off a 192-byte boundary, not in use: reload the current thread.
  psx_mem_write32(0x1100 + 12 + 4 * 2, 0x33);  // r3 of thread 0
  const uint32_t bad[3] = {0x80001400u, kTcb0 + 4, kTcb1};
  psx_mem_write32(0x11C0, 0x1000);
  for (uint32_t target : bad) {
    ctx.gpr[3] = 0;
    EXPECT_EQ(change_thread(&ctx, target), 1) << std::hex << target;
    EXPECT_EQ(ctx.gpr[3], 0x33u);
    EXPECT_EQ(ctx.pc, 0x80010000u) << "the current thread's resume pc";
  }
  EXPECT_EQ(psx_irq_tcb_reloads_outside_handler(), 3u);
}

void thread0_switches(GuestCpuContext* ctx) {
  // Two nested runs and three translated bodies deep, then a switch.
  psx_run_depth = 2;
  g_sched.codegen_depth = 3;
  psx_in_dispatch = 1;
  psx_exec_phase = 3;
  psx_irq_set_poll_site_kind(1);
  g_sched.batch_count = 7;
  ctx->gpr[31] = 0x80010100u;  // where thread 0 continues
  change_thread(ctx, kTcb1);
  ADD_FAILURE() << "the switch returned";
}
void thread1_returns(GuestCpuContext* ctx) { ctx->pc = 0; }
void thread0_resumed(GuestCpuContext* ctx) { ctx->pc = 0; }

TEST_F(ThreadTest, SwitchThroughTheRunLoopAndBack) {
  threads();
  g_routines[0] = {0x80010000u, thread0_switches};
  g_routines[1] = {0x80020000u, thread1_returns};
  g_routines[2] = {0x80010100u, thread0_resumed};
  uint64_t before = psx_sched_now();
  psx_hle_run(&ctx);
  ASSERT_EQ(g_trace_len, 3);
  EXPECT_EQ(g_trace[0], 0x80010000u) << "thread 0 from its TCB";
  EXPECT_EQ(g_trace[1], 0x80020000u) << "thread 1 after the switch";
  EXPECT_EQ(g_trace[2], 0x80010100u) << "thread 0 again when thread 1 returned";
  EXPECT_EQ(psx_tcb_current(&ctx), kTcb0);
  EXPECT_EQ(g_run_loop.escape_code, kEscapeReturned);
  EXPECT_EQ(psx_sched_now(), before) << "the abandoned batch is dropped";
  EXPECT_EQ(psx_run_depth, 0);
  EXPECT_EQ(g_sched.codegen_depth, 0);
  EXPECT_EQ(psx_in_dispatch, 0);
  EXPECT_EQ(psx_exec_phase, 0);
  EXPECT_EQ(psx_irq_poll_site_kind(), 0u);
}

void boot_returns(GuestCpuContext* ctx) { ctx->pc = 0; }

TEST_F(ThreadTest, BootRunsFromTheContextPc) {
  ctx.pc = 0xBFC00000u;
  g_routines[0] = {0xBFC00000u, boot_returns};
  psx_hle_run(&ctx);
  ASSERT_EQ(g_trace_len, 1);
  EXPECT_EQ(g_trace[0], 0xBFC00000u);
  EXPECT_EQ(g_run_loop.running, 0);
}

void loads_state(GuestCpuContext*) { psx_hle_resume_or_fatal(0x80040000u); }
void after_load(GuestCpuContext* ctx) { ctx->pc = 0; }
void stops(GuestCpuContext*) {
  psx_hle_request_stop();
  ADD_FAILURE() << "the stop returned";
}

TEST_F(ThreadTest, ResumeAfterLoadAndStop) {
  ctx.pc = 0x80010000u;
  g_routines[0] = {0x80010000u, loads_state};
  g_routines[1] = {0x80040000u, after_load};
  psx_hle_run(&ctx);
  ASSERT_EQ(g_trace_len, 2);
  EXPECT_EQ(g_trace[1], 0x80040000u);
  EXPECT_EQ(psx_hle_restore_latch(), 1);
  EXPECT_EQ(psx_irq_last_resume_pc(), 0x80040000u);
  psx_hle_clear_restore_latch();

  SetUp();
  ctx.pc = 0x80010000u;
  g_routines[0] = {0x80010000u, stops};
  psx_hle_run(&ctx);
  EXPECT_EQ(g_run_loop.escape_code, kEscapeStop);
  EXPECT_EQ(psx_hle_stop_requested(), 1);
  psx_hle_clear_stop_request();
  EXPECT_EQ(psx_hle_stop_requested(), 0);

  psx_run_set_exit_origin("tcp_quit");
  psx_run_set_exit_origin(nullptr);
  EXPECT_STREQ(psx_run_exit_origin(), "tcp_quit");
}

TEST_F(ThreadTest, FatalLines) {
  struct Case {
    void (*body)(GuestCpuContext* ctx);
    const char* line;
  } cases[] = {
      {[](GuestCpuContext*) { psx_hle_resume_or_fatal(0x80000048u); },
       "savestate restore: non-dispatchable resume PC 0x80000048"},
      {[](GuestCpuContext* c) {
         c->gpr[4] = 9;
         c->pc = 0x80030010u;
         psx_cpu_syscall(c, 0);
       },
       "SYSCALL 9 with no handler @ PC=0x80030010"},
      {[](GuestCpuContext* c) { save_context_to_tcb(c, kTcb0, 0x80000048u); },
       "fatal: exception sentinel 0x80000048 persisted in TCB 0x80001100 resume PC (save_context_to_tcb)"},
      {[](GuestCpuContext* c) {
         psx_mem_write32(0x1100 + kTcbResumePc, 0);
         psx_hle_run(c);
       },
       "scheduler: TCB 0x80001100 has non-dispatchable resume PC 0x00000000"},
  };
  for (const Case& c : cases) {
    threads();
    std::string dir = test_temp_dir();
    EXPECT_EXIT(
        {
          if (chdir(dir.c_str()) != 0) std::exit(3);
          c.body(&ctx);
        },
        ::testing::ExitedWithCode(1), "");
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(host_file_read_all((dir + "/psx_crash.txt").c_str(), &bytes, 4096, &error)) << error;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string(c.line) + "\n");
  }
}

TEST_F(ThreadTest, SchedulerModeAndSleepHelpers) {
  host_env_set("PSX_HLE_SCHEDULER", "0");
  psx_hle_scheduler_default(1);
  EXPECT_EQ(psx_hle_scheduler_enabled(), 1) << "the legacy fiber mode is not built";
  EXPECT_STREQ(psx_hle_scheduler_mode_name(), "HLE (deterministic TCB)");
  host_env_unset("PSX_HLE_SCHEDULER");
  psx_host_sleep_us(0);
  psx_host_sleep_ms(0);
  EXPECT_EQ(psx_ticks_to_sleep_ms(10, 5, 1000, 100), 0u);
  EXPECT_EQ(psx_ticks_to_sleep_ms(0, 50, 1000, 100), 49u);
  EXPECT_EQ(psx_ticks_to_sleep_ms(0, 1, 1000, 100), 0u) << "below 2 ms";
}

}  // namespace
