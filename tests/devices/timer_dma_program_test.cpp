// The guest program tests/guest/timer_dma.s programs root counter 2 and an
// ordering-table clear through their registers and waits for both
// interrupt requests.  Until the interpreter runs it, this test performs the
// program's own stores, polls and reads through the memory bus in its order,
// charging guest cycles between them as its instructions would, and checks
// what the program would record.
#include <gtest/gtest.h>

#include "core/memory_bus.h"
#include "core/memory_map.h"
#include "core/scheduler.h"
#include "devices/irq_controller.h"
#include "tests/support/guest_program.h"
#include "tests/support/machine.h"

namespace {

uint32_t peek(uint32_t address) {
  uint32_t v = 0;
  EXPECT_EQ(psx_mem_peek32(address, &v), 1);
  return v;
}

// Polls a register until (value & mask) != 0, 6 instructions per turn, as
// the program's loops do; the turns taken, or 0 when it never came.
uint32_t poll(uint32_t address, uint32_t mask, uint32_t* value) {
  for (uint32_t turn = 1; turn <= 10000; turn++) {
    psx_sched_commit(6);
    *value = psx_mem_read32(address);
    if (*value & mask) return turn;
  }
  return 0;
}

TEST(TimerDmaProgram, ProgramsTimerAndDmaThroughRegisters) {
  test_reset_machine();
  GuestProgram p = load_guest_program("timer_dma");
  install_guest_program(p);
  // The store loop: 7 instructions per table entry, then the store.
  uint32_t entry = p.symbol("io_writes");
  for (;; entry += 8) {
    uint32_t address = peek(entry), value = peek(entry + 4);
    psx_sched_commit(7);
    if (address == 0) break;
    psx_mem_write32(address, value);
  }
  uint32_t dicr = 0, istat = 0;
  ASSERT_NE(poll(0x1F8010F4, 0x40000000, &dicr), 0u);
  psx_mem_write32(p.symbol("seen_dicr"), dicr);
  ASSERT_NE(poll(0x1F801070, 0x40, &istat), 0u);
  psx_mem_write32(p.symbol("seen_istat"), istat);
  psx_mem_write32(p.symbol("seen_mode"), psx_mem_read32(0x1F801124));
  psx_mem_write32(p.symbol("seen_mode_again"), psx_mem_read32(0x1F801124));
  psx_mem_write32(0x1F801070, uint32_t(-0x49));

  uint32_t ot = p.symbol("ot");
  for (uint32_t i = 1; i < 8; i++) EXPECT_EQ(peek(ot + 4 * i), (ot + 4 * (i - 1)) & 0xFFFFFC) << i;
  EXPECT_EQ(peek(ot), 0xFFFFFFu);
  EXPECT_EQ(peek(p.symbol("seen_dicr")), 0xC0C00000u);
  EXPECT_EQ(peek(p.symbol("seen_istat")), 0x48u);
  EXPECT_EQ(peek(p.symbol("seen_mode")), 0x0C58u);  // reached target, no request pending
  EXPECT_EQ(peek(p.symbol("seen_mode_again")), 0x0458u);
  EXPECT_EQ(g_irq.i_stat, 0u);
  EXPECT_GE(psx_sched_now(), 200u) << "the counter needed 200 cycles to its target";
}

}  // namespace
