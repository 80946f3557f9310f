// SPU state, registers and transfers.  Case groups: the register read rules
// (current-volume window, ENDX, status, out of window); the IRQ test on the
// transfer address and its latch; FIFO and DMA transfers at the end of RAM;
// key on / key off and the SPU event ring; sample slots and the one-shot
// source; the extended voice bank; snapshots.
#include <gtest/gtest.h>

#include <vector>

#include "audio/audio_events.h"
#include "audio/spu.h"
#include "devices/irq_controller.h"
#include "tests/audio/spu_test_util.h"
#include "tests/support/machine.h"

namespace {

using namespace spu_test;

class SpuRegs : public ::testing::Test {
 protected:
  void SetUp() override { test_reset_machine(); }
  std::vector<SpuEvent> events() {
    std::vector<SpuEvent> e(64);
    e.resize(psx_spu_events_copy(e.data(), 64));
    return e;
  }
};

TEST_F(SpuRegs, ReadRules) {
  wr(voice_reg(2, 0), 0x4000);  // fixed volume: stored, current = register x 2
  wr(voice_reg(2, 1), 0x8123);  // sweep mode: reads give the sweep level
  EXPECT_EQ(rd(voice_reg(2, 0)), 0x4000u);
  EXPECT_EQ(rd(0x1F801E00 + 8), 0x8000u);
  EXPECT_EQ(rd(voice_reg(2, 1)), 0u);
  EXPECT_EQ(rd(0x1F801E00 + 8 + 2), 0u);
  wr(kMainL, 0x3FFF);
  EXPECT_EQ(rd(0x1F801DB8), 0x7FFEu);
  // The current-volume window ignores writes; beyond it reads give 0.
  uint64_t events = psx_audio_event_total();
  wr(0x1F801E00 + 8, 0x1234);
  EXPECT_EQ(rd(0x1F801E00 + 8), 0x8000u);
  EXPECT_EQ(psx_audio_event_total(), events);
  EXPECT_EQ(rd(0x1F801E60), 0u);
  // ENDX reads the internal bits; writes are only stored.
  g_spu.endx = 0x00ABCDEF;
  wr(0x1F801D9C, 0);
  EXPECT_EQ(rd(0x1F801D9C), 0xCDEFu);
  EXPECT_EQ(rd(0x1F801D9E), 0xABu);
  // Status: ctrl low bits, IRQ flag, bit 7 = bit 5, bit 11 = capture half.
  wr(kCtrl, 0x0065);
  g_spu.irq_flag = 1;
  g_spu.capture_pos = 0x200;
  EXPECT_EQ(rd(kStatus), 0x0025u | 0x40u | 0x80u | 0x800u);
  // Other words read back as stored; the envelope word is live.
  wr(0x1F801DB4, 0x5555);
  EXPECT_EQ(rd(0x1F801DB4), 0x5555u);
  g_spu.voices[5].env = 0x1234;
  EXPECT_EQ(rd(voice_reg(5, 6)), 0x1234u);
}

TEST_F(SpuRegs, IrqOnTransferAddressAndItsLatch) {
  wr(kIrqAddr, 0x500);
  wr(kCtrl, 0x0040);
  wr(kTransferAddr, 0x100);
  EXPECT_EQ(g_irq.i_stat, 0u);
  wr(kIrqAddr, 0x100);  // equal to the transfer address: raised at once
  EXPECT_EQ(g_irq.i_stat, 1u << 9);
  EXPECT_EQ(g_spu.irq_flag, 1);
  g_irq.i_stat = 0;
  wr(kFifo, 0x1111);  // a second match stays latched
  EXPECT_EQ(g_irq.i_stat, 0u);
  wr(kCtrl, 0x0000);  // acknowledge
  EXPECT_EQ(g_spu.irq_flag, 0);
  wr(kTransferAddr, 0x100);  // IRQ enable clear: nothing
  EXPECT_EQ(g_irq.i_stat, 0u);
  wr(kCtrl, 0x0040);  // setting bit 6 re-tests the transfer address
  EXPECT_EQ(g_irq.i_stat, 1u << 9);
  wr(kCtrl, 0x0000);
  g_irq.i_stat = 0;
  wr(kIrqAddr, 0x300);
  wr(kCtrl, 0x0040);
  EXPECT_EQ(g_irq.i_stat, 0u);
  wr(kTransferAddr, 0x300);  // the address alone raises, before any data moves
  EXPECT_EQ(g_irq.i_stat, 1u << 9);
  // A DMA word tests all four of its bytes.
  wr(kCtrl, 0x0000);
  wr(kIrqAddr, 0x301);
  wr(kCtrl, 0x0040);
  g_spu.transfer_addr = 0x1806;
  psx_spu_dma_write_word(0);
  std::vector<SpuEvent> e = events();
  ASSERT_EQ(e.size(), 4u);
  for (const SpuEvent& ev : e) EXPECT_EQ(ev.kind, kSpuEvIrq);
  EXPECT_EQ(e[0].addr, 0x800u);
  EXPECT_EQ(e[1].addr, 0x800u);
  EXPECT_EQ(e[2].addr, 0x1800u);
  EXPECT_EQ(e[3].addr, 0x1808u);
  EXPECT_EQ(e[3].v, 0xFF);
}

TEST_F(SpuRegs, TransfersAtTheEndOfRam) {
  wr(kTransferAddr, 0xFFFF);  // 0x7FFF8
  for (uint32_t k = 0; k < 4; k++) wr(kFifo, 0xA100 + k);
  EXPECT_EQ(psx_spu_ram()[0x7FFFE], 0x03);
  EXPECT_EQ(psx_spu_ram()[0x7FFFF], 0xA1);
  EXPECT_EQ(g_spu.transfer_addr, 0u);  // wrapped
  // A DMA word that would cross the end is dropped on write, 0 on read.
  g_spu.transfer_addr = 0x7FFFE;
  psx_spu_dma_write_word(0xDEADBEEF);
  EXPECT_EQ(psx_spu_ram()[0x7FFFE], 0x03);
  EXPECT_EQ(psx_spu_ram()[0], 0x00);
  EXPECT_EQ(g_spu.transfer_addr, 2u);
  g_spu.transfer_addr = 0x7FFFE;
  EXPECT_EQ(psx_spu_dma_read_word(), 0u);
  g_spu.transfer_addr = 0x7FFFC;
  psx_spu_dma_write_word(0x11223344);
  g_spu.transfer_addr = 0x7FFFC;
  EXPECT_EQ(psx_spu_dma_read_word(), 0x11223344u);
  EXPECT_EQ(g_spu.transfer_addr, 0u);
}

TEST_F(SpuRegs, KeyOnAndKeyOff) {
  wr(voice_reg(17, 2), 0x1000);
  wr(voice_reg(17, 3), 0x0203);      // start: bit 0 masked for the address
  wr(voice_reg(17, 7), 0x0405);      // loop
  wr(voice_reg(17, 4), 0xABCD);
  wr(0x1F801D8C + 2, 1u << 1);       // key off of an idle voice records nothing
  EXPECT_EQ(psx_spu_event_total(), 0u);
  g_spu.endx = 1u << 17;
  g_spu.voices[17].env = 0x1234;
  wr(0x1F801D88 + 2, 1u << 1);       // key on voice 17
  const SpuVoice& vc = g_spu.voices[17];
  EXPECT_EQ(vc.active, 1u);
  EXPECT_EQ(vc.cur_addr, 0x202u * 8);
  EXPECT_EQ(vc.repeat_addr, 0x404u * 8);
  EXPECT_EQ(vc.sample_idx, 28);
  EXPECT_EQ(vc.env, 0u);
  EXPECT_EQ(vc.env_phase, kEnvAttack);
  EXPECT_EQ(g_spu.endx, 0u);
  EXPECT_EQ(g_spu.kon, 2u << 16);
  EXPECT_EQ(g_spu.key_on_count, 1u);
  g_spu.voices[17].env = 0x2000;
  g_spu.voices[17].env_counter = 77;
  wr(0x1F801D8C + 2, 1u << 1);
  EXPECT_EQ(vc.env_phase, kEnvRelease);
  EXPECT_EQ(vc.env, 0x2000u);
  EXPECT_EQ(vc.env_counter, 0);
  std::vector<SpuEvent> e = events();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].kind, kSpuEvKeyOn);
  EXPECT_EQ(e[0].v, 17);
  EXPECT_EQ(e[0].pitch, 0x1000);
  EXPECT_EQ(e[0].adsr_lo, 0xABCD);
  EXPECT_EQ(e[1].kind, kSpuEvKeyOff);
  EXPECT_EQ(e[1].addr, 0x202u * 8);
  // The loop register also sets the repeat address directly.
  wr(voice_reg(17, 7), 0x0011);
  EXPECT_EQ(vc.repeat_addr, 0x10u * 8);
}

