// Widescreen sites in interpreted code.  Case groups:
//   - the backdrop clip scanner: guest sequences -> the sites found (kind,
//     delta), including the sign-fix skip, the J and JAL trace rules, and
//     each reason for finding nothing;
//   - the backward traces on their own (depth, r0, moves, calls, branches);
//   - clip sites applied by mips_interpret: the edge moved, the record, the
//     noted range, the cache and its rescans;
//   - the site hooks at ALU, compare, branch, load and store instructions:
//     widened, not widened (E = 0) and with the gate closed.
#include "core/interp_widescreen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/code_text_guard.h"
#include "core/guest_context.h"
#include "core/interpreter.h"
#include "core/memory_bus.h"
#include "core/memory_map.h"
#include "gpu/widescreen.h"
#include "gpu/ws_sites.h"
#include "tests/support/machine.h"

namespace {

// ---- Encoders ----
enum : uint32_t { zero = 0, v0 = 2, v1 = 3, a0 = 4, a1 = 5, t0 = 8, t1, t2, t3, t4, t5, t6, t7, s0 = 16, s2 = 18 };

uint32_t R(uint32_t rs, uint32_t rt, uint32_t rd, uint32_t sa, uint32_t fn) {
  return (rs << 21) | (rt << 16) | (rd << 11) | (sa << 6) | fn;
}
uint32_t I(uint32_t op, uint32_t rs, uint32_t rt, int32_t imm) {
  return (op << 26) | (rs << 21) | (rt << 16) | (uint32_t(imm) & 0xFFFF);
}
uint32_t lui(uint32_t rt, uint32_t imm) { return I(0x0F, 0, rt, int32_t(imm)); }
uint32_t ori(uint32_t rt, uint32_t rs, uint32_t imm) { return I(0x0D, rs, rt, int32_t(imm)); }
uint32_t addiu(uint32_t rt, uint32_t rs, int32_t imm) { return I(0x09, rs, rt, imm); }
uint32_t addi(uint32_t rt, uint32_t rs, int32_t imm) { return I(0x08, rs, rt, imm); }
uint32_t slti(uint32_t rt, uint32_t rs, int32_t imm) { return I(0x0A, rs, rt, imm); }
uint32_t sltiu(uint32_t rt, uint32_t rs, int32_t imm) { return I(0x0B, rs, rt, imm); }
uint32_t lh(uint32_t rt, uint32_t base, int32_t off) { return I(0x21, base, rt, off); }
uint32_t lhu(uint32_t rt, uint32_t base, int32_t off) { return I(0x25, base, rt, off); }
uint32_t lw(uint32_t rt, uint32_t base, int32_t off) { return I(0x23, base, rt, off); }
uint32_t sh(uint32_t rt, uint32_t base, int32_t off) { return I(0x29, base, rt, off); }
uint32_t beq(uint32_t rs, uint32_t rt, int32_t off) { return I(0x04, rs, rt, off); }
uint32_t bne(uint32_t rs, uint32_t rt, int32_t off) { return I(0x05, rs, rt, off); }
uint32_t blez(uint32_t rs, int32_t off) { return I(0x06, rs, 0, off); }
uint32_t bltz(uint32_t rs, int32_t off) { return I(0x01, rs, 0, off); }
uint32_t bgez(uint32_t rs, int32_t off) { return I(0x01, rs, 1, off); }
uint32_t j(uint32_t target) { return (0x02u << 26) | ((target >> 2) & 0x3FFFFFF); }
uint32_t jal(uint32_t target) { return (0x03u << 26) | ((target >> 2) & 0x3FFFFFF); }
uint32_t jr(uint32_t rs) { return R(rs, 0, 0, 0, 0x08); }
uint32_t jalr(uint32_t rs) { return R(rs, 0, 31, 0, 0x09); }
uint32_t mult(uint32_t rs, uint32_t rt) { return R(rs, rt, 0, 0, 0x18); }
uint32_t mfhi(uint32_t rd) { return R(0, 0, rd, 0, 0x10); }
uint32_t sra(uint32_t rd, uint32_t rt, uint32_t sa) { return R(0, rt, rd, sa, 0x03); }
uint32_t sll(uint32_t rd, uint32_t rt, uint32_t sa) { return R(0, rt, rd, sa, 0x00); }
uint32_t addu(uint32_t rd, uint32_t rs, uint32_t rt) { return R(rs, rt, rd, 0, 0x21); }
uint32_t subu(uint32_t rd, uint32_t rs, uint32_t rt) { return R(rs, rt, rd, 0, 0x23); }
uint32_t or_(uint32_t rd, uint32_t rs, uint32_t rt) { return R(rs, rt, rd, 0, 0x25); }
uint32_t slt(uint32_t rd, uint32_t rs, uint32_t rt) { return R(rs, rt, rd, 0, 0x2A); }
uint32_t sltu(uint32_t rd, uint32_t rs, uint32_t rt) { return R(rs, rt, rd, 0, 0x2B); }
constexpr uint32_t nop = 0;

constexpr uint32_t kBase = 0x80100000u;  // where test code lies
constexpr uint32_t kFar = 0x80180000u;   // a jump target outside the window

void put(uint32_t address, const std::vector<uint32_t>& words) {
  for (uint32_t w : words) {
    std::memcpy(psx_mem_ram_base() + (address & g_mem.ram_mask), &w, 4);
    address += 4;
  }
}

// The screen x from the scratchpad, the multiplier, MULT, MFHI and the SRA
// that leaves the quotient in t4: words 0 to 6.
std::vector<uint32_t> divide_prologue() {
  return {lui(t0, 0x1F80), lh(t1, t0, 0x176), lui(t2, 0x6666), ori(t2, t2, 0x6667), mult(t1, t2), mfhi(t3),
          sra(t4, t3, 5)};
}

std::vector<uint32_t> with(std::vector<uint32_t> head, std::initializer_list<uint32_t> tail) {
  head.insert(head.end(), tail);
  return head;
}

struct ExpectedSite {
  uint32_t index;
  int32_t kind, delta;
};

struct ScanCase {
  const char* name;
  std::vector<uint32_t> words;
  std::vector<ExpectedSite> sites;
};

std::vector<ScanCase> scan_cases() {
  const std::vector<uint32_t> p = divide_prologue();
  std::vector<uint32_t> sign_fix = with(p, {addu(t7, t4, zero), sll(t4, t4, 16), bgez(t4, 3), addiu(t4, t7, 5),
                                            addu(t7, zero, zero), addiu(t4, t7, 5), addiu(t5, t4, 16),
                                            addiu(t6, t4, 48), jr(31), nop});
  std::vector<uint32_t> far_adds = p;
  for (int i = 0; i < 8; i++) far_adds.push_back(nop);
  far_adds.insert(far_adds.end(), {addiu(t5, t4, 16), addiu(t6, t4, 48)});
  return {
      {"two adds, smaller first", with(p, {addiu(t5, t4, 16), addiu(t6, t4, 48), jr(31), nop}),
       {{7, 1, 32}, {8, 2, 32}}},
      {"two adds, larger first", with(p, {addiu(t5, t4, 48), addiu(t6, t4, 16), jr(31), nop}),
       {{7, 2, 32}, {8, 1, 32}}},
      {"ADDI counts as an add", with(p, {addi(t5, t4, -8), addi(t6, t4, 8)}), {{7, 1, 16}, {8, 2, 16}}},
      {"equal immediates", with(p, {addiu(t5, t4, 16), addiu(t6, t4, 16)}), {}},
      {"constant in rs of the MULT",
       {lui(t0, 0x1F80), lh(t1, t0, 0x176), lui(t2, 0x6666), ori(t2, t2, 0x6667), mult(t2, t1), mfhi(t3),
        sra(t4, t3, 5), addiu(t5, t4, 16), addiu(t6, t4, 48)},
       {{7, 1, 32}, {8, 2, 32}}},
      {"screen x through an ADDIU and an ADDU",
       {lui(t0, 0x1F80), lh(t7, t0, 0x176), addiu(t7, t7, -8), addu(t1, s0, t7), lui(t2, 0x6666),
        ori(t2, t2, 0x6667), mult(t1, t2), mfhi(t3), sra(t4, t3, 5), addiu(t5, t4, 16), addiu(t6, t4, 48)},
       {{9, 1, 32}, {10, 2, 32}}},
      {"a move of q is A with 0", with(p, {addu(t5, t4, zero), addiu(t6, t4, 32)}), {{7, 1, 32}, {8, 2, 32}}},
      {"a move of q after A is B with 0", with(p, {addiu(t5, t4, 16), or_(t6, zero, t4)}),
       {{7, 2, 16}, {8, 1, 16}}},
      {"a move into rA changes nothing", with(p, {addiu(t5, t4, 16), addu(t5, t4, zero), addiu(t6, t4, 48)}),
       {{7, 1, 32}, {9, 2, 32}}},
      {"the quotient renamed by an ADDU", with(p, {addu(t7, t4, s0), addiu(t5, t7, 16), addiu(t6, t7, 48)}),
       {{8, 1, 32}, {9, 2, 32}}},
      {"the sign fix is skipped", sign_fix, {{13, 1, 32}, {14, 2, 32}}},
      {"B in a J's delay slot", with(p, {addiu(t5, t4, 16), j(kFar), addiu(t6, t4, 48)}), {{7, 1, 32}, {9, 2, 32}}},
      {"a JR stops before its delay slot", with(p, {addiu(t5, t4, 16), jr(31), addiu(t6, t4, 48)}), {}},
      {"A writing q gives up", with(p, {addiu(t4, t4, 16), addiu(t6, t4, 48)}), {}},
      {"rA overwritten stops", with(p, {addiu(t5, t4, 16), sll(t5, t5, 1), addiu(t6, t4, 48)}), {}},
      {"adds beyond eight words", far_adds, {}},
      {"MULT of a register with itself",
       {lui(t0, 0x1F80), lh(t2, t0, 0x176), lui(t2, 0x6666), ori(t2, t2, 0x6667), mult(t2, t2), mfhi(t3),
        sra(t4, t3, 5), addiu(t5, t4, 16), addiu(t6, t4, 48)},
       {}},
      {"another multiplier",
       {lui(t0, 0x1F80), lh(t1, t0, 0x176), lui(t2, 0x6666), ori(t2, t2, 0x6666), mult(t1, t2), mfhi(t3),
        sra(t4, t3, 5), addiu(t5, t4, 16), addiu(t6, t4, 48)},
       {}},
      {"another scratchpad word",
       {lui(t0, 0x1F80), lh(t1, t0, 0x174), lui(t2, 0x6666), ori(t2, t2, 0x6667), mult(t1, t2), mfhi(t3),
        sra(t4, t3, 5), addiu(t5, t4, 16), addiu(t6, t4, 48)},
       {}},
      {"shift other than 5",
       {lui(t0, 0x1F80), lh(t1, t0, 0x176), lui(t2, 0x6666), ori(t2, t2, 0x6667), mult(t1, t2), mfhi(t3),
        sra(t4, t3, 4), addiu(t5, t4, 16), addiu(t6, t4, 48)},
       {}},
      {"a branch between MULT and MFHI",
       {lui(t0, 0x1F80), lh(t1, t0, 0x176), lui(t2, 0x6666), ori(t2, t2, 0x6667), mult(t1, t2), beq(a0, zero, 8),
        nop, mfhi(t3), sra(t4, t3, 5), addiu(t5, t4, 16), addiu(t6, t4, 48)},
       {}},
      {"constant loaded before a JAL (caller-saved)",
       {lui(t2, 0x6666), ori(t2, t2, 0x6667), jal(kFar), nop, lui(t0, 0x1F80), lh(t1, t0, 0x176), mult(t1, t2),
        mfhi(t3), sra(t4, t3, 5), addiu(t5, t4, 16), addiu(t6, t4, 48)},
       {}},
      {"constant kept in s2 across a JAL",
       {lui(s2, 0x6666), ori(s2, s2, 0x6667), jal(kFar), nop, lui(t0, 0x1F80), lh(t1, t0, 0x176), mult(t1, s2),
        mfhi(t3), sra(t4, t3, 5), addiu(t5, t4, 16), addiu(t6, t4, 48)},
       {{9, 1, 32}, {10, 2, 32}}},
      {"constant set on the branch path that skips a J",
       {lui(t0, 0x1F80), lh(t1, t0, 0x176), lui(t2, 0x6666), beq(a0, zero, 4), ori(t2, t2, 0x6667),
        lui(t2, 0x1111), j(kFar), nop, mult(t1, t2), mfhi(t3), sra(t4, t3, 5), addiu(t5, t4, 16),
        addiu(t6, t4, 48)},
       {{11, 1, 32}, {12, 2, 32}}},
      {"two branches reach the word after a J",
       {lui(t0, 0x1F80), lh(t1, t0, 0x176), lui(t2, 0x6666), beq(a0, zero, 5), ori(t2, t2, 0x6667),
        bne(a1, zero, 3), nop, j(kFar), nop, mult(t1, t2), mfhi(t3), sra(t4, t3, 5), addiu(t5, t4, 16),
        addiu(t6, t4, 48)},
       {}},
  };
}

struct WidescreenTest : ::testing::Test {
  GuestCpuContext ctx{};
  void SetUp() override {
    test_reset_machine();
    psx_cpu_context_boot_fill(&ctx, kPsxMemCallbacks);
    ctx.cop0[kCop0Sr] = 0;
  }
  uint32_t step(uint32_t pc) {
    uint32_t next = 0;
    ctx.pc = 0;
    mips_interpret(&ctx, pc, psx_interp_word_at(pc), &next);
    return ctx.pc != 0 ? ctx.pc : next;
  }
};

// ---- The backdrop clip scanner ----

TEST_F(WidescreenTest, ScannerFindsTheClipSitesOfEachPattern) {
  for (const ScanCase& c : scan_cases()) {
    SCOPED_TRACE(c.name);
    test_reset_machine();
    put(kBase, c.words);
    psx_interp_ws_window_load(kBase & 0x1FFFFFFFu, 0x200, 0x204, kInterpWsWindowWords);
    InterpWsSite sites[kInterpWsMaxSites];
    uint32_t n = psx_interp_ws_scan_window(sites);
    ASSERT_EQ(n, c.sites.size());
    for (uint32_t i = 0; i < n; i++) {
      EXPECT_EQ(sites[i].address, (kBase & 0x1FFFFFFFu) + 4 * c.sites[i].index) << i;
      EXPECT_EQ(sites[i].kind, c.sites[i].kind) << i;
      EXPECT_EQ(sites[i].delta, c.sites[i].delta) << i;
    }
  }
}

TEST_F(WidescreenTest, WindowIsClippedToRamAndCentredOnThePc) {
  EXPECT_EQ(psx_interp_ws_window_load(0x100, 0x200, 0x204, kInterpWsWindowWords), 0x40u);
  EXPECT_EQ(g_interp_ws.window.base, 0u);
  EXPECT_EQ(g_interp_ws.window.count, (0x100u + 0x204u) / 4);
  EXPECT_EQ(psx_interp_ws_window_load(0x1FFFFC, 0x200, 0x204, kInterpWsWindowWords), 128u);
  EXPECT_EQ(g_interp_ws.window.count, 129u);  // the last word of 2 MiB
  psx_interp_ws_window_load(0x100000, 0x200, 0x204, kInterpWsWindowWords);
  EXPECT_EQ(g_interp_ws.window.count, 257u);
  psx_interp_ws_window_load(0x1F800000u, 0x200, 0x204, kInterpWsWindowWords);
  EXPECT_EQ(g_interp_ws.window.count, 0u);  // not RAM
}

// ---- Backward traces ----

TEST_F(WidescreenTest, ConstantTraceRules) {
  struct Case {
    const char* name;
    std::vector<uint32_t> words;  // the trace asks for t2 just before the last word
    int depth;
    bool ok;
    uint32_t value;
  };
  const Case cases[] = {
      {"LUI and ORI", {lui(t2, 0x6666), ori(t2, t2, 0x6667), nop}, 4, true, 0x66666667u},
      {"ADDIU from r0", {addiu(t2, zero, -2), nop}, 4, true, 0xFFFFFFFEu},
      {"a move continues without depth", {lui(t3, 0x1234), or_(t2, t3, zero), nop}, 1, true, 0x12340000u},
      {"each immediate costs depth", {lui(t2, 1), addiu(t2, t2, 1), addiu(t2, t2, 1), nop}, 2, false, 0},
      {"depth 0", {lui(t2, 1), nop}, 0, false, 0},
      {"another writer", {lui(t2, 1), lw(t2, t0, 0), nop}, 4, false, 0},
      {"JALR on the way", {lui(t2, 1), jalr(t3), nop, nop}, 4, false, 0},
      {"no writer in range", {nop, nop}, 4, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put(kBase, c.words);
    psx_interp_ws_window_load(kBase & 0x1FFFFFFFu, 0, 4 * uint32_t(c.words.size()), kInterpWsWindowWords);
    uint32_t v = 0;
    EXPECT_EQ(psx_interp_reg_const_trace(int(c.words.size()) - 1, 0, t2, c.depth, &v), c.ok);
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
  }
  uint32_t v = 1;
  EXPECT_TRUE(psx_interp_reg_const_trace(0, 0, zero, 4, &v));  // r0 holds 0
  EXPECT_EQ(v, 0u);
}

TEST_F(WidescreenTest, ScratchSourceTraceRules) {
  struct Case {
    const char* name;
    std::vector<uint32_t> words;  // the trace asks for t1 just before the last word
    bool ok;
  };
  const Case cases[] = {
      {"LH of the screen x", {lui(t0, 0x1F80), lh(t1, t0, 0x176), nop}, true},
      {"LHU through an ORI base", {ori(t0, zero, 0x8000), lui(t3, 0x1F80), addu(t0, t3, t0), lhu(t1, t0, -0x7E8A), nop},
       false},  // the ADDU of two sources is no constant
      {"SUBU follows rs", {lui(t0, 0x1F80), lh(t3, t0, 0x176), subu(t1, t3, a0), nop}, true},
      {"SUBU does not follow rt", {lui(t0, 0x1F80), lh(t3, t0, 0x176), subu(t1, a0, t3), nop}, false},
      {"OR with two sources", {lui(t0, 0x1F80), lh(t3, t0, 0x176), or_(t1, t3, a0), nop}, false},
      {"a word load", {lui(t0, 0x1F80), lw(t1, t0, 0x174), nop}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put(kBase, c.words);
    psx_interp_ws_window_load(kBase & 0x1FFFFFFFu, 0, 4 * uint32_t(c.words.size()), kInterpWsWindowWords);
    EXPECT_EQ(psx_interp_scratch_source_trace(int(c.words.size()) - 1, 0, t1, 8), c.ok);
  }
}

// ---- Clip sites applied by the interpreter ----

struct ClipSiteTest : WidescreenTest {
  void SetUp() override {
    WidescreenTest::SetUp();
    psx_ws_configure(16, 9, 0, 0, 2);  // native wide: E = 53 for a 320-wide view
    psx_ws_set_auto_flags(0, 1);
    psx_ws_set_backdrop_side_mode(1);
    put(kBase, with(divide_prologue(), {addiu(t5, t4, 16), addiu(t6, t4, 48), jr(31), nop}));
  }
  std::string ring() {
    char buf[4096];
    int n = psx_ws_backdrop_ring_json(buf, sizeof buf);
    return std::string(buf, size_t(n));
  }
};

TEST_F(ClipSiteTest, MovesEachEdgeOutwardAndRecordsTheSite) {
  ctx.gpr[t4] = 100;
  ctx.gpr[23] = 0xABCD0003u;
  ctx.gpr[20] = 0x80120000u;
  ctx.gpr[16] = 0x80130000u;
  put(0x80120000u + 12, {0x100});
  put(0x80130000u, {0x07000000u});
  uint32_t camera = 0xFFFB0000u;  // high half -5
  std::memcpy(psx_mem_scratchpad_base() + 0x174, &camera, 4);

  EXPECT_EQ(step(kBase + 28), kBase + 32);
  EXPECT_EQ(ctx.gpr[t5], 110u);  // 116 moved left by ceil(53 * 32 / 320) = 6
  EXPECT_EQ(step(kBase + 32), kBase + 36);
  EXPECT_EQ(ctx.gpr[t6], 154u);  // 148 moved right by 6
  EXPECT_EQ(psx_ws_clip_adjusted, 0u);
  EXPECT_EQ(psx_ws_backdrop_range.bd_lo, 0x80120000u);
  EXPECT_EQ(psx_ws_backdrop_range.bd_hi, 0x80120500u);
  std::string r = ring();
  EXPECT_NE(r.find("\"seq\":2,\"n\":2"), std::string::npos) << r;
  EXPECT_NE(r.find("\"pc\":\"8010001c\",\"k\":1,\"wc\":32,\"o\":116,\"fin\":110,\"ext\":3,\"cam\":-5,\"cnt\":7,"
                   "\"base\":\"80120000\",\"dl\":\"80130000\""),
            std::string::npos)
      << r;
  EXPECT_NE(r.find("\"k\":2,\"wc\":32,\"o\":148,\"fin\":154"), std::string::npos) << r;
}

TEST_F(ClipSiteTest, RangeIsNotedOnlyForAnExtentOf1To256) {
  ctx.gpr[t4] = 100;
  ctx.gpr[20] = 0x80120000u;
  for (uint32_t extent : {0u, 257u, 0xFFFFu}) {
    ctx.gpr[23] = extent;
    step(kBase + 28);
    EXPECT_EQ(psx_ws_backdrop_range.bd_lo, 0u) << extent;
  }
}

TEST_F(ClipSiteTest, CachesPerAddressAndRescansWhenTheWordOrGenerationChanges) {
  ctx.gpr[t4] = 100;
  step(kBase + 28);
  EXPECT_EQ(g_interp_ws.scans, 1u);
  step(kBase + 28);
  put(kBase + 44, {addu(v1, a0, zero)});
  step(kBase + 44);  // a scan of its own, no site
  EXPECT_EQ(g_interp_ws.scans, 2u);
  step(kBase + 44);
  EXPECT_EQ(g_interp_ws.scans, 2u);

  // The ADDIU rewritten with the other constant: rescanned, no longer a site.
  put(kBase + 28, {addiu(t5, t4, 48)});
  step(kBase + 28);
  EXPECT_EQ(g_interp_ws.scans, 3u);
  EXPECT_EQ(ctx.gpr[t5], 148u);

  put(kBase + 28, {addiu(t5, t4, 16)});
  step(kBase + 28);
  EXPECT_EQ(ctx.gpr[t5], 110u);
  g_dirty.generation++;
  step(kBase + 28);
  EXPECT_EQ(g_interp_ws.scans, 5u);
}

TEST_F(ClipSiteTest, NothingHappensWhileTheAnalysisIsOff) {
  ctx.gpr[t4] = 100;
  psx_ws_configure(16, 9, 0, 0, 1);  // not native wide
  step(kBase + 28);
  EXPECT_EQ(ctx.gpr[t5], 116u);
  EXPECT_EQ(g_interp_ws.scans, 0u);
  psx_ws_configure(16, 9, 0, 0, 2);
  psx_interp_ws_enabled = 0;
  step(kBase + 28);
  EXPECT_EQ(ctx.gpr[t5], 116u);
  EXPECT_EQ(g_interp_ws.scans, 0u);
}

// ---- Site hooks ----

constexpr uint32_t kPc = kBase;
constexpr uint32_t kPhysPc = kBase & 0x1FFFFFFFu;  // tables take any alias
constexpr uint32_t kData = 0x80110000u;

void one_site(void (*load)(const uint32_t*, int)) { load(&kPhysPc, 1); }

struct HookCase {
  const char* name;
  void (*setup)();
  std::vector<uint32_t> code;  // at kPc; the rest of the window is nops
  uint32_t a0_value, a1_value;
  uint32_t memory;    // the word at kData for loads
  uint32_t plain;     // v0, the stored halfword, or the next pc without widening
  uint32_t widened;   // the same with E = 53 (activation extension 55)
};

enum : uint32_t { kTaken = kPc + 4 + 16, kNotTaken = kPc + 8 };

std::vector<HookCase> hook_cases() {
  const uint32_t screen_h_compare = slti(v1, a1, 224);
  return {
      {"ADDIU bias", [] { psx_ws_set_bias_sites(&kPhysPc, 1, nullptr, 0, nullptr, 0); }, {addiu(v0, a0, 10)}, 100, 0,
       0, 110, 165},
      {"ADDI patch", [] { one_site(psx_ws_set_patch_sites); }, {addi(v0, a0, 10)}, 100, 0, 0, 110, 55},
      {"ADDIU signed bound",
       [] {
         uint32_t w = addiu(v0, zero, -160);
         psx_ws_set_signed_x_bounds(&kPhysPc, &w, 1);
       },
       {addiu(v0, zero, -160)}, 0, 0, 0, uint32_t(-160), uint32_t(-213)},
      {"ORI signed bound",
       [] {
         uint32_t w = ori(v0, zero, 160);
         psx_ws_set_signed_x_bounds(&kPhysPc, &w, 1);
       },
       {ori(v0, zero, 160)}, 0, 0, 0, 160, 213},
      {"LUI upper bound",
       [] {
         uint32_t w = lui(v0, 0x0140);
         psx_ws_set_signed_x_bounds(&kPhysPc, &w, 1);
       },
       {lui(v0, 0x0140)}, 0, 0, 0, 320u << 16, 426u << 16},
      {"ADDIU angle",
       [] {
         uint32_t w = addiu(v0, zero, 512);
         psx_ws_set_angle_sites(&kPhysPc, &w, 1);
       },
       {addiu(v0, zero, 512)}, 0, 0, 0, 512, 604},
      {"SUBU negsub", [] { one_site(psx_ws_set_negsub_sites); }, {subu(v0, zero, a0)}, 10, 0, 0, uint32_t(-10),
       uint32_t(-63)},
      {"SLT scale of rs",
       [] {
         uint32_t w = slt(v0, a0, a1);
         int32_t op = 0, half = 160;
         psx_ws_set_scale_sites(&kPhysPc, &w, &op, &half, 1);
       },
       {slt(v0, a0, a1)}, 200, 250, 0, 1, 0},
      {"SLTU keep",
       [] {
         uint32_t w = sltu(v0, a0, a1);
         int32_t keep = 0;
         psx_ws_set_keep_sites(&kPhysPc, &w, &keep, 1);
       },
       {sltu(v0, a0, a1)}, 1, 5, 0, 1, 0},
      {"SLTI keep before the lists",
       [] {
         uint32_t w = slti(v0, a0, 320);
         int32_t keep = 0;
         psx_ws_set_keep_sites(&kPhysPc, &w, &keep, 1);
         psx_ws_set_bias_sites(nullptr, 0, &kPhysPc, 1, nullptr, 0);
       },
       {slti(v0, a0, 320)}, 300, 0, 0, 1, 0},
      {"SLTI depth", [] { one_site(psx_ws_set_depth_sites); }, {slti(v0, a0, 100)}, 120, 0, 0, 0, 1},
      {"SLTI lower", [] { one_site(psx_ws_set_slti_lower_sites); }, {slti(v0, a0, 0)}, uint32_t(-10), 0, 0, 1, 0},
      {"SLTI upper", [] { psx_ws_set_bias_sites(nullptr, 0, &kPhysPc, 1, nullptr, 0); }, {slti(v0, a0, 320)}, 340,
       0, 0, 0, 1},
      {"SLTI found by pattern", [] { psx_ws_set_auto_flags(1, 0); },
       {slti(v0, a0, 320), nop, nop, nop, screen_h_compare}, 340, 0, 0, 0, 1},
      {"SLTI pattern needs the height compare", [] { psx_ws_set_auto_flags(1, 0); }, {slti(v0, a0, 320)}, 340, 0,
       0, 0, 0},
      {"SLTIU depth", [] { one_site(psx_ws_set_depth_sites); }, {sltiu(v0, a0, 100)}, 120, 0, 0, 0, 1},
      {"SLTIU vxrange", [] { one_site(psx_ws_set_vxrange_sites); }, {sltiu(v0, a0, 320)}, uint32_t(-20), 0, 0, 0,
       1},
      {"SLTIU range", [] { psx_ws_set_bias_sites(nullptr, 0, nullptr, 0, &kPhysPc, 1); }, {sltiu(v0, a0, 320)},
       400, 0, 0, 0, 1},
      {"SLTIU found by pattern", [] { psx_ws_set_auto_flags(1, 0); },
       {sltiu(v0, a0, 320), nop, nop, nop, screen_h_compare}, uint32_t(-20), 0, 0, 0, 1},
      {"BLTZ site", [] { psx_ws_set_branch_sites(&kPhysPc, 1, nullptr, 0, nullptr, 0); }, {bltz(a0, 4)},
       uint32_t(-20), 0, 0, kTaken, kNotTaken},
      {"BLTZ found by pattern", [] { psx_ws_set_auto_flags(1, 0); },
       {bltz(a0, 4), slti(v1, a0, 320), nop, nop, screen_h_compare}, uint32_t(-20), 0, 0, kTaken, kNotTaken},
      {"BLTZ pattern needs the height compare", [] { psx_ws_set_auto_flags(1, 0); },
       {bltz(a0, 4), slti(v1, a0, 320)}, uint32_t(-20), 0, 0, kTaken, kTaken},
      {"BGEZ site", [] { psx_ws_set_branch_sites(nullptr, 0, &kPhysPc, 1, nullptr, 0); }, {bgez(a0, 4)},
       uint32_t(-20), 0, 0, kNotTaken, kTaken},
      {"BEQ kept", [] { psx_ws_set_branch_sites(nullptr, 0, nullptr, 0, &kPhysPc, 1); }, {beq(a0, a1, 4)}, 3, 3, 0,
       kTaken, kNotTaken},
      {"BLEZ kept", [] { psx_ws_set_branch_sites(nullptr, 0, nullptr, 0, &kPhysPc, 1); }, {blez(a0, 4)}, 0, 0, 0,
       kTaken, kNotTaken},
      {"BNE masked reject, unmasked bit",
       [] {
         uint32_t w = bne(a0, zero, 4), mask = 4;
         psx_ws_set_masked_reject_sites(&kPhysPc, &w, &mask, 1);
       },
       {bne(a0, zero, 4)}, 2, 0, 0, kTaken, kNotTaken},
      {"BNE masked reject, masked bit",
       [] {
         uint32_t w = bne(a0, zero, 4), mask = 4;
         psx_ws_set_masked_reject_sites(&kPhysPc, &w, &mask, 1);
       },
       {bne(a0, zero, 4)}, 6, 0, 0, kTaken, kTaken},
      {"LW plane squash", [] { one_site(psx_ws_set_plane_nx_sites); }, {lw(v0, a1, 0)}, 0, kData, 400, 400, 300},
      {"LW x clip bound", [] { one_site(psx_ws_set_xclip_load_sites); }, {lw(v0, a1, 0)}, 0, kData, 320, 320,
       0x7FFFFFFF},
      {"LW clip edge", [] { psx_ws_set_clip_edge_sites(&kPhysPc, 1, 0); }, {lw(v0, a1, 0)}, 0, kData, 320, 320,
       373},
      {"LHU clip edge at 0", [] { psx_ws_set_clip_edge_sites(&kPhysPc, 1, 0); }, {lhu(v0, a1, 0)}, 0, kData, 0, 0,
       uint32_t(-53)},
      {"LH clip edge, other value", [] { psx_ws_set_clip_edge_sites(&kPhysPc, 1, 0); }, {lh(v0, a1, 0)}, 0, kData,
       100, 100, 100},
      {"SH x store", [] { psx_ws_set_x_store_sites(&kPhysPc, 1); }, {sh(a0, a1, 0)}, 0, kData, 0, 0, 40},
  };
}

uint32_t run_hook_case(WidescreenTest& t, const HookCase& c, bool is_store) {
  t.ctx.gpr[a0] = c.a0_value;
  t.ctx.gpr[a1] = c.a1_value;
  t.ctx.gpr[v0] = 0xDEADu;
  put(kData, {c.memory});
  uint32_t next = t.step(kPc);
  uint32_t op = c.code[0] >> 26;
  if (is_store) {
    uint16_t h = 0;
    std::memcpy(&h, psx_mem_ram_base() + (kData & g_mem.ram_mask), 2);
    return h;
  }
  return (op >= 1 && op <= 7) ? next : t.ctx.gpr[v0];
}

TEST_F(WidescreenTest, SiteHooksAdjustResultsOnlyWhileWidened) {
  for (const HookCase& c : hook_cases()) {
    SCOPED_TRACE(c.name);
    const bool is_store = (c.code[0] >> 26) == 0x29;
    for (int mode = 0; mode < 3; mode++) {  // 0 widened, 1 not widened, 2 gate closed
      test_reset_machine();
      psx_cpu_context_boot_fill(&ctx, kPsxMemCallbacks);
      ctx.cop0[kCop0Sr] = 0;
      psx_ws_configure(16, 9, 0, 0, 1);  // 16:9 projection widening: E = 53
      psx_ws_set_bias_px_alt(2);
      if (mode == 1) psx_ws_set_scale_override(0);
      put(kPc, c.code);
      c.setup();
      ASSERT_NE(psx_interp_ws_enabled, 0u);
      if (mode == 2) psx_interp_ws_enabled = 0;
      uint32_t want = mode == 0 ? c.widened : c.plain;
      if (is_store) want &= 0xFFFF;
      EXPECT_EQ(run_hook_case(*this, c, is_store), want) << "mode " << mode;
    }
  }
}

TEST_F(WidescreenTest, ListsMatchEveryAliasAndEmptyListsCloseTheGate) {
  EXPECT_EQ(psx_interp_ws_enabled, 0u);
  uint32_t site = 0x80100010u;
  psx_ws_set_negsub_sites(&site, 1);
  EXPECT_NE(psx_interp_ws_enabled, 0u);
  psx_ws_configure(16, 9, 0, 0, 1);
  for (uint32_t alias : {0x00100010u, 0x80100010u, 0xA0100010u}) {
    put(alias, {subu(v0, zero, a0)});
    ctx.gpr[a0] = 1;
    step(alias);
    EXPECT_EQ(ctx.gpr[v0], uint32_t(-54)) << std::hex << alias;
  }
  psx_ws_set_negsub_sites(nullptr, 0);
  EXPECT_EQ(psx_interp_ws_enabled, 0u);
}

}  // namespace
