// Game unit 16's kind cases: each case entry fills the object's 128-byte
// kind parameter block with its profile and leaves its last constants in
// the argument and result registers; the shared tails can be resumed; kinds
// reach their case through func_801268F4 and the game's case table.
#include <gtest/gtest.h>

#include <cstring>

#include "codegen_abi/game_tables.h"
#include "core/memory_map.h"
#include "tests/game/unit_fixture.h"

void kind_case_body(GuestCpuContext* ctx, uint32_t entry_pc);

namespace {

constexpr uint32_t kObject = 0x801C0000u;
constexpr uint32_t kBlock = kObject + 0x84;
constexpr uint8_t kFill = 0xA5;
constexpr uint32_t kCaseCodeStart = 0x801269F8u, kCaseCodeEnd = 0x80127150u;
enum { V0 = 2, V1 = 3, A0 = 4, A1 = 5, A2 = 6, A3 = 7, T0 = 8 };

struct CaseRow {
  uint32_t entry;
  uint16_t chance[4];
  uint32_t band[4][6];  // threshold 0, threshold 1, 100, durations 0-2
  int regs[6];          // v0 v1 a0 a1 a2 a3 on return; -1 = unchanged
};

// The profiles, band by band.
const CaseRow kCases[] = {
    {0x801269F8, {90, 90, 90, 90},
     {{0, 0, 100, 300, 300, 300}, {50, 100, 100, 300, 300, 300}, {100, 100, 100, 300, 300, 300},
      {100, 100, 100, 300, 300, 300}}, {90, 300, 100, -1, -1, -1}},
    {0x80126A60, {0, 0, 30, 30},
     {{0, 100, 100, 300, 300, 300}, {10, 80, 100, 300, 300, 300}, {60, 85, 100, 300, 300, 300},
      {80, 95, 100, 300, 300, 300}}, {30, 300, 100, 80, -1, -1}},
    {0x80126AF0, {90, 90, 90, 90},
     {{70, 97, 100, 180, 120, 60}, {80, 90, 100, 180, 120, 60}, {90, 90, 100, 180, 120, 60},
      {95, 95, 100, 180, 120, 60}}, {90, 60, 120, 180, 100, -1}},
    {0x80126B7C, {90, 90, 100, 100},
     {{90, 100, 100, 300, 300, 300}, {50, 100, 100, 300, 300, 300}, {50, 100, 100, 300, 300, 300},
      {90, 95, 100, 300, 300, 300}}, {100, 300, 100, 90, -1, -1}},
    {0x80126C04, {0, 0, 0, 0},
     {{10, 98, 100, 120, 120, 60}, {10, 98, 100, 120, 120, 60}, {10, 98, 100, 120, 120, 60},
      {30, 98, 100, 120, 120, 60}}, {30, 120, 60, 100, 98, -1}},
    {0x80126C84, {0, 0, 50, 50},
     {{0, 85, 100, 300, 420, 300}, {0, 85, 100, 300, 420, 300}, {85, 85, 100, 600, 300, 300},
      {85, 85, 100, 600, 300, 300}}, {50, 85, 100, 600, -1, -1}},
    {0x80126D0C, {65, 65, 65, 65},
     {{80, 98, 100, 120, 600, 150}, {80, 98, 100, 120, 600, 150}, {80, 98, 100, 120, 600, 150},
      {80, 98, 100, 120, 600, 150}}, {65, 600, 120, 100, 98, 80}},
    {0x80126D8C, {0, 0, 0, 0},
     {{0, 0, 100, 300, 300, 600}, {0, 0, 100, 300, 300, 600}, {0, 0, 100, 300, 300, 600},
      {0, 0, 100, 300, 300, 600}}, {100, 300, 600, -1, -1, -1}},
    {0x80126E00, {0, 0, 10, 10},
     {{15, 90, 100, 600, 300, 300}, {90, 95, 100, 480, 180, 180}, {15, 90, 100, 600, 300, 300},
      {15, 90, 100, 600, 300, 300}}, {10, 300, 100, 90, 600, 15}},
    {0x80126E94, {0, 0, 5, 5},
     {{0, 0, 100, 300, 100, 100}, {0, 0, 100, 300, 300, 120}, {0, 0, 100, 300, 300, 120},
      {65, 65, 100, 300, 300, 120}}, {5, 300, 100, 120, -1, -1}},
    {0x80126F18, {0, 0, 5, 5},
     {{0, 100, 100, 300, 300, 300}, {95, 100, 100, 600, 600, 300}, {95, 100, 100, 600, 600, 300},
      {95, 100, 100, 600, 600, 300}}, {5, 600, 300, 95, -1, -1}},
    {0x80126F9C, {0, 0, 30, 50},
     {{0, 100, 100, 300, 300, 300}, {10, 80, 100, 300, 300, 300}, {60, 85, 100, 300, 300, 300},
      {80, 95, 100, 300, 300, 300}}, {50, 300, 100, 80, -1, -1}},
    {0x80127038, {100, 100, 100, 100},
     {{30, 90, 100, 300, 300, 300}, {60, 80, 100, 300, 300, 300}, {90, 95, 100, 300, 300, 300},
      {90, 90, 100, 300, 300, 300}}, {100, 300, 100, 90, -1, -1}},
    {0x801270D0, {0, 0, 0, 0},
     {{100, 100, 100, 300, 0, 0}, {100, 100, 100, 300, 0, 0}, {100, 100, 100, 300, 0, 0},
      {100, 100, 100, 300, 0, 0}}, {100, 300, -1, -1, -1, -1}},
};

uint16_t half(uint32_t a) { return game_ram16(a); }
uint32_t word(uint32_t a) { return game_ram32(a); }

GuestCpuContext setup_object() {
  GuestCpuContext ctx = game_unit_setup({"unit16"});
  std::memset(game_ram(kObject), kFill, 0x200);
  ctx.gpr[T0] = kBlock;
  for (int r : {A1, A2, A3}) ctx.gpr[r] = 0xC0DE0000u + r;
  return ctx;
}

// The block as the case leaves it; the three halfwords per band header that
// func_801268F4 stores are `header` (the fill when it did not run).
void expect_block(const CaseRow& c, const char* header_what, const uint16_t header[4][3]) {
  for (int g = 0; g < 4; g++) {
    EXPECT_EQ(half(kBlock + 8 * g), c.chance[g]) << "chance of band " << g;
    for (int k = 0; k < 3; k++)
      EXPECT_EQ(half(kBlock + 8 * g + 2 + 2 * k), header[g][k]) << header_what << " band " << g;
    for (int k = 0; k < 6; k++)
      EXPECT_EQ(word(kBlock + 0x20 + 24 * g + 4 * k), c.band[g][k]) << "band " << g << " word " << k;
  }
}

const uint16_t kFillHeader[4][3] = {{0xA5A5, 0xA5A5, 0xA5A5}, {0xA5A5, 0xA5A5, 0xA5A5},
                                    {0xA5A5, 0xA5A5, 0xA5A5}, {0xA5A5, 0xA5A5, 0xA5A5}};

TEST(Unit16KindCases, EachCaseFillsItsBlockAndLeavesItsConstants) {
  for (const CaseRow& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << "case 0x" << c.entry);
    GuestCpuContext ctx = setup_object();
    const GuestCpuContext before = ctx;
    ASSERT_GT(game_run_translated(&ctx, c.entry), 0);
    expect_block(c, "untouched header", kFillHeader);
    for (uint32_t a = kObject; a < kBlock; a++) ASSERT_EQ(game_ram8(a), kFill) << std::hex << a;
    for (uint32_t a = kBlock + 0x80; a < kObject + 0x200; a++)
      ASSERT_EQ(game_ram8(a), kFill) << std::hex << a;
    const int regs[6] = {V0, V1, A0, A1, A2, A3};
    for (int k = 0; k < 6; k++)
      EXPECT_EQ(ctx.gpr[regs[k]], c.regs[k] < 0 ? before.gpr[regs[k]] : uint32_t(c.regs[k])) << "r" << regs[k];
    for (int r : {1, 8, 16, 17, 18, 19, 20, 21, 22, 23, 29, 30, 31}) EXPECT_EQ(ctx.gpr[r], before.gpr[r]) << "r" << r;
  }
}