TEST_F(SpuRegs, SampleSlotsAndTheOneShotSource) {
  std::vector<uint8_t> data = block(0x00, 0x00, std::vector<uint8_t>(28, 3));
  data.resize(32);
  const struct {
    uint32_t slot;
    const void* data;
    uint32_t length;
    int result;
  } loads[] = {
      {0, data.data(), 32, 0},  {32, data.data(), 32, 0}, {5, nullptr, 32, 0}, {5, data.data(), 0, 0},
      {5, data.data(), 24, 0},  {5, data.data(), 0x80010, 0}, {5, data.data(), 32, 1},
      {5, data.data(), 32, 1},  // identical again
      {5, data.data(), 16, 0},  // different length
  };
  for (const auto& l : loads) EXPECT_EQ(psx_spu_sample_slot_load(l.slot, l.data, l.length), l.result) << l.slot;
  EXPECT_EQ(psx_spu_voice_set_source(24, 5), 0);
  EXPECT_EQ(psx_spu_voice_set_source(0, 6), 0);  // empty slot
  EXPECT_EQ(psx_spu_voice_set_source(0, 5), 1);
  wr(kCtrl, 0x8000);
  wr(voice_reg(0, 2), 0x1000);
  wr(kKonLo, 1);
  advance(768);
  EXPECT_EQ(g_spu.voices[0].source, 5u);
  EXPECT_NE(g_spu.voices[0].block[0], 0);  // decoded from the slot, SPU RAM is zero
  wr(kKonLo, 1);
  advance(768);
  EXPECT_EQ(g_spu.voices[0].source, 0u);
  EXPECT_EQ(g_spu.voices[0].block[0], 0);
}

