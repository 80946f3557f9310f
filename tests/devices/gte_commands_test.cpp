// GTE commands against the slow reference, and the command-level cases.
//
// Case groups:
//   GteCommands.*MatchReference  every command on random register files,
//                                flags included, then with aspect/fov scaling
//   GteCommands.Division*        the division examples and the overflow rule
//   GteCommands.Mvmva*           the far-colour and substitute-matrix quirks
//   GteCommands.Avsz3Example     the worked AVSZ3 example
//   GteCommands.Hook*            the render-pass hook and its restore
//   GteCommands.Undefined*       undefined codes end the process with a message
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "codegen_abi/current_function.h"
#include "core/guest_context.h"
#include "debug/fatal.h"
#include "devices/gte.h"
#include "devices/gte_view.h"
#include "tests/devices/gte_reference.h"
#include "tests/support/machine.h"

namespace {

constexpr uint8_t kOps[22] = {0x01, 0x06, 0x0C, 0x10, 0x11, 0x12, 0x13, 0x14, 0x16, 0x1B, 0x1C,
                              0x1E, 0x20, 0x28, 0x29, 0x2A, 0x2D, 0x2E, 0x30, 0x3D, 0x3E, 0x3F};

uint32_t random_half(std::mt19937_64& rng) {
  static const uint16_t kEdges[] = {0, 1, 0x7FFF, 0x8000, 0xFFFF, 0x1000, 0xF000, 0x0FFF, 0x00FF};
  switch (rng() % 5) {
    case 0: return uint32_t(rng()) & 0xFFFF;
    case 1: return uint32_t(int32_t(rng() % 601) - 300) & 0xFFFF;
    case 2: return kEdges[rng() % (sizeof kEdges / sizeof kEdges[0])];
    case 3: return uint32_t(rng() % 0x1001);
    default: return uint32_t(rng() % 0x100);
  }
}

uint32_t random_word(std::mt19937_64& rng) {
  switch (rng() % 6) {
    case 0: return uint32_t(rng());
    case 1: return uint32_t(int32_t(rng() % 0x200001) - 0x100000);
    case 2: return 0;
    default: return random_half(rng) | random_half(rng) << 16;
  }
}

void random_registers(std::mt19937_64& rng, uint32_t* d, uint32_t* c) {
  for (int i = 0; i < 32; ++i) d[i] = random_word(rng), c[i] = random_word(rng);
}

uint32_t random_command(std::mt19937_64& rng, uint32_t op) {
  return (uint32_t(rng()) & 0x1FFFFC0u) | op;
}

// Runs one command through the executor and the reference on the same
// register file; reports the first differing word.
::testing::AssertionResult same_result(const uint32_t* d, const uint32_t* c, uint32_t command,
                                       const gte_ref::Gte& settings) {
  GuestCpuContext ctx{};
  std::memcpy(ctx.gte_data, d, 128);
  std::memcpy(ctx.gte_ctrl, c, 128);
  psx_gte_execute_uncharged(&ctx, command);

  gte_ref::Gte ref = settings;
  ref.load(d, c);
  if (!ref.run(command)) return ::testing::AssertionFailure() << "reference refused the command";
  uint32_t rd[32], rc[32];
  ref.store(rd, rc);
  for (int i = 0; i < 64; ++i) {
    uint32_t got = i < 32 ? ctx.gte_data[i] : ctx.gte_ctrl[i - 32];
    uint32_t want = i < 32 ? rd[i] : rc[i - 32];
    if (got != want) {
      char text[128];
      std::snprintf(text, sizeof text, "command 0x%07X: %s register %d is 0x%08X, reference 0x%08X", command,
                    i < 32 ? "data" : "control", i % 32, got, want);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

class GteCommands : public ::testing::Test {
 protected:
  void SetUp() override { test_reset_machine(); }
};

TEST_F(GteCommands, EveryCommandMatchesReference) {
  std::mt19937_64 rng(0x67E5EEDull);
  gte_ref::Gte plain;
  for (uint8_t op : kOps) {
    const uint32_t expected_flags = op == 0x06 ? 0x18000u : (op == 0x2D || op == 0x2E) ? 0x40000u : 0x01C00000u;
    uint32_t flag_bits_seen = 0;
    for (int n = 0; n < 20000; ++n) {
      uint32_t d[32], c[32];
      random_registers(rng, d, c);
      uint32_t command = random_command(rng, op);
      ASSERT_TRUE(same_result(d, c, command, plain)) << "case " << n;
      GuestCpuContext ctx{};
      std::memcpy(ctx.gte_data, d, 128);
      std::memcpy(ctx.gte_ctrl, c, 128);
      psx_gte_execute_uncharged(&ctx, command);
      flag_bits_seen |= ctx.gte_ctrl[31];
    }
    // The inputs must reach the saturation paths, or the comparison proves little.
    EXPECT_NE(flag_bits_seen & expected_flags, 0u) << "op 0x" << std::hex << int(op) << " never saturated";
  }
}

TEST_F(GteCommands, ProjectionWithAspectAndFovMatchesReference) {
  struct Scaling {
    int aspect_w, aspect_h, fov_mul, fov_div;
    int64_t num, den;
  };
  const Scaling kScalings[] = {
      {16, 9, 1, 1, 3, 4}, {21, 9, 1, 1, 4, 7}, {4, 3, 1000, 2000, 1, 1}, {16, 9, 1000, 1250, 3, 4},
      {16, 10, 1000, 1, 5, 6},
  };
  std::mt19937_64 rng(0xF0F0ull);
  for (const Scaling& s : kScalings) {
    psx_gte_set_aspect_ratio(s.aspect_w, s.aspect_h);
    psx_gte_set_fov_ratio(s.fov_mul, s.fov_div);
    gte_ref::Gte settings;
    settings.aspect_num = s.num, settings.aspect_den = s.den;
    settings.fov_num = s.fov_mul, settings.fov_den = s.fov_div;
    for (int n = 0; n < 20000; ++n) {
      uint32_t d[32], c[32];
      random_registers(rng, d, c);
      uint32_t command = random_command(rng, n % 2 ? 0x01 : 0x30);
      ASSERT_TRUE(same_result(d, c, command, settings)) << "case " << n << " aspect " << s.aspect_w << ":"
                                                        << s.aspect_h << " fov " << s.fov_mul << "/" << s.fov_div;
    }
  }
}

// Runs RTPS with H = h and SZ3 landing on z (V0 = 0, TRZ = z) and answers
// the quotient through MAC0 = DQB + DQA * q with DQA = 1, DQB = 0.
uint32_t divide_through_rtps(uint32_t h, uint32_t z, uint32_t* flag) {
  GuestCpuContext ctx{};
  ctx.gte_ctrl[7] = z;
  ctx.gte_ctrl[26] = h;
  ctx.gte_ctrl[27] = 1;
  psx_gte_execute_uncharged(&ctx, 0x00080001);  // RTPS, sf = 1
  *flag = ctx.gte_ctrl[31];
  return ctx.gte_data[24];
}

TEST_F(GteCommands, DivisionExamples) {
  uint32_t flag;
  EXPECT_EQ(divide_through_rtps(0x100, 0x100, &flag), 0x10000u);
  EXPECT_EQ(flag & (1u << 17), 0u);
  EXPECT_EQ(divide_through_rtps(0x100, 0x80, &flag), 0x1FFFFu);
  EXPECT_EQ(flag & 0x80020000u, 0x80020000u);  // bit 17 raises bit 31
  EXPECT_EQ(divide_through_rtps(0x100, 0x81, &flag), 0x1FC08u);
  EXPECT_EQ(flag & (1u << 17), 0u);
  EXPECT_EQ(divide_through_rtps(0, 0x1234, &flag), 0u);
}

TEST_F(GteCommands, DivisionStaysCloseToTheExactQuotient) {
  // The reciprocal method approximates h * 0x10000 / z; over the whole
  // domain it strays by less than 3 units (2.88 at worst), so a wrong table
  // entry, normalisation or rounding step shows up as a larger error.
  for (uint32_t h = 1; h < 0x10000; h += 37) {
    for (uint32_t z = h / 2 + 1; z < 0x10000; z += 53) {
      uint32_t flag;
      int64_t q = divide_through_rtps(h, z, &flag);
      int64_t scaled_error = q * int64_t(z) - (int64_t(h) << 16);  // (q - exact) * z
      if ((int64_t(h) << 16) >= int64_t(0x1FFFF) * z) continue;        // saturated
      ASSERT_LT(scaled_error < 0 ? -scaled_error : scaled_error, 3 * int64_t(z)) << "h " << h << " z " << z;
      ASSERT_EQ(flag & (1u << 17), 0u);
    }
  }
}

TEST_F(GteCommands, MvmvaFarColourKeepsOnlyFlagsOfTranslationAndFirstColumn) {
  GuestCpuContext ctx{};
  ctx.gte_ctrl[0] = 0x7FFF | (2u << 16);   // RT11 large, RT12 = 2
  ctx.gte_ctrl[1] = 3;                       // RT13 = 3
  ctx.gte_ctrl[21] = 0x7FFFFFFF;             // RFC huge
  ctx.gte_data[0] = 0x7FFF | (10u << 16);    // VX0 = 0x7FFF, VY0 = 10
  ctx.gte_data[1] = 20;                      // VZ0 = 20
  const uint32_t mvmva_rt_v0_fc = 0x12 | (0u << 17) | (0u << 15) | (2u << 13);
  psx_gte_execute_uncharged(&ctx, mvmva_rt_v0_fc);  // sf = 0
  EXPECT_EQ(int32_t(ctx.gte_data[25]), 2 * 10 + 3 * 20);  // MAC1 = RT12*VY + RT13*VZ only
  EXPECT_EQ(ctx.gte_data[9], uint32_t(2 * 10 + 3 * 20));
  EXPECT_NE(ctx.gte_ctrl[31] & (1u << 24), 0u);  // IR1 saturation from the discarded part
  EXPECT_NE(ctx.gte_ctrl[31] & (1u << 31), 0u);
}

TEST_F(GteCommands, MvmvaSubstituteMatrix) {
  GuestCpuContext ctx{};
  ctx.gte_data[6] = 0x10;           // R = 16 -> R << 4 = 256
  ctx.gte_data[8] = 5;              // IR0
  ctx.gte_data[9] = 1;              // IR1..IR3 = 1, 2, 3
  ctx.gte_data[10] = 2;
  ctx.gte_data[11] = 3;
  ctx.gte_ctrl[1] = 7;              // RT13
  ctx.gte_ctrl[2] = 11;             // RT22
  psx_gte_execute_uncharged(&ctx, 0x12 | (3u << 17) | (3u << 15) | (3u << 13));
  EXPECT_EQ(int32_t(ctx.gte_data[25]), -256 * 1 + 256 * 2 + 5 * 3);
  EXPECT_EQ(int32_t(ctx.gte_data[26]), 7 * (1 + 2 + 3));
  EXPECT_EQ(int32_t(ctx.gte_data[27]), 11 * (1 + 2 + 3));
}

TEST_F(GteCommands, Avsz3Example) {
  GuestCpuContext ctx{};
  ctx.gte_ctrl[29] = 0x155;
  ctx.gte_data[17] = ctx.gte_data[18] = ctx.gte_data[19] = 0x1000;
  psx_gte_execute_uncharged(&ctx, 0x2D);
  EXPECT_EQ(ctx.gte_data[24], 0x3FF000u);
  EXPECT_EQ(ctx.gte_data[7], 0x3FFu);
  EXPECT_EQ(ctx.gte_ctrl[31], 0u);
}

TEST_F(GteCommands, CommandNormalisesRegistersItDoesNotTouch) {
  GuestCpuContext ctx{};
  ctx.gte_data[1] = 0x0001FFFF;   // VZ0 raw with junk above bit 15
  ctx.gte_data[15] = 0x12345678;  // SXYP out of step with SXY2
  ctx.gte_ctrl[26] = 0x0000FFFF;  // H stored unextended
  ctx.gte_ctrl[31] = 0xFFFFFFFF;  // FLAG is cleared by every command
  psx_gte_execute_uncharged(&ctx, 0x28);  // SQR
  EXPECT_EQ(ctx.gte_data[1], 0xFFFFFFFFu);
  EXPECT_EQ(ctx.gte_data[15], ctx.gte_data[14]);
  EXPECT_EQ(ctx.gte_ctrl[26], 0xFFFFFFFFu);
  EXPECT_EQ(ctx.gte_ctrl[31], 0u);
}

int g_hook_calls;
int rewriting_hook(GuestCpuContext* ctx, uint32_t, uint32_t flags) {
  ++g_hook_calls;
  EXPECT_EQ(flags & 0xFF, 1u);
  ctx->gte_ctrl[7] = 0x4000;  // push the vertex away for this command only
  return 1;
}
int keeping_hook(GuestCpuContext* ctx, uint32_t, uint32_t) {
  ++g_hook_calls;
  ctx->gte_ctrl[7] = 0x4000;
  return 0;
}

TEST_F(GteCommands, HookRewritesViewForOneProjectionThenRestores) {
  GuestCpuContext ctx{};
  ctx.gte_ctrl[0] = ctx.gte_ctrl[2] = ctx.gte_ctrl[4] = 0x1000;
  ctx.gte_ctrl[7] = 0x100;  // TRZ
  ctx.gte_ctrl[26] = 0x100;
  g_gte_command_hook = rewriting_hook;
  g_hook_calls = 0;
  psx_gte_execute(&ctx, 0x00080001);
  EXPECT_EQ(g_hook_calls, 1);
  EXPECT_EQ(ctx.gte_data[19], 0x4000u);  // SZ3 from the rewritten TRZ
  EXPECT_EQ(ctx.gte_ctrl[7], 0x100u);    // put back
  psx_gte_execute(&ctx, 0x28);           // not a projection: no hook call
  EXPECT_EQ(g_hook_calls, 1);

  g_gte_command_hook = keeping_hook;
  psx_gte_execute(&ctx, 0x00080030);
  EXPECT_EQ(g_hook_calls, 2);
  EXPECT_EQ(ctx.gte_ctrl[7], 0x4000u);  // answer 0: the rewrite stays
}

using GteCommandsDeathTest = GteCommands;

void print_fatal_reason_at_exit() { std::fprintf(stderr, "fatal reason: %s\n", psx_fatal_reason()); }

TEST_F(GteCommandsDeathTest, UndefinedCommandEndsProcessNamingWordAndFunction) {
  // The stand-in fatal routine exits without printing; the child prints the
  // stored reason on its way out so the message can be checked.
  GuestCpuContext ctx{};
  psx_current_function = 0x80012340;
  EXPECT_EXIT(
      {
        std::atexit(print_fatal_reason_at_exit);
        psx_gte_execute(&ctx, 0x0180001A);
      },
      ::testing::ExitedWithCode(1), "fatal reason: GTE: undefined command word 0x180001A .opcode 0x1A. in function 0x80012340\n");
  ctx.pc = 0x80040000;  // the interpreter's pc is named too
  EXPECT_EXIT(
      {
        std::atexit(print_fatal_reason_at_exit);
        psx_gte_execute(&ctx, 0x00000000);
      },
      ::testing::ExitedWithCode(1), "command word 0x0000000 .opcode 0x00. in function 0x80012340 at pc 0x80040000");
}

}  // namespace
