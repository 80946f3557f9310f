// SPU reverb.  Case groups: work-area addressing (the wrap of reverb_cur,
// offsets by the true modulo); the IRQ test of the network's own reads; the
// all-pass re-read at offset 0; an impulse through the whole catch-up path
// giving echoes at the configured delays.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "audio/spu.h"
#include "audio/spu_internal.h"
#include "devices/irq_controller.h"
#include "tests/audio/spu_test_util.h"
#include "tests/support/machine.h"

namespace {

using namespace spu_test;

// Reverb registers by name.
constexpr uint32_t kReverbVolL = 0x1F801D84, kReverbVolR = 0x1F801D86, kMbase = 0x1F801DA2;
constexpr uint32_t kApfOff1 = 0x1F801DC0, kApfOff2 = 0x1F801DC2, kIirVol = 0x1F801DC4;
constexpr uint32_t kCombVol1 = 0x1F801DC6, kCombVol2 = 0x1F801DC8;
constexpr uint32_t kSameLDst = 0x1F801DD4, kSameRDst = 0x1F801DD6;
constexpr uint32_t kComb1L = 0x1F801DD8, kComb1R = 0x1F801DDA, kComb2L = 0x1F801DDC, kComb2R = 0x1F801DDE;
constexpr uint32_t kDiffLDst = 0x1F801DE4, kDiffRDst = 0x1F801DE6;
constexpr uint32_t kApf1L = 0x1F801DF4, kApf1R = 0x1F801DF6, kApf2L = 0x1F801DF8, kApf2R = 0x1F801DFA;
constexpr uint32_t kInVolL = 0x1F801DFC, kInVolR = 0x1F801DFE;

class SpuReverb : public ::testing::Test {
 protected:
  void SetUp() override { test_reset_machine(); }
  static void put16(uint32_t addr, int16_t v) {
    psx_spu_ram()[addr] = uint8_t(v);
    psx_spu_ram()[addr + 1] = uint8_t(uint16_t(v) >> 8);
  }
  static int16_t get16(uint32_t addr) { return int16_t(psx_spu_ram()[addr] | psx_spu_ram()[addr + 1] << 8); }
};

TEST_F(SpuReverb, CurrentAddressWrapsToTheWorkAreaStart) {
  const struct {
    uint16_t mbase;
    uint32_t from, to;
  } cases[] = {{0, 0x7FFFE, 0}, {0, 0x100, 0x102}, {0x1000, 0x7FFFE, 0x8000}, {0xFFFF, 0x7FFFE, 0x7FFF8}};
  for (const auto& c : cases) {
    test_reset_machine();
    wr(kMbase, c.mbase);
    EXPECT_EQ(g_spu.reverb_cur, c.mbase * 8u);
    g_spu.reverb_cur = c.from;
    spu_reverb_tick(0, 0, true);
    EXPECT_EQ(g_spu.reverb_cur, c.to) << c.mbase << " " << c.from;
  }
}

TEST_F(SpuReverb, OffsetsWrapByTheTrueModulo) {
  // With every volume but the output 0 and all-pass 2 at the current
  // address, the output is the all-pass 1 read at apf1 - apf_off1.
  const struct {
    uint16_t mbase, apf_off1;
    uint32_t read_at;
  } cases[] = {
      {0, 0x10, 0x7FF80},           // -0x80 from 0 wraps back from the end of RAM
      {0x8000, 0x10, 0x7FF80},      // from the start of a work area at 0x40000
      {0x8000, 0xFFFF, 0x40008},    // -0x7FFF8, twice the area's size less 8
  };
  for (const auto& c : cases) {
    test_reset_machine();
    wr(kMbase, c.mbase);
    wr(kApfOff1, c.apf_off1);
    wr(kReverbVolL, 0x7FFF);
    put16(c.read_at, 0x1234);
    spu_reverb_tick(0, 0, true);
    EXPECT_EQ(g_spu.reverb_out_l, 0x1234 * 0x7FFF >> 15) << std::hex << c.read_at;
  }
}

TEST_F(SpuReverb, ReadsRaiseTheInterruptWithWritesOff) {
  wr(kMbase, 0x1000);  // work area from 0x8000, out of the capture buffers' reach
  wr(kIrqAddr, 0x1000);
  wr(kCtrl, 0x8040);  // SPU on, IRQ enable, reverb writes off
  put16(0x8000, 0x5555);
  wr(kInVolL, 0x7FFF);
  advance(768);
  EXPECT_EQ(g_irq.i_stat, 0u);  // the first sample of a pair runs no tick
  advance(768);
  EXPECT_EQ(g_irq.i_stat, 1u << 9);
  SpuEvent e;
  ASSERT_EQ(psx_spu_events_copy(&e, 1), 1u);
  EXPECT_EQ(e.addr, 0x8000u);
  EXPECT_EQ(get16(0x8000), 0x5555);
  EXPECT_EQ(g_spu.reverb_cur, 0x8002u);
}

TEST_F(SpuReverb, AllPassOffsetZeroFeedsTheWrittenValueBack) {
  for (uint16_t off : {0, 0x10}) {
    test_reset_machine();
    wr(kMbase, 0x1000);
    wr(kComb1L, 0x20);
    wr(kCombVol1, 0x4000);
    wr(kApf1L, 0x40);
    wr(kApf2L, 0x60);
    wr(kApfOff1, off);
    wr(kReverbVolL, 0x7FFF);
    put16(0x8000 + 0x100, 8000);  // comb tap 1
    spu_reverb_tick(0, 0, true);
    EXPECT_EQ(get16(0x8000 + 0x200), 4000) << off;  // all-pass 1 write: half the comb tap
    EXPECT_EQ(g_spu.reverb_out_l, off == 0 ? 4000 * 0x7FFF >> 15 : 0) << off;
  }
}

TEST_F(SpuReverb, ImpulseEchoesAtTheConfiguredDelays) {
  wr(kMbase, 0x1000);
  for (uint32_t side = 0; side < 2; side++) {
    wr(kSameLDst + 2 * side, 0x100);   // reflection written 0x800 bytes ahead
    wr(kComb1L + 2 * side, 0x100 - 0x20);  // read 0x100 bytes behind it: 128 ticks
    wr(kComb2L + 2 * side, 0x100 - 0x40);          // 256 ticks
    wr(kDiffLDst + 2 * side, 0x3000);
    wr(kApf1L + 2 * side, 0x2000);
    wr(kApf2L + 2 * side, 0x2400);
  }
  wr(kIirVol, 0x7FFF);
  wr(kInVolL, 0x7FFF);
  wr(kInVolR, 0x7FFF);
  wr(kCombVol1, 0x4000);
  wr(kCombVol2, 0x4000);
  wr(kReverbVolL, 0x7FFF);
  wr(kReverbVolR, 0x7FFF);
  wr(0x1F801DB0, 0x7FFF);
  wr(0x1F801DB2, 0x7FFF);
  wr(kMainL, 0x3FFF);
  wr(kMainR, 0x3FFF);
  wr(kCtrl, 0x8085);  // on, reverb, CD audio to reverb, CD audio
  std::vector<int16_t> cd(2 * 2000, 0);
  cd[0] = cd[1] = 16000;
  psx_spu_cd_audio_push(cd.data(), 2000);
  std::vector<int16_t> pcm = render(2000);
  auto peak_in = [&](size_t from, size_t to, size_t* at) {
    int best = 0;
    for (size_t i = from; i < to; i++)
      if (std::abs(pcm[2 * i]) > best) best = std::abs(pcm[2 * i]), *at = i;
    return best;
  };
  size_t at = 0;
  EXPECT_GT(peak_in(0, 1, &at), 15000);  // the dry impulse
  EXPECT_LT(peak_in(8, 240, &at), 16);
  // A tick averages a pair and its output is blended over the next pair:
  // the echo of tick 128 peaks at samples 257-258.
  EXPECT_GT(peak_in(240, 280, &at), 1000);
  EXPECT_NEAR(double(at), 257.5, 1.5);
  EXPECT_LT(peak_in(270, 500, &at), 16);
  EXPECT_GT(peak_in(500, 540, &at), 1000);
  EXPECT_NEAR(double(at), 513.5, 1.5);
  EXPECT_LT(peak_in(530, 2000, &at), 16);
  for (size_t i = 0; i < 2000; i++) ASSERT_EQ(pcm[2 * i], pcm[2 * i + 1]) << i;
}

}  // namespace