TEST(Unit16KindCases, KindsReachTheirCaseThroughTheSwitch) {
  // The game's case table is data; the test gives kinds 10 and 130 a case
  // each and leaves every other slot on the default case's pc.
  GuestCpuContext base = setup_object();
  const uint32_t table = 0x800FB0B8u;
  for (uint32_t k = 0; k < 121; k++) game_ram_put32(table + 4 * k, 0x801270D0u);
  game_ram_put32(table + 4 * 0, 0x80126B7Cu);
  game_ram_put32(table + 4 * 120, 0x80126D0Cu);
  const uint32_t object_word = 1003;  // thresholds 200, 491, 752 (low bytes), 1003
  struct {
    uint32_t kind, case_entry, v0;
  } const kKinds[] = {{10, 0x80126B7C, 100}, {130, 0x80126D0C, 65}, {9, 0x801270D0, 100},
                      {131, 0x801270D0, 100}, {0xFFFFFFFFu, 0x801270D0, 100}, {11, 0x801270D0, 100}};
  const uint16_t header[4][3] = {{0, 50, 50}, {0, 50, 50}, {90, 50, 50}, {90, 50, 50}};
  for (const auto& k : kKinds) {
    SCOPED_TRACE(testing::Message() << "kind " << k.kind);
    GuestCpuContext ctx = base;
    std::memset(game_ram(kObject), kFill, 0x200);
    game_ram_put32(kObject + 0x3C, k.kind);
    game_ram_put32(kObject + 0x250, object_word);
    ctx.gpr[A0] = kObject;
    ctx.gpr[T0] = 0;
    ASSERT_EQ(game_run_translated(&ctx, 0x801268F4u), 1);  // the head is interpreted, the case translated
    const CaseRow* c = nullptr;
    for (const CaseRow& r : kCases)
      if (r.entry == k.case_entry) c = &r;
    ASSERT_NE(c, nullptr);
    expect_block(*c, "func_801268F4's halfwords", header);
    EXPECT_EQ(game_ram8(kObject + 0x104), 200);
    EXPECT_EQ(game_ram8(kObject + 0x105), uint8_t(491));
    EXPECT_EQ(game_ram8(kObject + 0x106), uint8_t(752));
    EXPECT_EQ(game_ram8(kObject + 0x107), uint8_t(1003));
    EXPECT_EQ(ctx.gpr[V0], k.v0);
  }
}

