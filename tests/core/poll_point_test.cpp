// The poll point with host functions standing in for the guest handler (the
// BIOS backend's dispatch calls a test routine).  Case groups: quiet exits
// and services; the gate (software interrupt, IEc, nesting, deadline);
// exception entry (vectors, EPC, sentinel, register restore); delivery
// deadlines; handler escapes and what they restore; thread switches by a
// handler (now, deferred, completed later); queries (delivery safety,
// polled-here, pending, video standard).
#include "core/poll_point.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/guest_context.h"
#include "core/guest_threads.h"
#include "core/dispatch.h"
#include "core/irq_delivery.h"
#include "core/memory_bus.h"
#include "core/memory_map.h"
#include "core/run_from_address.h"
#include "core/run_loop.h"
#include "core/scheduler.h"
#include "devices/irq_controller.h"
#include "overlay/bios_backend.h"
#include "tests/support/guest_irq.h"
#include "tests/support/machine.h"

extern void (*g_stub_slot_service)(GuestCpuContext* ctx, uint32_t pc);
extern uint64_t g_stub_slot_service_calls;

namespace {

// What the "guest handler" does, per dispatch.
void (*g_handler)(GuestCpuContext* ctx, uint32_t pc);
uint32_t g_handler_pc;
int g_handler_runs;

void test_dispatch(GuestCpuContext* ctx, uint32_t pc) {
  g_handler_pc = pc;
  g_handler_runs++;
  if (g_handler != nullptr) g_handler(ctx, pc);
}
void test_call(GuestCpuContext*, uint32_t, uint32_t) {}

const BiosImageInfo kInfo{0x500, 0x4BA0, 0x1E4D4, 0, 0, 0x80000, 0, 0, "", "TEST", 0};
const BiosBackend kBackend{&kInfo, test_dispatch, test_call, nullptr, 0, nullptr, 0};

// Acknowledges every line and returns from the exception as RFE does.
void ack_and_rfe(GuestCpuContext* ctx, uint32_t) {
  ctx->gpr[2] = 0xDEAD;  // clobbers v0
  test_irq_ack_and_rfe(ctx);
}

struct PollTest : ::testing::Test {
  GuestCpuContext ctx{};
  void SetUp() override {
    test_reset_machine();
    g_handler = nullptr;
    g_handler_pc = 0;
    g_handler_runs = 0;
    psx_cpu_context_boot_fill(&ctx, kPsxMemCallbacks);
    psx_irq_set_cause_word(&ctx.cop0[kCop0Cause]);
    ASSERT_EQ(psx_bios_backend_activate(&kBackend), 1);
    ctx.cop0[kCop0Sr] = 0x401;  // IEc and IM2, BEV clear
    // Vector words: lui k0, 0x8001; addiu k0, k0, 0x2340 -> 0x80012340 in k0.
    psx_mem_write32(0x80000080u, 0x3C1A8001u);
    psx_mem_write32(0x80000084u, 0x275A2340u);
  }
  void TearDown() override { psx_irq_set_cause_word(nullptr); }
  void raise(uint32_t line) { irq_raise(line, 0); }
};

TEST_F(PollTest, MaskedPollCountsOnlyAndServicesEvery16384th) {
  ctx.cop0[kCop0Sr] = 0x400;  // IEc clear
  g_irq.i_mask = 1;
  raise(0);
  g_irq_delivery.quiet_polls = kServiceEvery - 2;
  psx_irq_branch_poll(&ctx, 0x80010000u);
  EXPECT_EQ(g_stub_slot_service_calls, 0u);
  psx_irq_branch_poll(&ctx, 0x80010000u);
  EXPECT_EQ(g_stub_slot_service_calls, 1u) << "the 16,384th quiet poll runs the services";
  uint64_t polls, masked, idle, gates, checks, deliveries;
  psx_irq_counters(&polls, &masked, &idle, &gates, &checks, &deliveries);
  EXPECT_EQ(polls, 2u);
  EXPECT_EQ(masked, 2u);
  EXPECT_EQ(deliveries, 0u);
  EXPECT_EQ(g_handler_runs, 0);
}

TEST_F(PollTest, SoftwareInterruptDeliveredWithoutIm2) {
  ctx.cop0[kCop0Sr] = 0x101;   // IEc, software mask 0, IM2 clear
  ctx.cop0[kCop0Cause] = 0x100;
  g_handler = ack_and_rfe;
  psx_irq_branch_poll(&ctx, 0x80010000u);
  EXPECT_EQ(g_handler_runs, 1);
  EXPECT_EQ(g_handler_pc, 0x80012340u);
  EXPECT_EQ(ctx.cop0[kCop0Epc], 0x80010000u);
}

TEST_F(PollTest, VectorWordsNameTheHandlerAndItsRegister) {
  struct Case {
    uint32_t sr;
    uint32_t handler;
    uint32_t k0;
  } cases[] = {{0x401, 0x80012340u, 0x80012340u}, {0x401 | (1u << 22), 0xBFC00180u, 0}};
  for (const Case& c : cases) {
    SetUp();
    ctx.cop0[kCop0Sr] = c.sr;
    g_irq.i_mask = 1;
    raise(0);
    static uint32_t k0_seen;
    k0_seen = 0;
    g_handler = [](GuestCpuContext* x, uint32_t pc) {
      k0_seen = x->gpr[26];
      ack_and_rfe(x, pc);
    };
    psx_irq_branch_poll(&ctx, 0x80010000u);
    EXPECT_EQ(g_handler_pc, c.handler);
    EXPECT_EQ(k0_seen, c.k0) << "BEV writes no register";
  }
}

TEST_F(PollTest, NoResumablePcDeliversWithSentinelAndRestoresRegisters) {
  g_irq.i_mask = 1;
  raise(0);
  ctx.gpr[2] = 0x1234;
  g_handler = [](GuestCpuContext* x, uint32_t) {
    g_irq.i_stat = 0;
    x->gpr[2] = 0xDEAD;
  };
  guest_poll_point(&ctx);  // no poll-site pc, no resume hint
  EXPECT_EQ(ctx.cop0[kCop0Epc], 0x80000048u);
  EXPECT_EQ(g_irq_context_ring[0].exit_reason, kExitSentinel);
  EXPECT_EQ(ctx.gpr[2], 0x1234u) << "registers restored";
  EXPECT_EQ(ctx.cop0[kCop0Sr] & 0x3Fu, 0x01u) << "the KU/IE stack popped for a handler without RFE";
  EXPECT_EQ(psx_irq_in_handler(), 0);
}

TEST_F(PollTest, SameThreadReturnRestoresInterruptedRegisters) {
  g_irq.i_mask = 1;
  raise(0);
  ctx.gpr[2] = 0x1234;
  g_handler = ack_and_rfe;
  psx_irq_branch_poll(&ctx, 0x80010000u);
  EXPECT_EQ(ctx.gpr[2], 0x1234u);
  EXPECT_EQ(ctx.pc, 0x80010000u);
  EXPECT_EQ(g_irq_context_ring[0].restored, 1u);
  EXPECT_EQ(g_irq_context_ring[0].v0_exit, 0xDEADu);
  EXPECT_EQ(ctx.cop0[kCop0Sr] & 0x3Fu, 0x01u);
}

TEST_F(PollTest, DeliveryDeadlineAfterTheHandler) {
  struct Case {
    void (*handler)(GuestCpuContext*, uint32_t);
    uint32_t line;
    uint64_t deadline_after;  // cycles after now; 0 = none
  } cases[] = {
      {[](GuestCpuContext* x, uint32_t) { x->pc = x->cop0[kCop0Epc]; }, 0, 8192},  // not acknowledged
      {[](GuestCpuContext* x, uint32_t) {
         g_irq.i_stat = 0;
         x->pc = x->cop0[kCop0Epc];
       },
       7, 0},  // SIO0 acknowledged
      {[](GuestCpuContext* x, uint32_t) {
         g_irq.i_stat = 0;
         x->pc = x->cop0[kCop0Epc];
       },
       0, 128},
  };
  for (const Case& c : cases) {
    SetUp();
    g_irq.i_mask = 0xFF;
    raise(c.line);
    g_handler = c.handler;
    psx_irq_branch_poll(&ctx, 0x80010000u);
    uint64_t now = psx_sched_now();
    EXPECT_EQ(g_irq_delivery.delivery_deadline, c.deadline_after == 0 ? 0 : now + c.deadline_after)
        << "line " << c.line;
  }
  // While the deadline holds, the gate refuses.
  SetUp();
  g_irq.i_mask = 1;
  raise(0);
  g_irq_delivery.delivery_deadline = psx_sched_now() + 100;
  psx_irq_branch_poll(&ctx, 0x80010000u);
  EXPECT_EQ(g_irq_delivery.gate_state, kGateRefusedDeadline);
  EXPECT_EQ(g_handler_runs, 0);
}

TEST_F(PollTest, OneNestedDeliveryThenRefused) {
  g_irq.i_mask = 0xFF;
  raise(0);
  static int depth_seen;
  depth_seen = 0;
  g_handler = [](GuestCpuContext* x, uint32_t) {
    int32_t level = g_irq_delivery.delivery_nesting;
    if (level > depth_seen) depth_seen = level;
    // Every handler re-enables interrupts and polls again with a new line.
    x->cop0[kCop0Sr] |= 0x401;
    irq_raise(uint32_t(level) + 1, 0);
    g_irq_delivery.delivery_deadline = 0;
    psx_irq_branch_poll(x, 0x80010100u);
    x->pc = 0x80010100u;
  };
  psx_irq_branch_poll(&ctx, 0x80010000u);
  EXPECT_EQ(depth_seen, 2) << "one level of nesting";
  EXPECT_EQ(g_irq_delivery.gate_state, kGateRefusedNested);
  uint64_t refusals = 0;
  psx_irq_stats(nullptr, nullptr, nullptr, nullptr, nullptr, &refusals);
  EXPECT_EQ(refusals, 1u);
  EXPECT_EQ(g_irq_delivery.delivery_nesting, 0);
  EXPECT_EQ(psx_irq_in_handler(), 0);
}

TEST_F(PollTest, HandlerEscapeRestoresDepthsAndPollSite) {
  g_irq.i_mask = 1;
  raise(0);
  g_sched.codegen_depth = 2;  // the interrupted code was two translated bodies deep
  psx_run_depth = 1;
  psx_in_dispatch = 1;
  psx_exec_phase = 3;
  psx_irq_set_poll_site_kind(1);
  psx_irq_set_poll_site_pc(0x80010000u);
  static int restarts;
  restarts = 0;
  g_handler = [](GuestCpuContext* x, uint32_t) {
    // Inside: translated bodies and a nested run, then a typed poll site.
    EXPECT_EQ(psx_in_dispatch, 0);
    EXPECT_EQ(psx_exec_phase, 3);
    EXPECT_EQ(psx_run_depth, 0);
    EXPECT_EQ(psx_irq_poll_site_pc(), 0u) << "cleared while the handler runs";
    g_sched.codegen_depth += 5;
    psx_run_depth = 3;
    psx_irq_set_poll_site_kind(4);
    g_irq_delivery.poll_depth += 2;
    if (restarts++ == 0) {
      x->pc = 0x80012400u;
      psx_cpu_throw_to_host();  // restarts at pc on a fresh frame
    }
    g_irq.i_stat = 0;
    x->pc = x->cop0[kCop0Epc];
    psx_irq_leave_handler();
  };
  int32_t poll_depth_before = g_irq_delivery.poll_depth;
  psx_irq_branch_poll(&ctx, 0x80010000u);
  EXPECT_EQ(restarts, 2);
  EXPECT_EQ(g_handler_pc, 0x80012400u) << "the restart ran at the context pc";
  EXPECT_EQ(g_irq_context_ring[0].restarts, 1u);
  EXPECT_EQ(g_sched.codegen_depth, 2);
  EXPECT_EQ(psx_run_depth, 1);
  EXPECT_EQ(psx_in_dispatch, 1);
  EXPECT_EQ(psx_exec_phase, 3);
  EXPECT_EQ(psx_irq_poll_site_kind(), 1u);
  EXPECT_EQ(psx_irq_poll_site_pc(), 0x80010000u);
  EXPECT_EQ(g_irq_delivery.poll_depth, poll_depth_before);
}

// Thread words: PCB at 0x1000, two TCBs at 0x1100 and 0x11C0, both in use.
void lay_out_threads(uint32_t current) {
  psx_mem_write32(0x108, 0x80001000u);
  psx_mem_write32(0x110, 0x80001100u);
  psx_mem_write32(0x114, 384);
  psx_mem_write32(0x1000, current);
  psx_mem_write32(0x1100, 0x4000);
  psx_mem_write32(0x11C0, 0x4000);
  psx_mem_write32(0x11C0 + kTcbResumePc, 0x80020000u);
}

void switch_to_tcb1(GuestCpuContext* x, uint32_t) {
  g_irq.i_stat = 0;
  psx_mem_write32(0x1000, 0x800011C0u);  // the handler made thread 1 current
  x->pc = x->cop0[kCop0Epc];
}

TEST_F(PollTest, HandlerThreadSwitchEscapesToTheRunLoop) {
  lay_out_threads(0x80001100u);
  g_irq.i_mask = 1;
  raise(0);
  g_handler = switch_to_tcb1;
  g_run_loop.escape_point.armed = true;
  if (HOST_ESCAPE_SET(g_run_loop.escape_point) == 0) {
    psx_irq_branch_poll(&ctx, 0x80010000u);
    FAIL() << "the switch did not escape";
  }
  g_run_loop.escape_point.armed = false;
  EXPECT_EQ(g_run_loop.escape_code, kEscapeThreadSwitch);
  EXPECT_EQ(psx_irq_in_handler(), 0);
  EXPECT_EQ(g_irq_delivery.poll_depth, 0);
}

TEST_F(PollTest, SwitchInsideNestedCallIsDeferredThenCompleted) {
  lay_out_threads(0x80001100u);
  g_irq.i_mask = 1;
  raise(0);
  g_handler = switch_to_tcb1;
  psx_run_depth = 1;  // a nested guest call is in progress
  ctx.gpr[5] = 0x55;
  psx_irq_branch_poll(&ctx, 0x80010000u);
  EXPECT_EQ(g_irq_delivery.deferred_pending, 1);
  EXPECT_EQ(psx_tcb_current(&ctx), 0x80001100u) << "the interrupted thread stays current";
  EXPECT_EQ(ctx.pc, 0x80010000u);
  // A later plain branch poll outside the nested call completes it.
  psx_run_depth = 0;
  g_run_loop.escape_point.armed = true;
  if (HOST_ESCAPE_SET(g_run_loop.escape_point) == 0) {
    psx_irq_branch_poll(&ctx, 0x80010200u);
    FAIL() << "the deferred switch did not escape";
  }
  g_run_loop.escape_point.armed = false;
  EXPECT_EQ(g_irq_delivery.deferred_pending, 0);
  EXPECT_EQ(psx_tcb_current(&ctx), 0x800011C0u);
  EXPECT_EQ(psx_mem_read32(0x1100 + kTcbResumePc), 0x80010200u) << "saved with the poll's pc";
  EXPECT_EQ(psx_mem_read32(0x1100 + 12 + 4 * 4), 0x55u);
}

TEST_F(PollTest, DeliverySafetyByPollSiteKind) {
  EXPECT_EQ(psx_irq_delivery_safe(0x80010000u), 1) << "no poll running";
  const int expected[8] = {1, 1, 1, 1, 1, 0, 1, 0};
  for (uint32_t kind = 1; kind <= 7; kind++) {
    psx_irq_set_poll_site_kind(kind);
    psx_irq_set_poll_site_pc(0x80010000u);
    EXPECT_EQ(psx_irq_delivery_safe(0x80010000u), expected[kind]) << "kind " << kind;
  }
  psx_irq_set_poll_site_kind(1);
  EXPECT_EQ(psx_irq_delivery_safe(0x80010002u), 0) << "misaligned";
  psx_irq_host_call_enter();
  psx_irq_set_poll_site_kind(0);
  EXPECT_EQ(psx_irq_delivery_safe(0x80010000u), 0) << "a host call is active";
}

TEST_F(PollTest, PolledHereAndResumeHint) {
  g_irq.i_mask = 1;
  raise(0);
  ctx.cop0[kCop0Sr] = 0;
  ctx.cop0[kCop0Sr] = 0x401;
  g_irq_delivery.delivery_deadline = psx_sched_now() + 1000;  // reaches the gate, delivers nothing
  psx_irq_branch_poll(&ctx, 0x80010000u);
  EXPECT_TRUE(psx_irq_polled_here(0xA0010000u)) << "compared in the low 29 bits";
  EXPECT_FALSE(psx_irq_polled_here(0x80010004u));
  psx_irq_clear_resume_hint();
  EXPECT_FALSE(psx_irq_polled_here(0x80010000u));
  psx_irq_set_resume_hint(0x80010002u);
  EXPECT_EQ(psx_irq_resume_hint(), 0u) << "misaligned hints are ignored";
}

TEST_F(PollTest, PendingQueryAnswers) {
  EXPECT_EQ(psx_irq_pending(&ctx), 0) << "nothing pending";
  g_irq.i_mask = 1;
  raise(0);
  EXPECT_EQ(psx_irq_pending(&ctx), 1);
  ctx.cop0[kCop0Sr] = 0x400;
  EXPECT_EQ(psx_irq_pending(&ctx), 0) << "masked by SR";
  uint64_t counts[6];
  psx_irq_pending_stats(&counts[0], &counts[1], &counts[2], &counts[3], &counts[4], &counts[5]);
  EXPECT_EQ(counts[1], 1u);
  EXPECT_EQ(counts[2], 1u);
  EXPECT_EQ(counts[3], 1u);
}

TEST_F(PollTest, StepModeReturnsAtOnceAndResetClearsThePollSite) {
  g_sched.step_mode = 1;
  psx_irq_branch_poll(&ctx, 0x80010000u);
  uint64_t polls = 0;
  psx_irq_counters(&polls, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(polls, 0u);
  g_sched.step_mode = 0;
  psx_irq_set_poll_site_kind(5);
  psx_irq_set_poll_site_pc(0x80010000u);
  g_irq_delivery.poll_depth = 3;
  psx_irq_reset();
  EXPECT_EQ(psx_irq_poll_site_kind(), 0u) << "a stale kind would refuse every later save";
  EXPECT_EQ(psx_irq_poll_site_pc(), 0u);
  EXPECT_EQ(g_irq_delivery.poll_depth, 0);
}

}  // namespace