TEST_F(SpuRegs, ExtendedVoices) {
  std::vector<uint8_t> data = block(0x00, 0x04, std::vector<uint8_t>(28, 3));
  std::vector<uint8_t> tail = block(0x00, 0x03, std::vector<uint8_t>(28, 3));
  data.insert(data.end(), tail.begin(), tail.end());
  ASSERT_EQ(psx_spu_sample_slot_load(1, data.data(), 32), 1);
  uint16_t regs[8] = {0x3FFF, 0x3FFF, 0x1000, 0, 0x000F, 0x0000, 0, 0};
  EXPECT_EQ(psx_spu_ext_voice_key_on(24, 1, regs, 0), 0);
  EXPECT_EQ(psx_spu_ext_voice_key_on(0, 2, regs, 0), 0);  // empty slot
  EXPECT_EQ(psx_spu_ext_voice_key_on(0, 1, regs, 4), 0);
  EXPECT_EQ(psx_spu_ext_voice_key_on(0, 1, nullptr, 0), 0);
  EXPECT_EQ(g_spu.extended, 0u);
  EXPECT_EQ(psx_spu_ext_voice_key_on(3, 1, regs, 0), 1);
  EXPECT_EQ(g_spu.extended, 1u);
  EXPECT_EQ(psx_spu_ext_voice_active_mask(), 1u << 3);
  EXPECT_EQ(g_spu.voice_sweep[27][0].level, 0x7FFE);
  wr(kCtrl, 0x8000);
  wr(kMainL, 0x3FFF);
  wr(kMainR, 0x3FFF);
  std::vector<int16_t> pcm = render(64);
  EXPECT_NE(pcm[2 * 63], 0);  // the extended voice is mixed and loops
  EXPECT_EQ(g_spu.endx, 0u);  // but never sets ENDX
  EXPECT_EQ(psx_spu_ext_voice_set_volume(24, 0, 0), 0);
  EXPECT_EQ(psx_spu_ext_voice_set_volume(3, 0x1000, 0x8000), 1);
  EXPECT_EQ(g_spu.voice_sweep[27][0].level, 0x2000);
  psx_spu_ext_voice_key_off(1u << 3);
  EXPECT_EQ(g_spu.voices[27].env_phase, kEnvRelease);
  std::vector<SpuEvent> e = events();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].v, 27);
  EXPECT_EQ(e[1].kind, kSpuEvEndLoop);
  EXPECT_EQ(e[2].kind, kSpuEvKeyOff);
}

