// End to end: the test BIOS of tests/guest/mini_bios.s run by the
// interpreter under the run loop, with the run-from-address routine as the
// BIOS backend.  Cases: timer interrupts delivered through the RAM vector
// and acknowledged by the guest handler; change-thread system calls from a
// deep guest call and the run loop's switch back; a jump into a trampoline
// at an untranslated address; a jump to an untranslated address that is
// fatal; after every escape no stale state (poll site, codegen_depth,
// dispatcher words, run depth, deferred switches), also after a state-load
// stand-in resumes the guest from inside a poll.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codegen_abi/run_from_address.h"
#include "core/dispatch.h"
#include "core/guest_context.h"
#include "core/guest_threads.h"
#include "core/irq_delivery.h"
#include "core/memory_bus.h"
#include "core/memory_map.h"
#include "core/poll_point.h"
#include "core/run_from_address.h"
#include "core/run_loop.h"
#include "core/scheduler.h"
#include "devices/irq_controller.h"
#include "overlay/bios_backend.h"
#include "platform/host_fs.h"
#include "tests/support/guest_program.h"
#include "tests/support/machine.h"

extern void (*g_stub_slot_service)(GuestCpuContext* ctx, uint32_t pc);

namespace {

constexpr uint32_t kTcb0 = 0x80001100u;
constexpr uint32_t kTcb1 = 0x800011C0u;

const BiosImageInfo kInfo{0x500, 0x4BA0, 0x1E4D4, 0, 0, 0x80000, 0, 0, "", "TEST", 0};
const BiosBackend kBackend{&kInfo, psx_run_call, psx_run_call_until, nullptr, 0, nullptr, 0};

struct MiniBiosTest : ::testing::Test {
  GuestCpuContext ctx{};
  GuestProgram p;
  void SetUp() override {
    test_reset_machine();
    psx_cpu_context_boot_fill(&ctx, kPsxMemCallbacks);
    psx_irq_set_cause_word(&ctx.cop0[kCop0Cause]);
    psx_mem_set_status_word(&ctx.cop0[kCop0Sr]);
    ASSERT_EQ(psx_bios_backend_activate(&kBackend), 1);
    p = load_guest_program("mini_bios");
    install_guest_program(p);
    ctx.pc = p.base;
    ctx.cop0[kCop0Sr] = 0;  // BEV clear: the RAM vector is used
    ctx.gpr[31] = 0;
  }
  // j tramp_target at 0x80008000, placed as a loader would (no guest store).
  void install_trampoline() {
    uint32_t w = 0x08000000u | ((p.symbol("tramp_target") >> 2) & 0x03FFFFFFu);
    std::memcpy(psx_mem_ram_base() + 0x8000, &w, 4);
  }
  void TearDown() override {
    psx_irq_set_cause_word(nullptr);
    psx_mem_set_status_word(nullptr);
  }
  uint32_t word(uint32_t address) {
    uint32_t v = 0;
    EXPECT_EQ(psx_mem_peek32(address, &v), 1);
    return v;
  }
  void expect_clean() {
    EXPECT_EQ(psx_irq_poll_site_kind(), 0u);
    EXPECT_EQ(psx_irq_poll_site_pc(), 0u);
    EXPECT_EQ(g_sched.codegen_depth, 0);
    EXPECT_EQ(psx_in_dispatch, 0);
    EXPECT_EQ(psx_exec_phase, 0);
    EXPECT_EQ(psx_run_depth, 0);
    EXPECT_EQ(g_irq_delivery.poll_depth, 0);
    EXPECT_EQ(g_irq_delivery.deferred_pending, 0);
    EXPECT_EQ(g_irq_delivery.in_handler, 0);
    EXPECT_EQ(g_irq_delivery.delivery_nesting, 0);
    EXPECT_EQ(g_run_loop.unwind_flag, 0u);
    EXPECT_EQ(g_run_loop.running, 0);
  }
};

TEST_F(MiniBiosTest, InterruptsThreadsAndTrampolineEndToEnd) {
  install_trampoline();
  psx_hle_run(&ctx);
  EXPECT_EQ(g_run_loop.escape_code, kEscapeReturned);
  EXPECT_EQ(ctx.pc, 0u);
  // Three timer interrupts, each delivered once and acknowledged.
  EXPECT_GE(word(p.symbol("irq_count")), 3u);
  EXPECT_EQ(g_irq_delivery.stats.source_deliveries[6], word(p.symbol("irq_count")));
  EXPECT_EQ(g_irq.i_stat & 0x40u, 0u) << "the handler acknowledged line 6";
  EXPECT_EQ(g_irq_context_ring[0].restored, 1u);
  EXPECT_EQ(g_irq_context_ring[0].exit_reason, 1u) << "left by RFE";
  EXPECT_NE(g_irq_context_ring[0].epc, 0x80000048u) << "a resumable pc was known";
  // The order in which the threads ran.
  const uint32_t log = p.symbol("log");
  EXPECT_EQ(word(log + 0), 0x10u);
  EXPECT_EQ(word(log + 4), 0x20u) << "thread 1 ran after the first switch";
  EXPECT_EQ(word(log + 8), 0x11u) << "thread 0 resumed after its change-thread call";
  EXPECT_EQ(word(log + 12), 0x12u) << "the trampoline at 0x80008000 reached its target";
  EXPECT_EQ(word(log + 16), 0x21u) << "the run loop switched back to thread 1";
  // TCBs: thread 1 is current, its resume pc was its change-thread return.
  EXPECT_EQ(psx_tcb_current(&ctx), kTcb1);
  EXPECT_EQ(word(kTcb0 + kTcbResumePc) & 0xFFF00000u, 0x80100000u);
  EXPECT_EQ(g_run_loop.return_to_tcb, 0u) << "consumed exactly once";
  EXPECT_GE(g_run_loop.escapes, 2u);
  expect_clean();
}

TEST_F(MiniBiosTest, StateLoadStandInFromInsidePollLeavesNothingStale) {
  // The slot service runs at the 16,384th quiet poll: here within the first
  // polls of the wait loop, inside a dispatcher poll (site kind 1).  The
  // first time it resumes the guest at the start, as a state load would.
  static uint32_t resume_at;
  static int loads;
  static uint32_t kind_seen;
  install_trampoline();
  resume_at = p.base;
  loads = 0;
  g_irq_delivery.quiet_polls = kServiceEvery - 4;
  g_stub_slot_service = [](GuestCpuContext*, uint32_t) {
    if (loads++ != 0) return;
    kind_seen = psx_irq_poll_site_kind();
    psx_hle_resume_or_fatal(resume_at);
  };
  psx_hle_run(&ctx);
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(kind_seen, 1u) << "the resume left from inside a typed poll";
  EXPECT_EQ(psx_hle_restore_latch(), 1);
  EXPECT_EQ(word(p.symbol("log") + 16), 0x21u) << "the resumed run completed";
  expect_clean();
}

TEST_F(MiniBiosTest, JumpToUntranslatedAddressIsFatal) {
  // No trampoline at 0x80008000: the call lands on a zero word.
  std::string dir = test_temp_dir();
  EXPECT_EXIT(
      {
        if (chdir(dir.c_str()) != 0) std::exit(3);
        psx_hle_run(&ctx);
      },
      ::testing::ExitedWithCode(1), "");
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(host_file_read_all((dir + "/psx_crash.txt").c_str(), &bytes, 4096, &error)) << error;
  std::string line(bytes.begin(), bytes.end());
  EXPECT_EQ(line.rfind("FAIL-FAST unknown dispatch: addr=0x80008000 phys=0x00008000", 0), 0u) << line;
}

}  // namespace
