// SPU save-state chunks.  Case groups: accepted and refused sizes; a round
// trip that renders the same PCM after the load; the pending cycles; the
// return to 24 voices; refused payloads (bad sources, out-of-range indices,
// phases and addresses) that leave the SPU as it was; chunk 21; the digest.
#include <gtest/gtest.h>

#include <vector>

#include "audio/spu.h"
#include "tests/audio/spu_test_util.h"
#include "tests/support/machine.h"

namespace {

using namespace spu_test;

constexpr uint32_t kVoice0 = 512;      // voice records start after the register file
constexpr uint32_t kMixer = 3248;      // the mixer block
constexpr uint32_t kExtended = 3312;   // extended entries (16 + 1 + 114 bytes each)

void put32(std::vector<uint8_t>& b, uint32_t off, uint32_t v) {
  for (int i = 0; i < 4; i++) b[off + i] = uint8_t(v >> (8 * i));
}

std::vector<uint8_t> save() {
  std::vector<uint8_t> b(psx_spu_state_size());
  psx_spu_save_state(b.data());
  return b;
}

class SpuSaveState : public ::testing::Test {
 protected:
  void SetUp() override {
    test_reset_machine();
    // A looping voice sent to reverb, noise on another, CD audio queued.
    std::vector<uint8_t> blocks = block(0x02, 0x04, {1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 0, 12, 1, 2, 3,
                                                     4, 5, 6, 7, 8, 9, 10, 11, 12});
    std::vector<uint8_t> tail = block(0x31, 0x03, std::vector<uint8_t>(28, 6));
    blocks.insert(blocks.end(), tail.begin(), tail.end());
    put_ram(0x1000, blocks);
    wr(0x1F801DA2, 0xE000);
    for (uint32_t i = 0; i < 32; i++) wr(0x1F801DC0 + 2 * i, uint16_t(0x0100 + 0x731 * i));
    wr(0x1F801D84, 0x2000);
    wr(0x1F801D86, 0x2000);
    wr(kMainL, 0x3FFF);
    wr(kMainR, 0x3FFF);
    wr(0x1F801DB0, 0x3000);
    wr(0x1F801DB2, 0x3000);
    wr(kCtrl, 0x8000 | 0x9 << 10 | 0x85);
    for (uint32_t v : {0u, 7u}) {
      wr(voice_reg(v, 0), 0x3000);
      wr(voice_reg(v, 1), 0x8000 | 0x2000 | 0x40);
      wr(voice_reg(v, 2), v == 0 ? 0x1000 : 0x0C80);
      wr(voice_reg(v, 3), 0x1000 / 8);
      wr(voice_reg(v, 4), 0x8A4F);
      wr(voice_reg(v, 5), 0x0A85);
    }
    wr(0x1F801D96, 0);
    wr(0x1F801D94, 1u << 7);
    wr(0x1F801D98, 1u);
    std::vector<int16_t> cd(2 * 3000);
    for (size_t i = 0; i < cd.size(); i++) cd[i] = int16_t(i * 97 % 4000 - 2000);
    psx_spu_cd_audio_push(cd.data(), 3000);
    wr(kKonLo, 0x81);
  }
};

TEST_F(SpuSaveState, Sizes) {
  EXPECT_EQ(psx_spu_state_size(), 3316u);
  std::vector<uint8_t> zero(7000, 0);
  for (uint32_t size : {3312u, 3316u, 6456u, 6460u}) {
    EXPECT_EQ(psx_spu_state_size_valid(size), 1) << size;
    EXPECT_EQ(psx_spu_load_state(zero.data(), size), 1) << size;
  }
  for (uint32_t size : {0u, 3248u, 3311u, 3313u, 3317u, 6455u, 6459u, 6461u}) {
    EXPECT_EQ(psx_spu_state_size_valid(size), 0) << size;
    EXPECT_EQ(psx_spu_load_state(zero.data(), size), 0) << size;
  }
  EXPECT_EQ(psx_spu_load_state(nullptr, 3316), 0);
  EXPECT_EQ(psx_spu_state_size(), 6460u);  // the last load was extended
}

TEST_F(SpuSaveState, RoundTripRendersTheSamePcm) {
  render(1500);
  g_sched.counter += 300;  // between two sample boundaries
  std::vector<uint8_t> state = save();
  std::vector<uint8_t> ram(psx_spu_ram(), psx_spu_ram() + psx_spu_ram_size());
  std::vector<uint8_t> cd(psx_spu_cd_ring_size());
  psx_spu_cd_ring_save(cd.data());
  uint64_t at = g_sched.counter;
  std::vector<int16_t> first = render(4000);
  std::vector<uint8_t> after = save();
  // Back in time, with the output ring full of what came after.
  g_sched.counter = at;
  std::copy(ram.begin(), ram.end(), psx_spu_ram());
  ASSERT_EQ(psx_spu_cd_ring_load(cd.data(), uint32_t(cd.size())), 1);
  ASSERT_EQ(psx_spu_load_state(state.data(), uint32_t(state.size())), 1);
  EXPECT_EQ(psx_spu_output_available(), 0u);
  EXPECT_EQ(g_spu.base_cycle, at - 300);
  EXPECT_EQ(render(4000), first);
  EXPECT_EQ(save(), after);
}

TEST_F(SpuSaveState, PendingCycles) {
  g_sched.counter += 5 * 768 + 300;
  std::vector<uint8_t> state = save();
  EXPECT_EQ(state.size(), 3316u);
  EXPECT_EQ(state[3312] | state[3313] << 8, 300);
  g_sched.counter += 10000;
  ASSERT_EQ(psx_spu_load_state(state.data(), 3316), 1);
  EXPECT_EQ(g_spu.base_cycle, g_sched.counter - 300);
  put32(state, 3312, 768 + 5);  // taken modulo 768
  ASSERT_EQ(psx_spu_load_state(state.data(), 3316), 1);
  EXPECT_EQ(g_spu.base_cycle, g_sched.counter - 5);
  ASSERT_EQ(psx_spu_load_state(state.data(), 3312), 1);  // older form: none pending
  EXPECT_EQ(g_spu.base_cycle, g_sched.counter);
  g_sched.counter = 100;
  put32(state, 3312, 300);  // never before cycle 0
  ASSERT_EQ(psx_spu_load_state(state.data(), 3316), 1);
  EXPECT_EQ(g_spu.base_cycle, 100u);
}

TEST_F(SpuSaveState, StandardChunkAfterExtendedVoicesReturnsTo24Voices) {
  std::vector<uint8_t> standard = save();
  std::vector<uint8_t> data = block(0x00, 0x07, std::vector<uint8_t>(28, 4));
  ASSERT_EQ(psx_spu_sample_slot_load(3, data.data(), 16), 1);
  uint16_t regs[8] = {0x3FFF, 0x3FFF, 0x1000, 0, 0x000F, 0, 0, 0};
  ASSERT_EQ(psx_spu_ext_voice_key_on(5, 3, regs, 2), 1);
  render(10);
  std::vector<uint8_t> extended = save();
  EXPECT_EQ(extended.size(), 6460u);
  ASSERT_EQ(psx_spu_load_state(standard.data(), 3316), 1);
  EXPECT_EQ(g_spu.extended, 0u);
  EXPECT_EQ(psx_spu_ext_voice_active_mask(), 0u);
  EXPECT_EQ(g_spu.ext_flags[5], 0);
  EXPECT_EQ(g_spu.ext_regs[5][2], 0);
  EXPECT_EQ(psx_spu_state_size(), 3316u);
  ASSERT_EQ(psx_spu_load_state(extended.data(), 6460), 1);
  EXPECT_EQ(g_spu.extended, 1u);
  EXPECT_EQ(psx_spu_ext_voice_active_mask(), 1u << 5);
  EXPECT_EQ(g_spu.ext_flags[5], 2);
  EXPECT_EQ(save(), extended);
}

TEST_F(SpuSaveState, RefusedPayloadsLeaveTheSpuAsItWas) {
  std::vector<uint8_t> data = block(0x00, 0x07, std::vector<uint8_t>(28, 4));
  ASSERT_EQ(psx_spu_sample_slot_load(3, data.data(), 16), 1);
  uint16_t regs[8] = {0x3FFF, 0x3FFF, 0x1000, 0, 0x000F, 0, 0, 0};
  ASSERT_EQ(psx_spu_ext_voice_key_on(5, 3, regs, 2), 1);
  render(100);
  std::vector<uint8_t> good = save();
  ASSERT_EQ(good.size(), 6460u);
  // The live state moves on, so a load that wrote before refusing shows.
  render(700);
  wr(voice_reg(3, 2), 0x1234);
  const std::vector<uint8_t> live = save();
  const uint32_t ext5 = kExtended + 5 * 131 + 17;  // extended voice 29's record
  const struct {
    const char* name;
    uint32_t offset, value;
  } cases[] = {
      {"source 40", kVoice0 + 12, 40},
      {"pending source 32", kVoice0 + 114 * 23 + 16, 32},
      {"sample index 29", kVoice0 + 114 * 7 + 82, 29},
      {"negative sample index", kVoice0 + 82, 0xFFFFFFFF},
      {"voice address past RAM", kVoice0 + 114 * 7 + 4, 0x80000},
      {"repeat address past RAM", kVoice0 + 8, 0x80000},
      {"transfer address past RAM", kMixer, 0x80000},
      {"capture position 0x400", kMixer + 48, 0x400},
      {"extended flags 4", kExtended + 5 * 131 + 16, 4},
      {"extended source 40", ext5 + 12, 40},
      {"extended sample index 29", ext5 + 82, 29},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bad = good;
    if (c.offset == kExtended + 5 * 131 + 16) bad[c.offset] = uint8_t(c.value);
    else put32(bad, c.offset, c.value);
    EXPECT_EQ(psx_spu_load_state(bad.data(), uint32_t(bad.size())), 0) << c.name;
    EXPECT_EQ(save(), live) << c.name;
  }
  // The envelope phase is one byte.
  std::vector<uint8_t> bad = good;
  bad[kVoice0 + 114 * 7 + 101] = 4;
  EXPECT_EQ(psx_spu_load_state(bad.data(), uint32_t(bad.size())), 0);
  EXPECT_EQ(save(), live);
  // The highest values in range load.
  bad = good;
  put32(bad, kVoice0 + 82, 28);
  put32(bad, kVoice0 + 4, 0x7FFFF);
  put32(bad, kMixer + 48, 0x3FF);
  put32(bad, kVoice0 + 12, 31);
  EXPECT_EQ(psx_spu_load_state(bad.data(), uint32_t(bad.size())), 1);
}

// Fields the loader takes as they are (counters, timers, reverb halves) may
// hold any value; rendering from them wraps instead of overflowing (the
// sanitizer build checks).
TEST_F(SpuSaveState, ExtremeCountersRenderSafely) {
  render(100);
  std::vector<uint8_t> state = save();
  put32(state, kVoice0 + 97, 0x7FFFFFFF);         // voice 0 env_counter
  put32(state, kVoice0 + 104, 0x7FFFFFFF);        // its left sweep counter
  put32(state, kMixer + 23, 0x80000000);          // noise_timer
  for (uint32_t off : {32u, 36u, 40u, 44u}) put32(state, kMixer + off, 0x7FFFFFFF);  // reverb halves
  put32(state, kMixer + 54, 0x7FFFFFFF);          // main-left sweep counter
  ASSERT_EQ(psx_spu_load_state(state.data(), uint32_t(state.size())), 1);
  std::vector<int16_t> pcm = render(2000);
  EXPECT_EQ(pcm.size(), 4000u);
}

TEST_F(SpuSaveState, CdAudioRingChunk) {
  // Saved from the read position on, oldest first.
  render(1000);
  std::vector<uint8_t> chunk(psx_spu_cd_ring_size());
  ASSERT_EQ(chunk.size(), 4u + 4 * 2000);
  psx_spu_cd_ring_save(chunk.data());
  int16_t oldest = g_spu.cd.frames[g_spu.cd.read][0];
  EXPECT_EQ(int16_t(chunk[4] | chunk[5] << 8), oldest);
  ASSERT_EQ(psx_spu_cd_ring_load(chunk.data(), uint32_t(chunk.size())), 1);
  EXPECT_EQ(g_spu.cd.read, 0u);
  EXPECT_EQ(g_spu.cd.write, 2000u);
  EXPECT_EQ(g_spu.cd.frames[0][0], oldest);
  EXPECT_EQ(g_spu.cd.cd_push_frames, 3000u);  // totals are not part of the chunk
  // Count 0 empties the ring; a full ring leaves write at 0.
  const uint8_t empty[4] = {};
  ASSERT_EQ(psx_spu_cd_ring_load(empty, 4), 1);
  EXPECT_EQ(g_spu.cd.count, 0u);
  std::vector<uint8_t> full(4 + 4 * size_t(kSpuCdRingFrames), 0);
  put32(full, 0, kSpuCdRingFrames);
  ASSERT_EQ(psx_spu_cd_ring_load(full.data(), uint32_t(full.size())), 1);
  EXPECT_EQ(g_spu.cd.count, kSpuCdRingFrames);
  EXPECT_EQ(g_spu.cd.write, 0u);
  // Refused: null, short, a count above the ring, a size that disagrees.
  std::vector<uint8_t> over(4 + 4 * size_t(kSpuCdRingFrames + 1), 0);
  put32(over, 0, kSpuCdRingFrames + 1);
  const uint8_t three[4] = {3, 0, 0, 0};
  EXPECT_EQ(psx_spu_cd_ring_load(nullptr, 4), 0);
  EXPECT_EQ(psx_spu_cd_ring_load(three, 3), 0);
  EXPECT_EQ(psx_spu_cd_ring_load(over.data(), uint32_t(over.size())), 0);
  EXPECT_EQ(psx_spu_cd_ring_load(three, 4), 0);
  EXPECT_EQ(g_spu.cd.count, kSpuCdRingFrames);
}

TEST_F(SpuSaveState, DigestCoversRegistersVoicesAndTheRest) {
  uint32_t a[3], b[3];
  psx_spu_state_digest(a);
  wr(0x1F801DB4, 0x1111);
  psx_spu_state_digest(b);
  EXPECT_NE(a[0], b[0]);
  EXPECT_EQ(a[1], b[1]);
  EXPECT_EQ(a[2], b[2]);
  g_spu.voices[3].phase++;
  g_spu.reverb_out_l++;
  psx_spu_state_digest(a);
  EXPECT_EQ(a[0], b[0]);
  EXPECT_NE(a[1], b[1]);
  EXPECT_NE(a[2], b[2]);
}

}  // namespace