TEST_F(SpuRegs, Snapshots) {
  wr(kCtrl, 0xC0C5);
  wr(kMainL, 0x8005);
  wr(voice_reg(4, 1), 0x8000);
  wr(0x1F801D94, 0x0011);
  wr(0x1F801D9A, 0x0022);
  wr(kIrqAddr, 0x1234);
  wr(0x1F801DA2, 0x0100);
  wr(0x1F801DB0, 0xFFFF);
  wr(voice_reg(4, 3), 0x0040);
  wr(kKonLo, 1u << 4);
  SpuSnapshot s;
  psx_spu_snapshot(&s);
  EXPECT_EQ(s.ctrl, 0xC0C5);
  EXPECT_EQ(s.kon, 1u << 4);
  EXPECT_EQ(s.non, 0x11u);
  EXPECT_EQ(s.eon, 0x220000u);
  EXPECT_EQ(s.active_mask, 1u << 4);
  EXPECT_EQ(s.reverb_on, 1);
  EXPECT_EQ(s.irq_addr, 0x1234u * 8);
  EXPECT_EQ(s.reverb_mbase, 0x800u);
  EXPECT_EQ(s.reverb_cur, 0x800u);
  EXPECT_EQ(s.sweep_r_mask, 1u << 4);
  EXPECT_EQ(s.sweep_main, 1u);
  SpuMixStats m;
  psx_spu_mix_stats(&m);
  EXPECT_EQ(m.cd_l, -1);
  EXPECT_EQ(m.key_on_count, 1u);
  SpuVoiceSnapshot v;
  psx_spu_voice_snapshot(4, &v);
  EXPECT_EQ(v.start, 0x40);
  EXPECT_EQ(v.cur_addr, 0x200u);
  EXPECT_EQ(v.sample_idx, 28);
  psx_spu_voice_snapshot(24, &v);
  EXPECT_EQ(v.active, 0u);
  uint8_t buf[8];
  psx_spu_ram()[0x7FFFE] = 9;
  EXPECT_EQ(psx_spu_ram_copy(0x7FFFE, buf, 8), 2u);
  EXPECT_EQ(buf[0], 9);
  EXPECT_EQ(psx_spu_ram_copy(0x80000, buf, 8), 0u);
  EXPECT_EQ(psx_spu_events_copy(nullptr, 4), 0u);
  psx_spu_events_reset();
  EXPECT_EQ(psx_spu_event_total(), 0u);
}

}  // namespace
