// PGXP ALU and multiply/divide tracking.
//
// Case groups:
//   PgxpAlu.Moves*      ADDU/OR with r0 copy shadows in both modes
//   PgxpAlu.Lui*        LUI exactness and LUI + ORI
//   PgxpAlu.Sum*        sum and immediate rules: carries out of the halfword, depth
//   PgxpAlu.Bitwise*    ANDI keeping an 11-bit coordinate
//   PgxpAlu.Shift*      shifts by 16 in CPU mode
//   PgxpAlu.Slots*      doubles made or dropped per row
//   PgxpMulDiv.*        products and quotients: overflow, zero divisor, unsigned operands
//   PgxpGate.*          the inline gates of translated code
#include "devices/pgxp_gate.h"
#include "tests/devices/pgxp_fixture.h"

namespace {

using namespace pgxp_test;

enum : uint32_t { kSLL = 0x00, kSRL = 0x02, kSRA = 0x03, kMFLO = 0x12, kMTLO = 0x13, kMULT = 0x18, kMULTU = 0x19,
                  kDIV = 0x1A, kADDU = 0x21, kSUBU = 0x23, kOR = 0x25, kSLT = 0x2A };
enum : uint32_t { kADDIU = 0x09, kANDI = 0x0C, kORI = 0x0D, kLUI = 0x0F };

class PgxpAlu : public PgxpTest {
 protected:
  void alu(uint32_t insn, uint32_t result, uint32_t s, uint32_t t) { psx_pgxp_track_alu(&ctx, insn, result, s, t); }
  void slot(uint32_t r, double d, uint32_t v) { g_pgxp.reg_slots[r] = PgxpDoubleSlot{d, v, g_pgxp.generation}; }
  bool has_slot(uint32_t r, double d, uint32_t v) {
    const PgxpDoubleSlot& s = g_pgxp.reg_slots[r];
    return s.generation == g_pgxp.generation && s.value == v && s.precise == d;
  }
};

TEST_F(PgxpAlu, MovesCopyShadowsWithoutCpuMode) {
  const uint32_t v = word(12, 34);
  reg(9) = precise_cell(v, fx(12.5), fx(34.25), 500);
  alu(rtype(kADDU, 0, 9, 10), v, 0, v);  // addu r10, r0, r9
  EXPECT_EQ(reg(10).x, fx(12.5));
  EXPECT_EQ(reg(10).z, 500);
  alu(rtype(kOR, 9, 0, 11), v, v, 0);  // or r11, r9, r0
  EXPECT_EQ(reg(11).y, fx(34.25));
  // Two non-zero sources need CPU mode.
  reg(8) = precise_cell(1, fx(1.5), 0);
  alu(rtype(kADDU, 8, 9, 12), v + 1, 1, v);
  EXPECT_TRUE(current(reg(12)));
  EXPECT_EQ(reg(12).flags, 0);
  // A destination of r0 changes nothing.
  alu(rtype(kADDU, 0, 9, 0), v, 0, v);
  EXPECT_EQ(reg(0).generation, 0u);
}

TEST_F(PgxpAlu, LuiIsExactAndOriCompletesIt) {
  alu(itype(kLUI, 0, 8, 0x0078), 0x00780000, 0, 0);
  EXPECT_EQ(reg(8).x, 0);
  EXPECT_EQ(reg(8).y, 0x00780000);
  EXPECT_EQ(reg(8).flags, kPgxpXValid | kPgxpYValid);
  alu(itype(kORI, 8, 8, 0x1234), 0x00781234, 0x00780000, 0x1234);
  EXPECT_EQ(reg(8).x, 0x12340000);
  EXPECT_EQ(reg(8).y, 0x00780000);
  EXPECT_EQ(reg(8).flags, kPgxpXValid | kPgxpYValid);
}

TEST_F(PgxpAlu, ImmediateAddMovesXInCpuModeUnlessTheHalfCarries) {
  psx_pgxp_set_cpu_mode(1);
  const uint32_t v = word(-5, 7);
  reg(8) = precise_cell(v, fx(-4.75), fx(7.5), 300);
  // 0xFFFB + 10 carries out of the low halfword: fresh even in CPU mode.
  alu(itype(kADDIU, 8, 9, 10), v + 10, v, 10);
  EXPECT_TRUE(current(reg(9)));
  EXPECT_EQ(reg(9).flags, 0);
  // -5 - 2 stays inside the halfword: x moves by the offset, depth follows.
  alu(itype(kADDIU, 8, 9, 0xFFFE), v - 2, v, 0xFFFFFFFE);
  EXPECT_EQ(reg(9).x, fx(-6.75));
  EXPECT_EQ(reg(9).y, fx(7.5));
  EXPECT_EQ(reg(9).z, 300);
  EXPECT_EQ(reg(9).flags, kPgxpXValid | kPgxpYValid | kPgxpZValid);
  // Without CPU mode the same add is fresh.
  psx_pgxp_set_cpu_mode(0);
  alu(itype(kADDIU, 8, 9, 0xFFFE), v - 2, v, 0xFFFFFFFE);
  EXPECT_EQ(reg(9).flags, 0);
}

TEST_F(PgxpAlu, SumRuleAddsPreciseHalvesAndRefusesCarries) {
  psx_pgxp_set_cpu_mode(1);
  reg(8) = precise_cell(word(10, 20), fx(10.5), fx(20.25), 0, kPgxpXDeviates);
  // r9 = 3 (integer only): x = 10.5 + 3, y = 20.25 + 0.
  alu(rtype(kADDU, 8, 9, 10), word(13, 20), word(10, 20), 3);
  EXPECT_EQ(reg(10).x, fx(13.5));
  EXPECT_EQ(reg(10).y, fx(20.25));
  EXPECT_EQ(reg(10).flags, kPgxpXValid | kPgxpYValid | kPgxpXDeviates);
  alu(rtype(kSUBU, 8, 9, 10), word(7, 20), word(10, 20), 3);
  EXPECT_EQ(reg(10).x, fx(7.5));
  // Low halves 0xFFF0 + 0x20 carry into the high half: fresh.
  reg(8) = precise_cell(0x0001FFF0, fx(-16.5), fx(1.0));
  alu(rtype(kADDU, 8, 9, 10), 0x00020010, 0x0001FFF0, 0x20);
  EXPECT_EQ(reg(10).flags, 0);
  // A borrow out of the low half as well.
  reg(8) = precise_cell(0x00010005, fx(5.5), fx(1.0));
  alu(rtype(kSUBU, 8, 9, 10), 0x0000FFFF, 0x00010005, 6);
  EXPECT_EQ(reg(10).flags, 0);
}

TEST_F(PgxpAlu, AndiKeepsAnElevenBitCoordinate) {
  // -3.5 px in a register whose upper bits are set; ANDI 0x7FF clears them.
  reg(8) = precise_cell(0xFFFFFFFD, fx(-2.5), int32_t(0xFFFF0000u));
  alu(itype(kANDI, 8, 9, 0x7FF), 0x7FD, 0xFFFFFFFD, 0x7FF);
  EXPECT_EQ(reg(9).x, fx(2045.5)) << "moved by the 2048 px the mask cleared";
  EXPECT_EQ(reg(9).y, 0) << "high half cleared exactly";
  EXPECT_EQ(reg(9).flags, kPgxpXValid | kPgxpYValid);
  // A mask that cuts into the coordinate's 11 bits drops the precision.
  alu(itype(kANDI, 8, 9, 0x3FF), 0x3FD, 0xFFFFFFFD, 0x3FF);
  EXPECT_EQ(reg(9).flags, kPgxpYValid);
}

TEST_F(PgxpAlu, ShiftBySixteenMovesTheHalfInCpuMode) {
  reg(8) = precise_cell(5, fx(5.25), 0);
  alu(rtype(kSLL, 0, 8, 9, 16), 0x50000, 5, 16);
  EXPECT_EQ(reg(9).flags, 0) << "no CPU mode";
  psx_pgxp_set_cpu_mode(1);
  alu(rtype(kSLL, 0, 8, 9, 16), 0x50000, 5, 16);
  EXPECT_EQ(reg(9).x, 0);
  EXPECT_EQ(reg(9).y, fx(5.25));
  EXPECT_EQ(reg(9).flags, kPgxpXValid | kPgxpYValid);
  alu(rtype(kSLL, 0, 8, 9, 15), 0x28000, 5, 15);
  EXPECT_EQ(reg(9).flags, 0);
  // Back down: SRA by 16 brings y to x with the exact sign.
  reg(8) = precise_cell(0xFFFB0000, 0, fx(-4.5));
  alu(rtype(kSRA, 0, 8, 9, 16), 0xFFFFFFFB, 0xFFFB0000, 16);
  EXPECT_EQ(reg(9).x, fx(-4.5));
  EXPECT_EQ(reg(9).y, int32_t(0xFFFF0000u));
  alu(rtype(kSRL, 0, 8, 9, 16), 0x0000FFFB, 0xFFFB0000, 16);
  EXPECT_EQ(reg(9).y, 0);
}

TEST_F(PgxpAlu, SlotsAreMadeOnlyByTheirRows) {
  psx_pgxp_set_cpu_mode(1);
  slot(8, 5.25, 5);
  alu(itype(kADDIU, 8, 9, 3), 8, 5, 3);
  EXPECT_TRUE(has_slot(9, 8.25, 8));
  alu(rtype(kSLL, 0, 9, 10, 2), 32, 8, 2);
  EXPECT_TRUE(has_slot(10, 33.0, 32));
  alu(rtype(kSRL, 0, 10, 11, 3), 4, 32, 3);
  EXPECT_TRUE(has_slot(11, 4.125, 4));
  alu(rtype(kADDU, 8, 11, 12), 9, 5, 4);
  EXPECT_TRUE(has_slot(12, 9.375, 9));
  alu(rtype(kOR, 0, 12, 13), 9, 0, 9);
  EXPECT_TRUE(has_slot(13, 9.375, 9));
  alu(rtype(kMTLO, 13, 0, 0), 9, 9, 0);
  EXPECT_TRUE(has_slot(kPgxpRegLo, 9.375, 9));
  alu(rtype(kMFLO, 0, 0, 14), 9, 9, 0);
  EXPECT_TRUE(has_slot(14, 9.375, 9));
  // A row that makes no double drops the destination's.
  alu(rtype(kSLT, 8, 11, 14), 0, 5, 4);
  EXPECT_EQ(g_pgxp.reg_slots[14].generation, 0u);
  // Shifting bits out makes no double.
  slot(8, 5.25, 0x40000005);
  alu(rtype(kSLL, 0, 8, 9, 4), 0x00000050, 0x40000005, 4);
  EXPECT_EQ(g_pgxp.reg_slots[9].generation, 0u);
  // An integer-only sum makes none.
  alu(rtype(kADDU, 15, 16, 17), 9, 4, 5);
  EXPECT_EQ(g_pgxp.reg_slots[17].generation, 0u);
}

class PgxpMulDiv : public PgxpAlu {
 protected:
  void muldiv(uint32_t funct, uint32_t hi, uint32_t lo, uint32_t s, uint32_t t) {
    psx_pgxp_track_muldiv(&ctx, rtype(funct, 8, 9, 0), hi, lo, s, t);
  }
  bool lo_slot() { return g_pgxp.reg_slots[kPgxpRegLo].generation == g_pgxp.generation; }
};

TEST_F(PgxpMulDiv, ProductsAndQuotients) {
  psx_pgxp_set_cpu_mode(1);
  slot(8, 2.5, 2);
  muldiv(kMULT, 0, 6, 2, 3);
  ASSERT_TRUE(lo_slot());
  EXPECT_EQ(g_pgxp.reg_slots[kPgxpRegLo].precise, 7.5);
  EXPECT_TRUE(current(reg(kPgxpRegHi)));
  // A product that does not fit 32 bits.
  slot(8, 65536.5, 0x10000);
  muldiv(kMULT, 1, 0, 0x10000, 0x10000);
  EXPECT_FALSE(lo_slot());
  // Unsigned operands at or above 2^31.
  slot(8, 2.5, 2);
  muldiv(kMULTU, 1, 0xFFFFFFFE, 2, 0x80000000u);
  EXPECT_FALSE(lo_slot());
  muldiv(kDIV, 0, 0, 2, 4);
  ASSERT_TRUE(lo_slot());
  EXPECT_EQ(g_pgxp.reg_slots[kPgxpRegLo].precise, 0.625);
  // Division by zero and the one overflowing quotient.
  muldiv(kDIV, 2, 0xFFFFFFFF, 2, 0);
  EXPECT_FALSE(lo_slot());
  slot(8, -2147483648.0, 0x80000000u);
  muldiv(kDIV, 0, 0x80000000u, 0x80000000u, 0xFFFFFFFFu);
  EXPECT_FALSE(lo_slot());
  // Neither side precise: nothing.
  g_pgxp.reg_slots[8].generation = 0;
  muldiv(kMULT, 0, 6, 2, 3);
  EXPECT_FALSE(lo_slot());
}

TEST_F(PgxpAlu, GatesForwardOnlyWhileActive) {
  psx_unit_pgxp_track_alu(&ctx, itype(kLUI, 0, 8, 0x0078), 0x00780000, 0, 0);
  EXPECT_EQ(reg(8).flags, kPgxpXValid | kPgxpYValid);
  psx_pgxp_suspend();
  psx_unit_pgxp_track_alu(&ctx, itype(kLUI, 0, 9, 0x0078), 0x00780000, 0, 0);
  psx_unit_pgxp_track_store(&ctx, itype(0x2B, 4, 8, 0), 0x80001000, 0x00780000);
  EXPECT_EQ(reg(9).generation, 0u);
  EXPECT_EQ(psx_pgxp_cell_peek(0x80001000)->generation, 0u);
  psx_pgxp_resume();
  psx_unit_pgxp_track_store(&ctx, itype(0x2B, 4, 8, 0), 0x80001000, 0x00780000);
  psx_unit_pgxp_track_load(&ctx, itype(0x23, 4, 9, 0), 0x80001000, 0x00780000);
  EXPECT_EQ(reg(9).flags, kPgxpXValid | kPgxpYValid);
  psx_unit_pgxp_track_cop2(&ctx, cop2(4, 9, 14), 0x00780000, 0);
  EXPECT_EQ(g_pgxp.gte_data[14].flags, kPgxpXValid | kPgxpYValid);
  psx_unit_pgxp_track_muldiv(&ctx, rtype(kMULT, 8, 9, 0), 0, 0, 0x00780000, 0x00780000);
  EXPECT_TRUE(current(reg(kPgxpRegLo)));
}

}  // namespace
