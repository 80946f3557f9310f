// A compiled C guest program (tests/guest/interp_c.c, linked inside the game
// range) translated whole by tools/recomp and run through the dispatcher
// over its generated entry tables, against the same program interpreted
// from the same snapshot: registers, HI/LO and every RAM byte must agree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "codegen_abi/game_tables.h"
#include "core/code_text_guard.h"
#include "core/dispatch.h"
#include "core/guest_context.h"
#include "core/icache.h"
#include "core/interpreter.h"
#include "core/memory_bus.h"
#include "core/memory_map.h"
#include "core/scheduler.h"
#include "tests/support/guest_program.h"
#include "tests/support/machine.h"

namespace {

constexpr uint32_t kStop = 0x80110000u;  // main's return address; never executed

TEST(CompiledProgram, TranslatedThroughTheDispatcherEqualsInterpreted) {
  test_reset_machine();
  g_icache.enabled = 0;
  GuestProgram p = load_guest_program("interp_c_game");
  install_guest_program(p);
  GuestCpuContext start{};
  psx_cpu_context_boot_fill(&start, kPsxMemCallbacks);
  start.cop0[kCop0Sr] = 0;
  start.gpr[29] = 0x801FFF00u;
  start.gpr[31] = kStop;
  const uint32_t main_pc = p.symbol("main");
  const uint32_t ram = g_mem.ram_size;
  std::vector<uint8_t> ram0(g_ram, g_ram + ram);
  const SchedulerState sched0 = g_sched;

  // Interpreted: calls stay plain jumps inside the one run.
  GuestCpuContext ictx = start;
  g_interp.precise_slice = 1;
  uint32_t pc = main_pc;
  uint64_t steps = 0;
  for (; pc != kStop && steps < 20000000 && !g_interp.abort; steps++) {
    uint32_t next = 0;
    pc = mips_interpret(&ictx, pc, psx_interp_word_at(pc), &next) ? ictx.pc : next;
  }
  ASSERT_EQ(pc, kStop) << "after " << steps << " steps";
  g_interp.precise_slice = 0;
  std::vector<uint8_t> ram_i(g_ram, g_ram + ram);

  // Translated, through the dispatcher and the generated rows.
  std::memcpy(g_ram, ram0.data(), ram);
  g_sched = sched0;
  psx_game_tables_install(&psx_game_static_tables);
  test_arm_guard_from_ram();
  ASSERT_TRUE(psx_game_func_valid(main_pc));

  GuestCpuContext tctx = start;
  uint64_t insns_before = g_dispatch.insns_run;
  pc = main_pc;
  int calls = 0;
  for (; pc != kStop && pc != 0 && calls < 1000000; calls++) {
    tctx.pc = 0;
    ASSERT_TRUE(guest_dispatch_call(&tctx, pc, kStop)) << std::hex << pc;
    pc = tctx.pc;
  }
  EXPECT_EQ(pc, kStop);
  EXPECT_EQ(g_dispatch.insns_run, insns_before) << "nothing fell back to the interpreter";
  EXPECT_GT(calls, 100) << "calls and returns went through the dispatcher";
  psx_game_tables_install(nullptr);

  for (int r = 1; r < 32; r++) EXPECT_EQ(ictx.gpr[r], tctx.gpr[r]) << "r" << r;
  EXPECT_EQ(ictx.hi, tctx.hi);
  EXPECT_EQ(ictx.lo, tctx.lo);
  for (uint32_t a = 0; a < ram; a++)
    if (ram_i[a] != g_ram[a]) {
      ADD_FAILURE() << "RAM differs at " << std::hex << a;
      break;
    }
  uint32_t results = p.symbol("results") & 0x1FFFFFu;
  uint32_t fib;
  std::memcpy(&fib, g_ram + results, 4);
  EXPECT_EQ(fib, 610u);
}

}  // namespace
