// PGXP GTE register shadows, and the GTE program of tests/guest run
// through the tracking hooks.
//
// Case groups:
//   PgxpGte.DataWrites*     CPU writes of data registers, the FIFO and its suspension
//   PgxpGte.Project*        the double-precision projection and its agreement test
//   PgxpGte.Mvmva*          CPU-mode doubles of MVMVA, and their invalidation by commands
//   PgxpGte.Nclip*          the precise cross product
//   PgxpGuestGte.*          the guest program's hook sequence, driven instruction by instruction
#include <cmath>
#include <cstring>

#include "core/memory_map.h"
#include "devices/gte.h"
#include "devices/gte_caches.h"
#include "tests/devices/pgxp_fixture.h"
#include "tests/support/guest_program.h"

namespace {

using namespace pgxp_test;

class PgxpGte : public PgxpTest {
 protected:
  PgxpCell& data(uint32_t n) { return g_pgxp.gte_data[n]; }
  bool slot_live(uint32_t n) { return g_pgxp.gte_data_slots[n].generation == g_pgxp.generation; }
};

TEST_F(PgxpGte, DataWritesRefreshCellsAndMoveTheFifo) {
  psx_pgxp_sxy_push(fx(1.5), fx(2.5), 10, word(1, 2));
  psx_pgxp_sxy_push(fx(3.5), fx(4.5), 20, word(3, 4));
  // SXY2 written by the CPU: fresh, mirrored into SXYP.
  psx_gte_write_data(&ctx, 14, word(7, 8));
  EXPECT_EQ(data(14).value, word(7, 8));
  EXPECT_EQ(data(14).flags, 0);
  EXPECT_EQ(data(15).value, word(7, 8));
  EXPECT_EQ(data(13).x, fx(1.5));
  // SXYP pushes the FIFO.
  psx_gte_write_data(&ctx, 15, word(9, 9));
  EXPECT_EQ(data(12).x, fx(1.5));
  EXPECT_EQ(data(13).value, word(7, 8));
  EXPECT_EQ(data(14).value, word(9, 9));
  // Every other data register gets a fresh cell too.
  data(9) = precise_cell(5, fx(5.5), 0);
  psx_gte_write_data(&ctx, 9, 6);
  EXPECT_EQ(data(9).value, 6u);
  EXPECT_EQ(data(9).flags, 0);
  // While suspended the FIFO shadow is left alone.
  psx_pgxp_suspend();
  psx_gte_write_data(&ctx, 15, word(11, 11));
  psx_pgxp_resume();
  EXPECT_EQ(data(14).value, word(9, 9));
}

TEST_F(PgxpGte, PushAttachesPerspectiveOnlyWithProjectionCorrection) {
  const float record[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  psx_pgxp_sxy_push(fx(1.5), fx(2.5), 0, word(1, 2));
  psx_pgxp_sxy_attach_perspective(record);
  EXPECT_EQ(data(15).flags, kPgxpXValid | kPgxpYValid) << "no depth, no perspective";
  psx_pgxp_set_projection_correction(1);
  psx_pgxp_sxy_push(fx(1.5), fx(2.5), 30, word(1, 2));
  psx_pgxp_sxy_attach_perspective(record);
  EXPECT_EQ(data(15).flags, kPgxpXValid | kPgxpYValid | kPgxpZValid | kPgxpPerspValid);
  float out[4] = {};
  ASSERT_EQ(psx_pgxp_sxy_slot_perspective(3, word(1, 2), out), 1);
  EXPECT_EQ(out[2], 3.0f);
  EXPECT_EQ(psx_pgxp_sxy_slot_perspective(4, word(1, 2), out), 0);
}

TEST_F(PgxpGte, ProjectPreciseRefusesWhatItCannotRecompute) {
  // 100 / 300 * 200 + 160 px; m = sums before the shift (12 fraction bits).
  const int64_t m1 = 100 << 12, m2 = 50 << 12, m3 = 300 << 12;
  int32_t x = 0, y = 0;
  ASSERT_EQ(psx_pgxp_project_precise(m1, m2, m3, 12, 100, 50, 300, 200, 160 << 16, 120 << 16, 1, 1, &x, &y), 1);
  EXPECT_NEAR(x / 65536.0, 160 + 200.0 / 3.0, 1.0 / 65536);
  EXPECT_NEAR(y / 65536.0, 120 + 100.0 / 3.0, 1.0 / 65536);
  EXPECT_EQ(psx_pgxp_project_precise(m1, m2, m3, 0, 100, 50, 300, 200, 0, 0, 1, 1, &x, &y), 0) << "shift 0";
  EXPECT_EQ(psx_pgxp_project_precise(m1, m2, m3, 12, 100, 50, 300, 200, 0, 0, 1, 0, &x, &y), 0) << "den 0";
  EXPECT_EQ(psx_pgxp_project_precise(m1, m2, m3, 12, 100, 50, 300, 200, 0, 0, 1, -3, &x, &y), 0) << "den < 0";
  EXPECT_EQ(psx_pgxp_project_precise(m1, m2, 0, 12, 100, 50, 0, 200, 0, 0, 1, 1, &x, &y), 0) << "SZ3 0";
  EXPECT_EQ(psx_pgxp_project_precise(m1, m2, m3, 12, 100, 50, 300, 600, 0, 0, 1, 1, &x, &y), 0) << "H >= 2 SZ3";
  EXPECT_EQ(psx_pgxp_project_precise(m1, m2, m3, 12, 99, 50, 300, 200, 0, 0, 1, 1, &x, &y), 0) << "IR1 saturated";
}

TEST_F(PgxpGte, ProjectionAgreementUsesTheWindowWithPreserveProjection) {
  const uint32_t sxy = word(100, 50);
  EXPECT_EQ(psx_pgxp_projection_agrees(fx(103.7), fx(50.2), sxy), 0);
  psx_pgxp_set_preserve_projection(1);
  EXPECT_EQ(psx_pgxp_projection_agrees(fx(103.7), fx(50.2), sxy), 1);
  EXPECT_EQ(psx_pgxp_projection_agrees(fx(106.0), fx(50.2), sxy), 0);
  // A saturated coordinate gets only the strict form.
  EXPECT_EQ(psx_pgxp_projection_agrees(fx(1024.5), fx(50.2), word(1023, 50)), 0);
  PgxpStats st{};
  psx_pgxp_stats_copy(&st);
  EXPECT_EQ(st.ppp_produced, 1u);
  EXPECT_EQ(st.ppp_window_fallback, 3u);
}

class PgxpGteCommands : public PgxpGte {
 protected:
  void SetUp() override {
    PgxpGte::SetUp();
    psx_pgxp_set_cpu_mode(1);
    ctx.gte_ctrl[0] = 0x1000;  // identity rotation
    ctx.gte_ctrl[2] = 0x1000;
    ctx.gte_ctrl[4] = 0x1000;
    for (uint32_t i = 0; i < 3; ++i) {
      ctx.gte_data[9 + i] = i + 1;
      g_pgxp.gte_data_slots[9 + i] = PgxpDoubleSlot{i + 1.5, i + 1, g_pgxp.generation};
    }
  }
  static uint32_t mvmva(uint32_t mx, uint32_t v, uint32_t cv) { return 0x12 | 1u << 19 | mx << 17 | v << 15 | cv << 13; }
};

TEST_F(PgxpGteCommands, MvmvaMakesDoublesFromPreciseInputs) {
  psx_gte_execute_uncharged(&ctx, mvmva(0, 3, 3));  // RT * IR, no translation
  ASSERT_TRUE(slot_live(25));
  EXPECT_EQ(g_pgxp.gte_data_slots[25].precise, 1.5);
  EXPECT_EQ(g_pgxp.gte_data_slots[27].precise, 3.5);
  ASSERT_TRUE(slot_live(9));
  EXPECT_EQ(g_pgxp.gte_data_slots[10].precise, 2.5);
  EXPECT_TRUE(current(data(25)));
  EXPECT_EQ(data(25).value, 1u);
  // NCLIP keeps IR and MAC doubles; only MAC0's goes.
  g_pgxp.gte_data_slots[24] = PgxpDoubleSlot{1.0, 0, g_pgxp.generation};
  psx_gte_execute_uncharged(&ctx, 0x06);
  EXPECT_FALSE(slot_live(24));
  EXPECT_TRUE(slot_live(9));
  EXPECT_TRUE(slot_live(25));
  // RTPS drops them.
  ctx.gte_ctrl[26] = 200;
  ctx.gte_data[1] = 300;
  psx_gte_execute_uncharged(&ctx, 0x00080001);
  EXPECT_FALSE(slot_live(9));
  EXPECT_FALSE(slot_live(25));
  EXPECT_FALSE(slot_live(24));
}

TEST_F(PgxpGteCommands, MvmvaWithFarColourOrNoMatrixMakesNoDoubles) {
  for (uint32_t cmd : {mvmva(0, 3, 2), mvmva(3, 3, 3)}) {
    for (uint32_t i = 0; i < 3; ++i) g_pgxp.gte_data_slots[9 + i] = PgxpDoubleSlot{i + 1.5, i + 1, g_pgxp.generation};
    psx_gte_execute_uncharged(&ctx, cmd);
    EXPECT_FALSE(slot_live(25)) << std::hex << cmd;
    EXPECT_FALSE(slot_live(9)) << std::hex << cmd;
    EXPECT_TRUE(current(data(25)));
  }
  // Without CPU mode neither.
  psx_pgxp_set_cpu_mode(0);
  for (uint32_t i = 0; i < 3; ++i) g_pgxp.gte_data_slots[9 + i] = PgxpDoubleSlot{i + 1.5, i + 1, g_pgxp.generation};
  psx_gte_execute_uncharged(&ctx, mvmva(0, 3, 3));
  EXPECT_FALSE(slot_live(25));
}

TEST_F(PgxpGte, NclipCrossProductFromThePreciseFifo) {
  psx_pgxp_set_tolerance(-1.0f);
  psx_pgxp_sxy_push(fx(0.5), fx(0.5), 1, word(0, 0));
  psx_pgxp_sxy_push(fx(10.5), fx(0.5), 1, word(10, 0));
  psx_pgxp_sxy_push(fx(0.5), fx(10.25), 1, word(0, 10));
  const uint32_t words[3] = {word(0, 0), word(10, 0), word(0, 10)};
  int64_t area = 0;
  ASSERT_EQ(psx_pgxp_nclip_precise(words, &area), 1);
  EXPECT_EQ(area, int64_t(fx(9.75)) * fx(10.0));
  const uint32_t other[3] = {word(0, 0), word(10, 0), word(0, 11)};
  EXPECT_EQ(psx_pgxp_nclip_precise(other, &area), 0);
  PgxpStats st{};
  psx_pgxp_stats_copy(&st);
  EXPECT_EQ(st.nclip_precise, 1u);
  EXPECT_EQ(st.produced, 3u);
}

TEST_F(PgxpGte, NclipCullingCorrectsACollinearIntegerArea) {
  psx_pgxp_set_tolerance(-1.0f);
  psx_gte_set_geometry_correction(1);
  const uint32_t words[3] = {word(0, 0), word(10, 0), word(20, 0)};
  for (int culling : {1, 0}) {
    SCOPED_TRACE(culling);
    psx_pgxp_set_culling(culling);
    // The middle vertex 0.015 px low: a tracked area of about -0.3 (32.32).
    psx_pgxp_sxy_push(0, 0, 1, words[0]);
    psx_pgxp_sxy_push(fx(10.0), 983, 1, words[1]);
    psx_pgxp_sxy_push(fx(20.0), 0, 1, words[2]);
    for (int i = 0; i < 3; ++i) ctx.gte_data[12 + i] = words[i];
    ctx.gte_data[15] = words[2];
    psx_gte_execute_uncharged(&ctx, 0x06);
    EXPECT_EQ(int32_t(ctx.gte_data[24]), culling != 0 ? -1 : 0);
  }
  PgxpStats st{};
  psx_pgxp_stats_copy(&st);
  EXPECT_EQ(st.nclip_disagree, 2u);
  EXPECT_EQ(st.nclip_corrected, 1u);
}

// ---- The guest GTE program through the hooks --------------------------------------
// Runs tests/guest/pgxp_gte.s the way the interpreter does: each instruction
// takes effect, then its tracking hook gets the instruction word.  (The same
// program through the interpreter itself is the interpreter's test.)

class PgxpGuestGte : public PgxpTest {
 protected:
  uint32_t gpr[32] = {};
  uint32_t load32(uint32_t a) {
    uint32_t v = 0;
    std::memcpy(&v, psx_mem_ram_base() + (a & 0x1FFFFF), 4);
    return v;
  }
  void store(uint32_t a, uint32_t v, int width) { std::memcpy(psx_mem_ram_base() + (a & 0x1FFFFF), &v, width); }

  // Returns the number of instructions run before BREAK; fails on anything
  // the program does not use.
  int run(uint32_t pc) {
    for (int n = 0; n < 200; ++n, pc += 4) {
      const uint32_t w = load32(pc);
      const uint32_t op = w >> 26, rs = (w >> 21) & 31, rt = (w >> 16) & 31, rd = (w >> 11) & 31;
      const uint32_t simm = uint32_t(int32_t(int16_t(w))), zimm = w & 0xFFFF;
      const uint32_t addr = gpr[rs] + simm;
      uint32_t v = 0;
      switch (op) {
        case 0x00:
          if ((w & 0x3F) == 0x0D) return n;  // BREAK
          EXPECT_EQ(w, 0u) << "only NOP among SPECIAL";
          psx_pgxp_track_alu(&ctx, w, 0, 0, 0);
          break;
        case 0x09: v = gpr[rs] + simm; gpr[rt] = v; psx_pgxp_track_alu(&ctx, w, v, gpr[rs], simm); break;
        case 0x0C: v = gpr[rs] & zimm; psx_pgxp_track_alu(&ctx, w, v, gpr[rs], zimm); gpr[rt] = v; break;
        case 0x0D: v = gpr[rs] | zimm; psx_pgxp_track_alu(&ctx, w, v, gpr[rs], zimm); gpr[rt] = v; break;
        case 0x0F: v = zimm << 16; gpr[rt] = v; psx_pgxp_track_alu(&ctx, w, v, 0, 0); break;
        case 0x12:
          if (rs >= 16) {
            psx_gte_execute(&ctx, w & 0x1FFFFFF);
          } else if (rs == 0) {
            v = psx_gte_read_data(&ctx, rd);
            gpr[rt] = v;
            psx_pgxp_track_cop2(&ctx, w, v, 0);
          } else if (rs == 6) {
            psx_gte_write_control(&ctx, rd, gpr[rt]);
            psx_pgxp_track_cop2(&ctx, w, gpr[rt], 0);
          } else {
            ADD_FAILURE() << "COP2 form " << rs;
          }
          break;
        case 0x21: v = uint32_t(int32_t(int16_t(load32(addr & ~3u) >> (8 * (addr & 2))))); gpr[rt] = v;
          psx_pgxp_track_load(&ctx, w, addr, v); break;
        case 0x29: store(addr, gpr[rt], 2); psx_pgxp_track_store(&ctx, w, addr, gpr[rt]); break;
        case 0x2B: store(addr, gpr[rt], 4); psx_pgxp_track_store(&ctx, w, addr, gpr[rt]); break;
        case 0x32: v = load32(addr); psx_gte_write_data(&ctx, rt, v); psx_pgxp_track_cop2(&ctx, w, v, addr); break;
        case 0x3A:
          v = psx_gte_read_data(&ctx, rt);
          store(addr, v, 4);
          psx_pgxp_note_sxy_write(addr, rt);
          psx_pgxp_track_cop2(&ctx, w, v, addr);
          break;
        default: ADD_FAILURE() << "opcode " << op; return n;
      }
      gpr[0] = 0;
    }
    ADD_FAILURE() << "no BREAK";
    return -1;
  }
};

TEST_F(PgxpGuestGte, PacketWordsLookUpThePreciseProjection) {
  const GuestProgram p = load_guest_program("pgxp_gte");
  install_guest_program(p);
  psx_pgxp_set_tolerance(-1.0f);  // start-up's default without a tolerance setting
  ASSERT_GT(run(p.base), 20);
  const uint32_t packet = p.symbol("pgxp_packet");
  const uint32_t sxy = load32(packet);
  // 160 + 100 * 200 / 300 and 120 + 50 * 200 / 300.
  ASSERT_EQ(sxy, word(226, 153));
  EXPECT_EQ(load32(packet + 4), sxy);
  for (uint32_t a : {packet, packet + 4}) {
    SCOPED_TRACE(a - packet);
    int32_t x = 0, y = 0;
    uint16_t z = 0;
    ASSERT_EQ(psx_pgxp_word_lookup(a, sxy, &x, &y, &z), 1);
    EXPECT_NEAR(x / 65536.0, 160 + 200.0 / 3.0, 0.01);
    EXPECT_NEAR(y / 65536.0, 120 + 100.0 / 3.0, 0.01);
    EXPECT_EQ(z, 300);
    int16_t vz = 0;
    EXPECT_EQ(psx_pgxp_lookup_vertex(a, sxy, 226, 153, &x, &y, &vz), 2);
    EXPECT_NEAR(x / 65536.0, 226.667, 0.01);
  }
  // LH + ANDI 0x7FF + SH kept the sub-pixel x of the masked halfword.
  int32_t x = 0;
  uint16_t flags = 0;
  ASSERT_EQ(psx_pgxp_shadow_query(0, packet + 8, nullptr, nullptr, &flags, &x, nullptr, nullptr), 1);
  EXPECT_EQ(load32(packet + 8), 226u);
  EXPECT_EQ(flags & kPgxpXValid, kPgxpXValid);
  EXPECT_NEAR(x / 65536.0, 226.667, 0.01);
  PgxpStats st{};
  psx_pgxp_stats_copy(&st);
  EXPECT_EQ(st.produced, 1u);
  EXPECT_EQ(st.swc2_stores, 1u);
}

}  // namespace
