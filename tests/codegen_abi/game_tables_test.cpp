// Game entry tables.  Case groups: row lookup (segments, index bounds,
// range test), validity against the code-text guard, dispatch of start and
// inner entries, absent tables.
#include "codegen_abi/game_tables.h"

#include <gtest/gtest.h>

#include "core/irq_delivery.h"
#include "core/guest_context.h"
#include "core/memory_bus.h"
#include "core/memory_map.h"
#include "tests/support/machine.h"
#include "tests/support/synthetic_game_tables.h"

namespace {

struct GameTablesTest : ::testing::Test {
  SyntheticGameTables t;
  void SetUp() override {
    test_reset_machine();
    for (uint32_t a = kGameRangeStart; a < kGameRangeEnd; a++) psx_mem_ram_base()[a] = uint8_t(a * 7);
    synthetic_install_example(t);
  }
};

TEST_F(GameTablesTest, OnlyTheKseg0FormFindsItsRow) {
  EXPECT_EQ(psx_game_row(0x800F78B8), &t.rows[0]);
  EXPECT_EQ(psx_game_row(0x000F78B8), nullptr);
  EXPECT_EQ(psx_game_row(0xA00F78B8), nullptr);
  EXPECT_EQ(psx_game_row(0x800F78BA), nullptr) << "misaligned";
  EXPECT_EQ(psx_game_row(0x800F78BC), nullptr) << "word without a row";
  EXPECT_EQ(psx_game_is_entry(0x800F790C), 1);
  EXPECT_EQ(psx_game_is_entry(0x000F790C), 0);
}

TEST_F(GameTablesTest, IndexEndsBeforeTheRangeDoes) {
  EXPECT_EQ(psx_game_row(0x8018F5E8), &t.rows[4]) << "last index entry";
  EXPECT_EQ(psx_game_row(0x8018F5EC), nullptr);
  EXPECT_EQ(psx_game_in_range(0x8018F5EC), 1);
  EXPECT_EQ(psx_game_in_range(0x800F78B8), 1);
  EXPECT_EQ(psx_game_in_range(0x8018F8B7), 1) << "low three bits ignored";
  EXPECT_EQ(psx_game_in_range(0x8018F8B8), 0);
  EXPECT_EQ(psx_game_in_range(0x800F78B7), 0);
  EXPECT_EQ(psx_game_in_range(0xA00F78B8), 1) << "any segment";
}

TEST_F(GameTablesTest, OverwrittenBodyRefusesEveryEntryItHolds) {
  EXPECT_EQ(psx_game_func_valid(0x800FDBB8), 1);
  EXPECT_EQ(psx_game_func_valid(0x800FDC90), 1);
  EXPECT_EQ(psx_game_func_valid2(0x800FDC90), 1);
  psx_mem_write8(0x800FDBB8 + 1000, psx_mem_read8(0x800FDBB8 + 1000) ^ 0xFF);
  EXPECT_EQ(psx_game_func_valid(0x800FDBB8), 0);
  EXPECT_EQ(psx_game_func_valid(0x800FDC90), 0);
  EXPECT_EQ(psx_game_func_valid2(0x800FDC90), 0);
  EXPECT_EQ(psx_game_func_valid(0x800F78B8), 1) << "another body";
  GuestCpuContext ctx{};
  EXPECT_EQ(psx_game_dispatch(&ctx, 0x800FDC90), 0);
  EXPECT_TRUE(g_synthetic_calls.empty());
}

TEST_F(GameTablesTest, DispatchEntersStartsWithPcZeroAndInnerEntriesWithTheirPc) {
  GuestCpuContext ctx{};
  EXPECT_EQ(psx_game_dispatch(&ctx, 0x800F78B8), 1);
  EXPECT_EQ(psx_game_dispatch(&ctx, 0x800F790C), 1);
  ASSERT_EQ(g_synthetic_calls.size(), 2u);
  EXPECT_EQ(g_synthetic_calls[0].entry_pc, 0x800F78B8u);
  EXPECT_EQ(g_synthetic_calls[0].ctx_pc, 0u);
  EXPECT_EQ(g_synthetic_calls[1].entry_pc, 0x800F790Cu);
  EXPECT_EQ(g_synthetic_calls[1].ctx_pc, 0x800F790Cu);
  uint64_t polls = 0;
  psx_irq_counters(&polls, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(polls, 2u) << "one poll per entry";
  EXPECT_EQ(psx_game_dispatch(&ctx, 0x000F78B8), 0);
}

TEST_F(GameTablesTest, NoTablesNoRows) {
  psx_game_tables_install(nullptr);
  EXPECT_EQ(psx_game_row(0x800F78B8), nullptr);
  EXPECT_EQ(psx_game_func_valid(0x800F78B8), 0);
  GuestCpuContext ctx{};
  EXPECT_EQ(psx_game_dispatch(&ctx, 0x800F78B8), 0);
}

}  // namespace
