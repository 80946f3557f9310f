// The BIOS ROM's boot road as far as it is translated: the reset vector and
// its continuation (memory control, registers, COP0, kernel copy and zero
// area, stack, start-up call), the start-up call list, the POST calls, the
// kernel and vector installation, the function-table services and the
// resume-buffer setters; lockstep at every row.  ROM routines of other
// groups are served by a host stand-in that logs the call and, where the
// boot needs their effect (byte copy, zero fill), does it.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "codegen_abi/entry_tables.h"
#include "codegen_abi/run_from_address.h"
#include "core/bios_hle.h"
#include "core/memory_bus.h"
#include "core/memory_map.h"
#include "tests/bios/kernel_fixture.h"
#include "tests/support/mips_words.h"

namespace {

struct RomCall {
  uint32_t physical, a0, a1, a2, ra;
  bool operator==(const RomCall&) const = default;
};
std::vector<RomCall> g_rom_calls;
std::vector<uint32_t> g_regs_at_first_call;

// Serves the ROM routines this group calls but does not hold: logs each
// call; the byte copy and zero fill do their work (a2 bytes, v0 = a0).
int rom_stand_ins(GuestCpuContext* ctx, uint32_t physical) {
  if ((physical & 0x1FF80000u) != 0x1FC00000u) return 0;
  switch (physical) {
    case 0x1FC057F0: case 0x1FC069F4: case 0x1FC0742C: case 0x1FC07424: case 0x1FC07390:
    case 0x1FC07E84: case 0x1FC09108: case 0x1FC085D8: case 0x1FC086C4:
      break;
    default:
      return 0;
  }
  uint32_t* r = ctx->gpr;
  if (g_rom_calls.empty()) g_regs_at_first_call.assign(r, r + 32);
  g_rom_calls.push_back({physical, r[4], r[5], r[6], r[31]});
  if (physical == 0x1FC085D8)
    for (uint32_t k = 0; k < r[6]; k++) psx_mem_write8(r[4] + k, psx_mem_read8(r[5] + k));
  if (physical == 0x1FC086C4)
    for (uint32_t k = 0; k < r[6]; k++) psx_mem_write8(r[4] + k, 0);
  r[2] = physical == 0x1FC07E84 ? 0xDEAD : r[4];
  return 1;
}

// Installs the stand-ins for one test and clears the log.
struct RomStandIns {
  RomStandIns() {
    g_rom_calls.clear();
    g_regs_at_first_call.clear();
    psx_bios_call_hle_hook = rom_stand_ins;
  }
  ~RomStandIns() { psx_bios_call_hle_hook = nullptr; }
};

uint32_t rom32(uint32_t address) { return psx_mem_read32(address | 0xA0000000u); }

constexpr uint32_t kInitialSp = 0x801FFF00;

TEST(BiosRomReset, FromTheVectorToTheStartUpCall) {
  GuestCpuContext ctx = bios_kernel_setup();
  RomStandIns stand_ins;
  for (uint32_t a = 0x500; a < 0xB200; a++) g_ram[a] = 0xEE;
  for (int k = 1; k < 32; k++) ctx.gpr[k] = 0x1000u * uint32_t(k);
  // The run stops at the start-up call with sp as it then is.
  ctx.gpr[29] = kInitialSp;
  ctx.cop0[kCop0Sr] = 0x10400000;
  psx_run_until_return(&ctx, 0xBFC00000, 0xBFC0912C);
  ASSERT_EQ(ctx.pc, 0u);

  for (uint32_t a = 0; a < 0x46A0; a += 4) ASSERT_EQ(kram32(0x500 + a), rom32(0x1FC1E4D4 + a)) << std::hex << a;
  for (uint32_t a = 0x4BA0; a < 0xB15C; a += 4) ASSERT_EQ(kram32(a), 0u) << std::hex << a;
  EXPECT_EQ(kram32(0xB15C), 0xEEEEEEEEu);  // the first word past the zero area
  EXPECT_EQ(ctx.gpr[29], kInitialSp);
  EXPECT_EQ(ctx.gpr[30], kInitialSp);
  EXPECT_EQ(ctx.cop0[kCop0Sr], 0x40000000u);
  EXPECT_EQ(kram32(0x60), 2u);
  EXPECT_EQ(ctx.gpr[31], 0xBFC00328u);  // the start-up call's return address

  // The first ROM call comes after every general register is cleared.
  ASSERT_EQ(g_rom_calls.size(), 1u);
  EXPECT_EQ(g_rom_calls[0].physical, 0x1FC057F0u);
  for (int k = 1; k < 31; k++) EXPECT_EQ(g_regs_at_first_call[k], 0u) << "register " << k;
  EXPECT_EQ(g_regs_at_first_call[31], 0xBFC00294u);
  EXPECT_EQ(psx_mem_read32(0x1F801060), 0xB88u);
}

TEST(BiosRomReset, StartUpCallListRereadsItsCountAndEndsWithTheCallerArgument) {
  using namespace mips;
  struct Case {
    uint8_t count;
    bool shrink;  // the first listed function lowers the count byte to 1
    std::vector<LoggedCall> calls;
  } const kCases[] = {
      {0, false, {}},
      {3, false, {{1, 0x11, 0}, {2, 0x22, 0}, {3, 0x33, 0}}},
      {3, true, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(int(c.count) * 10 + c.shrink);
    GuestCpuContext ctx = bios_kernel_setup();
    RomStandIns stand_ins;
    g_ram[0xB154] = c.count;
    for (uint32_t i = 0; i < 3; i++) {
      kput32(0xB054 + 4 * i, 0x11 * (i + 1));
      kput32(0xB0D4 + 4 * i, stand_in(int(i) + 1, 0));
    }
    const uint32_t shrinker = kStandIns + 0x400;
    if (c.shrink) {
      // sb t0, 0xB154 through a lui base (the offset alone sign-extends).
      put(shrinker, {lui(9, 1), addiu(8, 0, 1), i_type(0x28, 9, 8, uint32_t(lo(0xB154))), jr(31), nop()});
      kput32(0xB0D4, shrinker);
    }
    ctx.gpr[4] = 0x1234;
    ctx.gpr[16] = 0x5150;
    ASSERT_TRUE(bios_run(&ctx, 0xBFC00084));
    EXPECT_EQ(call_log(), c.calls);
    ASSERT_EQ(g_rom_calls.size(), 1u);
    EXPECT_EQ(g_rom_calls[0].physical, 0x1FC09108u);
    EXPECT_EQ(g_rom_calls[0].a0, 0x1234u);
    EXPECT_EQ(ctx.gpr[16], 0x5150u);
    EXPECT_EQ(ctx.gpr[29], kTestSp);
  }
}

TEST(BiosRomReset, PostCallsThenTheLastCallReturnsIntoTheClearThroughTheWord) {
  GuestCpuContext ctx = bios_kernel_setup();
  RomStandIns stand_ins;
  kput32(0x64, 0x77);
  kput32(0x68, 0x77);
  kput32(0x4C68, 0x77);
  kput32(0x4B88, 0x9000);
  kput32(0x9000, 0x55);
  // The last call returns to 0xBFC0019C; the run stops there.
  psx_run_until_return(&ctx, 0xBFC00144, 0xBFC0019C);
  ASSERT_EQ(ctx.pc, 0u);
  EXPECT_EQ(kram32(0x64), 0u);
  EXPECT_EQ(kram32(0x68), 0xFFu);
  EXPECT_EQ(kram32(0x4C68), 0u);
  EXPECT_EQ(ctx.gpr[29], kTestSp);
  std::vector<uint32_t> order;
  for (const RomCall& c : g_rom_calls) order.push_back(c.physical);
  EXPECT_EQ(order, (std::vector<uint32_t>{0x1FC069F4, 0x1FC0742C, 0x1FC07424, 0x1FC07390}));
  EXPECT_EQ(g_rom_calls.back().ra, 0xBFC0019Cu);

  ctx.gpr[31] = kBiosTestReturn;
  ASSERT_TRUE(bios_run(&ctx, 0xBFC0019C));
  EXPECT_EQ(kram32(0x9000), 0u);
}

TEST(BiosRomKernelInstall, KernelCopyTablesAndVectorsInBootOrder) {
  GuestCpuContext ctx = bios_kernel_setup();
  RomStandIns stand_ins;
  for (uint32_t a = 0x80; a < 0x500; a++) g_ram[a] = 0xEE;
  for (uint32_t a = 0x500; a < 0xB200; a++) g_ram[a] = 0xEE;
  for (uint32_t entry : {0x1FC05E10u, 0x1FC05E54u, 0x1FC05B24u, 0x1FC05B64u}) {
    ctx.gpr[31] = kBiosTestReturn;
    ASSERT_TRUE(bios_run(&ctx, entry | 0xA0000000u)) << std::hex << entry;
    EXPECT_EQ(ctx.gpr[29], kTestSp);
  }
  for (uint32_t a = 0; a < 0x46A0; a += 4) ASSERT_EQ(kram32(0x500 + a), rom32(0x1FC1E4D4 + a)) << std::hex << a;
  for (uint32_t a = 0x4BA0; a < 0xB15C; a += 4) ASSERT_EQ(kram32(a), 0u) << std::hex << a;
  for (uint32_t a = 0; a < 0x300; a += 4) ASSERT_EQ(kram32(0x200 + a), kram32(0x464C + a)) << std::hex << a;
  const struct {
    uint32_t ram, rom;
  } kVectors[] = {{0x80, 0x1FC06950}, {0xA0, 0x1FC06960}, {0xB0, 0x1FC06970}, {0xC0, 0x1FC06980}};
  for (const auto& v : kVectors)
    for (uint32_t k = 0; k < 16; k += 4) EXPECT_EQ(kram32(v.ram + k), rom32(v.rom + k)) << std::hex << v.ram + k;
  // The templates themselves: jumps to the kernel's handler and dispatchers.
  EXPECT_EQ(kram32(0x84), 0x275A27ACu);
  EXPECT_EQ(kram32(0xA0), 0x24082A80u);
  EXPECT_EQ(kram32(0xB0), 0x24082AA0u);
  EXPECT_EQ(kram32(0xC0), 0x24082AC0u);
  EXPECT_EQ(kram32(0xCC), 0u);
  // The counts go to the copy and the fill as the ROM words give them.
  ASSERT_GE(g_rom_calls.size(), 3u);
  EXPECT_EQ(g_rom_calls[0], (RomCall{0x1FC085D8, 0x500, 0xBFC1E4D4, 0x46A0, 0xBFC05E30}));
  EXPECT_EQ(g_rom_calls[1].physical, 0x1FC086C4u);
  EXPECT_EQ(g_rom_calls[1].a0, 0x4BA0u);
  EXPECT_EQ(g_rom_calls[1].a1, 0u);
  EXPECT_EQ(g_rom_calls[1].a2, 0x65BCu);
  EXPECT_EQ(g_rom_calls[1].ra, kBiosTestReturn);  // a tail call: the fill returns to our caller
  EXPECT_EQ(g_rom_calls[2], (RomCall{0x1FC085D8, 0x200, 0x464C, 0x300, kBiosTestReturn}));
}

TEST(BiosRomKernelInstall, ZeroCountWordsPassZeroAndFourWordCopyWritesSixteenBytes) {
  {
    GuestCpuContext ctx = bios_kernel_setup();
    RomStandIns stand_ins;
    for (uint32_t rom : {0x1FC09604u, 0x1FC09608u})
      for (int k = 0; k < 4; k++) g_bios_rom[(rom & 0x7FFFF) + k] = 0;
    kput32(0x4BA0, 0x1234);
    ASSERT_TRUE(bios_run(&ctx, 0xBFC05E10));
    ASSERT_EQ(g_rom_calls.size(), 2u);
    EXPECT_EQ(g_rom_calls[0].a2, 0u);
    EXPECT_EQ(g_rom_calls[1].a2, 0u);
    EXPECT_EQ(kram32(0x4BA0), 0x1234u);
    EXPECT_EQ(ctx.gpr[2], 0x4BA0u);
  }
  GuestCpuContext ctx = bios_kernel_setup();
  for (uint32_t a = 0x9000; a < 0x9040; a++) g_ram[a] = 0xEE;
  kput_words(0x9100, {1, 2, 3, 4, 5});
  ctx.gpr[4] = 0x9100;
  ctx.gpr[5] = 0x9010;
  ASSERT_TRUE(bios_run(&ctx, 0xBFC05AFC));
  for (uint32_t a = 0x9000; a < 0x9040; a += 4) {
    const uint32_t want = a >= 0x9010 && a < 0x9020 ? (a - 0x9010) / 4 + 1 : 0xEEEEEEEEu;
    EXPECT_EQ(kram32(a), want) << std::hex << a;
  }
  EXPECT_EQ(ctx.gpr[2], 16u);
  EXPECT_EQ(ctx.gpr[3], 16u);
}

TEST(BiosRomFunctionTables, A0CopyFromB0AndTheTableAddresses) {
  GuestCpuContext ctx = bios_kernel_setup();
  RomStandIns stand_ins;
  for (uint32_t k = 0; k < 0x40; k++) kput32(0x49CC + 4 * k, 0xB0000000u + k);
  for (uint32_t k = 0; k < 0xC0; k++) kput32(0x200 + 4 * k, 0xA0000000u + k);
  kput32(0x200 + 4 * 0x0B, 0xA000000Au);
  std::vector<uint32_t> once;
  for (int pass = 0; pass < 2; pass++) {
    ctx.gpr[31] = kBiosTestReturn;
    ASSERT_TRUE(bios_run(&ctx, 0xBFC05C14));
    std::vector<uint32_t> table;
    for (uint32_t k = 0; k < 0xC0; k++) table.push_back(kram32(0x200 + 4 * k));
    if (pass == 1) {
      EXPECT_EQ(table, once);
      break;
    }
    once = table;
    for (uint32_t k = 0; k < 0xC0; k++) {
      uint32_t want = 0xA0000000u + k;
      if (k <= 9) want = 0xB0000000u + 0x32 + k;
      if (k >= 0x3B && k <= 0x3E) want = 0xB0000000u + k + 1;
      if (k == 0x0B) want = 0xA000000Bu;
      EXPECT_EQ(table[k], want) << "A0 entry " << std::hex << k;
    }
  }

  const struct {
    uint32_t entry, list, result;
  } kTables[] = {{0xBFC05BB0, 0, 0x49CC}, {0xBFC05BD8, 1, 0x494C}};
  for (const auto& t : kTables) {
    g_rom_calls.clear();
    ctx.gpr[31] = kBiosTestReturn;
    ASSERT_TRUE(bios_run(&ctx, t.entry));
    EXPECT_EQ(ctx.gpr[2], t.result);
    ASSERT_EQ(g_rom_calls.size(), 1u);
    EXPECT_EQ(g_rom_calls[0].physical, 0x1FC07E84u);
    EXPECT_EQ(g_rom_calls[0].a0, kBiosTestReturn);  // the caller's code is examined
    EXPECT_EQ(g_rom_calls[0].a1, t.list);
    EXPECT_EQ(ctx.gpr[29], kTestSp);
  }
}

TEST(BiosRomFunctionTables, ResumeBufferSettersStoreUncheckedAndRestoreTheDefault) {
  GuestCpuContext ctx = bios_kernel_setup();
  for (uint32_t value : {0x1F00u, 0u, 0xFFFFFFFFu}) {
    ctx.gpr[4] = value;
    ctx.gpr[2] = 7;
    ctx.gpr[31] = kBiosTestReturn;
    ASSERT_TRUE(bios_run(&ctx, 0xBFC05B88));
    EXPECT_EQ(kram32(0x4BF8), value);
    EXPECT_EQ(ctx.gpr[2], 0u);
  }
  ctx.gpr[31] = kBiosTestReturn;
  ASSERT_TRUE(bios_run(&ctx, 0xBFC05B74));
  EXPECT_EQ(kram32(0x4BF8), 0x4B4Cu);
  EXPECT_EQ(ctx.gpr[2], 0x4B4Cu);
}

TEST(BiosRomStubs, FixedResults) {
  const struct {
    uint32_t entry, v0;
  } kStubs[] = {{0xBFC05B9C, 0}, {0xBFC05BA4, 0xBFC00080}, {0xBFC05E6C, 0}};
  for (const auto& s : kStubs) {
    GuestCpuContext ctx = bios_kernel_setup();
    ctx.gpr[2] = 0x5555;
    ASSERT_TRUE(bios_run(&ctx, s.entry));
    EXPECT_EQ(ctx.gpr[2], s.v0) << std::hex << s.entry;
  }
  EXPECT_EQ(rom32(0x1FC00080), 0u);  // the initialisation table lists nothing

  GuestCpuContext ctx = bios_kernel_setup();
  kput_words(0x9010, {7, 7, 7, 7, 7});
  ctx.gpr[4] = 0x9004;
  ctx.gpr[2] = 0x5555;
  ASSERT_TRUE(bios_run(&ctx, 0xBFC05B94));
  EXPECT_EQ(kram32(0x901C), 0u);
  EXPECT_EQ(kram32(0x9018), 7u);
  EXPECT_EQ(kram32(0x9020), 7u);
  EXPECT_EQ(ctx.gpr[2], 0x5555u);
}

// Runs one ROM row's host function once; the next pc.
uint32_t run_row(GuestCpuContext* ctx, uint32_t key) {
  for (uint32_t k = 0; k < psx_bios_dispatch_count; k++)
    if (psx_bios_dispatch_table[k].key == key) {
      ctx->pc = 0;
      psx_bios_dispatch_table[k].function(ctx);
      return ctx->pc;
    }
  ADD_FAILURE() << "no row " << std::hex << key;
  return 0;
}

TEST(BiosRomRegisterSave, TheSavingCallReturnsAgainWithItsRegistersAndTheValue) {
  constexpr uint32_t kBuffer = 0x9000, kSaveReturn = 0x80012344;
  for (uint32_t value : {5u, 0u}) {
    SCOPED_TRACE(value);
    GuestCpuContext ctx = bios_kernel_setup();
    for (int k = 1; k < 32; k++) ctx.gpr[k] = 0x100u * uint32_t(k);
    ctx.gpr[4] = kBuffer;
    ctx.gpr[31] = kSaveReturn;
    const GuestCpuContext at_save = ctx;
    // Saving changes no register but v0 and returns 0.
    ASSERT_EQ(run_row(&ctx, 0x1FC066B0), kSaveReturn);
    for (int k = 1; k < 32; k++) EXPECT_EQ(ctx.gpr[k], k == 2 ? 0u : at_save.gpr[k]) << "register " << k;
    const uint32_t want[12] = {kSaveReturn, 0x1D00, 0x1E00, 0x1000, 0x1100, 0x1200, 0x1300,
                               0x1400, 0x1500, 0x1600, 0x1700, 0x1C00};
    for (uint32_t k = 0; k < 12; k++) EXPECT_EQ(kram32(kBuffer + 4 * k), want[k]) << "word " << k;

    // Deeper in the call chain, with every register changed.
    for (int k = 1; k < 32; k++) ctx.gpr[k] = 0xEE00u + uint32_t(k);
    ctx.gpr[4] = kBuffer;
    ctx.gpr[5] = value;
    ASSERT_EQ(run_row(&ctx, 0x1FC066EC), kSaveReturn);
    EXPECT_EQ(ctx.gpr[2], value);
    for (int k : {16, 17, 18, 19, 20, 21, 22, 23, 28, 29, 30, 31}) EXPECT_EQ(ctx.gpr[k], at_save.gpr[k]) << "register " << k;
  }
}

// The reset continuation's rows from 0xBFC00328 on end in the stop loop,
// which never returns (on either side).
TEST(BiosRomLockstep, EveryRowOfTheBootRoad) {
  GuestCpuContext snapshot = bios_kernel_setup();
  g_ram[0xB154] = 2;
  kput32(0xB0D4, stand_in(1, 0));
  kput32(0xB0D8, stand_in(2, 0));
  kput32(0x4B88, 0x9000);
  snapshot.gpr[4] = 0x9100;
  snapshot.gpr[5] = 0x9200;
  snapshot.gpr[16] = 1;
  snapshot.gpr[17] = 0xBFC00088;
  snapshot.gpr[18] = 0xBFC00084;
  // Loop counters as a pass through each loop would leave them, so that an
  // entry resumed in a loop runs a few turns.
  const struct {
    uint32_t start, end;
    std::vector<std::pair<int, uint32_t>> regs;
  } kFunctions[] = {
      {0xBFC00000, 0xBFC00078, {}},
      {0xBFC00084, 0xBFC00144, {}},
      {0xBFC00144, 0xBFC0019C, {}},
      {0xBFC0019C, 0xBFC001AC, {}},
      {0xBFC001AC, 0xBFC00328, {{8, 0xBFC1E4D4}, {9, 0x4B90}, {10, 0x4BA0}}},
      {0xBFC05AFC, 0xBFC05B24, {{2, 8}, {3, 16}}},
      {0xBFC05B24, 0xBFC05B64, {}},
      {0xBFC05B64, 0xBFC05B74, {}},
      {0xBFC05B74, 0xBFC05B88, {}},
      {0xBFC05B88, 0xBFC05B94, {}},
      {0xBFC05BB0, 0xBFC05BD8, {}},
      {0xBFC05BD8, 0xBFC05C00, {}},
      {0xBFC05C14, 0xBFC05C8C, {{8, 32}, {9, 40}}},
      {0xBFC05E10, 0xBFC05E54, {}},
      {0xBFC05E54, 0xBFC05E6C, {}},
      {0xBFC05B94, 0xBFC05B9C, {{4, 0x9004}}},
      {0xBFC05B9C, 0xBFC05BA4, {}},
      {0xBFC05BA4, 0xBFC05BB0, {}},
      {0xBFC05E6C, 0xBFC05E74, {}},
      {0xBFC066B0, 0xBFC066EC, {{4, 0x9000}}},
      {0xBFC066EC, 0xBFC06728, {{4, 0x9000}, {5, 5}}},
  };
  for (const auto& f : kFunctions) {
    GuestCpuContext at = snapshot;
    for (const auto& [reg, value] : f.regs) at.gpr[reg] = value;
    EXPECT_EQ(bios_rom_lockstep_range(at, f.start, f.end), "") << std::hex << f.start;
  }
}

}  // namespace