TEST(Unit16KindCases, TailsResumeWithTheContextsRegisters) {
  GuestCpuContext ctx = setup_object();
  ctx.gpr[V0] = 77;
  const GameEntryRecord* row = psx_game_row(0x801270C0u);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->resume, 0x801270C0u);
  ASSERT_GT(game_run_translated(&ctx, 0x801270C0u), 0);
  EXPECT_EQ(half(kBlock + 0x10), 77);
  EXPECT_EQ(half(kBlock + 0x18), 77);
  EXPECT_EQ(half(kBlock + 0x00), 0xA5A5);
  EXPECT_EQ(word(kBlock + 0x7C), 0xA5A5A5A5u);

  // Taken up at the return: nothing is stored, the run goes back to ra.
  GuestCpuContext r = setup_object();
  ASSERT_GT(game_run_translated(&r, 0x80127148u), 0);
  for (uint32_t a = kObject; a < kObject + 0x200; a++) ASSERT_EQ(game_ram8(a), kFill);
}

TEST(Unit16KindCases, TheSharedBodyRunsTheThunksCaseForAnyOtherSelector) {
  // A pc that is no resume entry runs the case of the thunk that was called.
  GuestCpuContext ctx = setup_object();
  const GameEntryRecord* row = psx_game_row(0x80126D8Cu);
  ASSERT_NE(row, nullptr);
  ctx.pc = 0x80126D90u;
  row->function(&ctx, 0x80126D8Cu);
  EXPECT_EQ(ctx.pc, kGameTestReturn);
  EXPECT_EQ(word(kBlock + 0x7C), 600u);

  // A second argument that is no case pc: nothing runs, a non-zero pc is cleared.
  GuestCpuContext none = setup_object();
  none.pc = 0x12345678u;
  kind_case_body(&none, 0x80126D90u);
  EXPECT_EQ(none.pc, 0u);
  for (uint32_t a = kObject; a < kObject + 0x200; a++) ASSERT_EQ(game_ram8(a), kFill);
}

}  // namespace
