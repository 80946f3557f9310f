// Shared fixture of the PGXP tests: a reset machine with PGXP enabled,
// MIPS instruction encoders and shadow builders.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "core/guest_context.h"
#include "devices/pgxp.h"
#include "tests/support/machine.h"

namespace pgxp_test {

inline uint32_t itype(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) {
  return op << 26 | rs << 21 | rt << 16 | (imm & 0xFFFF);
}
inline uint32_t rtype(uint32_t funct, uint32_t rs, uint32_t rt, uint32_t rd, uint32_t sa = 0) {
  return rs << 21 | rt << 16 | rd << 11 | sa << 6 | funct;
}
inline uint32_t cop2(uint32_t rs_field, uint32_t rt, uint32_t rd) { return 0x12u << 26 | rs_field << 21 | rt << 16 | rd << 11; }

// 16.16 from pixels.
constexpr int32_t fx(double px) { return int32_t(px * 65536.0); }

// A current cell for v with precise x and y (and depth z when non-zero).
inline PgxpCell precise_cell(uint32_t v, int32_t x, int32_t y, int16_t z = 0, uint16_t extra = 0) {
  PgxpCell c{};
  c.x = x;
  c.y = y;
  c.z = z;
  c.flags = uint16_t(kPgxpXValid | kPgxpYValid | (z != 0 ? kPgxpZValid : 0) | extra);
  c.value = v;
  c.generation = g_pgxp.generation;
  return c;
}

inline uint32_t word(int16_t lo, int16_t hi) { return uint32_t(uint16_t(lo)) | uint32_t(uint16_t(hi)) << 16; }

class PgxpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_reset_machine();
    ASSERT_EQ(psx_pgxp_set_enabled(1), 1);
  }
  PgxpCell& reg(uint32_t n) { return g_pgxp.regs[n]; }
  PgxpCell* mem(uint32_t address) { return psx_pgxp_cell_peek(address); }
  bool current(const PgxpCell& c) { return c.generation == g_pgxp.generation; }
  GuestCpuContext ctx{};
};

}  // namespace pgxp_test
