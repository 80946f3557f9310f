// The CD-ROM chunk: every field round-trips; a chunk of the wrong size or
// with a count or index outside what the controller produces is refused
// with nothing changed; a slot size beyond a sector loads as empty; the
// boost window after a load brings a long read delay or second response
// to 4,096 cycles for 180 VBlanks; the lid left open closes two seconds on;
// the post-load probe's lines.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "cdrom/cdrom_controller.h"
#include "cdrom/cdrom_savestate.h"
#include "core/scheduler.h"
#include "platform/host_env.h"
#include "tests/support/cdrom_bus.h"
#include "tests/support/machine.h"

namespace {

void put32(std::vector<uint8_t>& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }

std::vector<uint8_t> save() {
  std::vector<uint8_t> b(psx_cdrom_state_size());
  psx_cdrom_save_state(b.data());
  return b;
}

// Where the XA decoder's history lies in the chunk: found by saving a
// marked state.
size_t xa_hist_offset() {
  const CdDriveState saved = g_cdrom;
  g_cdrom.xa_hist[0] = 0x12345678;
  const std::vector<uint8_t> marked = save();
  g_cdrom = saved;
  for (size_t i = 0; i + 4 <= marked.size(); i++)
    if (marked[i] == 0x78 && marked[i + 1] == 0x56 && marked[i + 2] == 0x34 && marked[i + 3] == 0x12) return i;
  ADD_FAILURE() << "no XA history in the chunk";
  return 0;
}

// A chunk of random bytes with the fields a load checks or re-derives set
// to values the controller could hold.
std::vector<uint8_t> sound_chunk(uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> b(4935);
  for (uint8_t& v : b) v = uint8_t(rng());
  b[0] = 2;                  // index
  put32(b, 17, 1234);        // irq distance
  put32(b, 37, 5);           // param_count
  put32(b, 57, 3);           // response_read
  put32(b, 61, 9);           // response_count
  put32(b, 2405, 100);       // slot read position
  put32(b, 2409, 1);         // unread
  put32(b, 2413, 2340);      // slot size
  put32(b, 4761, 2048);      // last_size
  std::memset(b.data() + 4765, 0, 16);  // reserved
  put32(b, 4896, 1);         // pending_active
  put32(b, 4900, 777);       // pending distance
  put32(b, 4925, 16);        // queued_count
  const size_t hist = xa_hist_offset();
  for (size_t k = 0; k < 4; k++) put32(b, hist + 4 * k, int16_t(rng()));  // 16-bit samples
  return b;
}

struct CdState : ::testing::Test {
  void SetUp() override {
    test_reset_machine();
    psx_cdrom_init(cd_write_bin_cue(test_temp_dir(), 40, 3).c_str());
    ASSERT_EQ(psx_cdrom_has_disc(), 1);
  }
};

TEST_F(CdState, EveryFieldRoundTrips) {
  EXPECT_EQ(psx_cdrom_state_size(), 4935u);
  const std::vector<uint8_t> chunk = sound_chunk(1);
  ASSERT_EQ(psx_cdrom_load_state(chunk.data(), uint32_t(chunk.size())), 1);
  EXPECT_EQ(save(), chunk);
  EXPECT_EQ(g_cdrom.read_slot, 0u);
  EXPECT_EQ(g_cdrom.slots[0].read_pos, 100);
}

TEST_F(CdState, UnsoundChunksAreRefusedWithNothingChanged) {
  struct Case {
    const char* name;
    size_t at;
    int32_t value;  // written as i32, or as a byte at offset 0
  };
  const Case cases[] = {
      {"index 4", 0, 4},           {"param_count 17", 37, 17},   {"param_count -1", 37, -1},
      {"response_count 17", 61, 17}, {"response_read beyond the count", 57, 10},
      {"queued_count 17", 4925, 17}, {"last_size 2341", 4761, 2341}, {"last_size -1", 4761, -1},
  };
  const std::vector<uint8_t> before = save();
  const uint8_t stat = g_cdrom.stat;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> chunk = sound_chunk(2);
    if (c.at == 0) chunk[0] = uint8_t(c.value);
    else put32(chunk, c.at, c.value);
    EXPECT_EQ(psx_cdrom_load_state(chunk.data(), uint32_t(chunk.size())), 0);
    EXPECT_EQ(save(), before);
  }
  // An XA history no decoder output can hold (the decoder multiplies it).
  {
    std::vector<uint8_t> chunk = sound_chunk(2);
    put32(chunk, xa_hist_offset(), 32768);
    EXPECT_EQ(psx_cdrom_load_state(chunk.data(), uint32_t(chunk.size())), 0);
    EXPECT_EQ(save(), before);
  }
  const std::vector<uint8_t> chunk = sound_chunk(3);
  EXPECT_EQ(psx_cdrom_load_state(chunk.data(), 4934), 0);
  EXPECT_EQ(psx_cdrom_load_state(nullptr, 4935), 0);
  EXPECT_EQ(save(), before);
  EXPECT_EQ(g_cdrom.stat, stat);
}

TEST_F(CdState, OversizeSlotLoadsEmpty) {
  std::vector<uint8_t> chunk = sound_chunk(4);
  put32(chunk, 2413, 3000);
  ASSERT_EQ(psx_cdrom_load_state(chunk.data(), uint32_t(chunk.size())), 1);
  EXPECT_EQ(g_cdrom.slots[0].size, 0);
  EXPECT_EQ(g_cdrom.slots[0].read_pos, 0);
}

TEST_F(CdState, BoostBringsALongReadDelayTo4096ForTheWindow) {
  cd_command(0x0E, {0x80});
  cd_ack();
  cd_setloc(2);
  cd_ack();
  cd_command(0x06);
  cd_ack();
  ASSERT_GT(cd_run_until_flag(1, 20000000), 0);
  cd_ack();
  g_cdrom.read_delay = 200000;
  const std::vector<uint8_t> chunk = save();
  ASSERT_EQ(psx_cdrom_load_state(chunk.data(), uint32_t(chunk.size())), 1);
  psx_cdrom_after_state_load();
  EXPECT_EQ(psx_cdrom_boost_remaining(), 180);
  EXPECT_EQ(psx_cdrom_boost_pending(), 1);
  EXPECT_EQ(cd_run_until_flag(1, 20000000), 4096);
  cd_ack();
  psx_cdrom_boost_tick();
  EXPECT_EQ(cd_run_until_flag(1, 20000000), 4096) << "capped again within the window";
  cd_ack();
  for (int i = 0; i < 179; i++) psx_cdrom_boost_tick();
  EXPECT_EQ(psx_cdrom_boost_remaining(), 0);
  EXPECT_EQ(psx_cdrom_boost_pending(), 0);
  EXPECT_EQ(cd_run_until_flag(1, 20000000), 4096) << "the delay capped by the last tick";
  cd_ack();
  EXPECT_EQ(cd_run_until_flag(1, 20000000), 225792) << "the normal period after the window";
}

TEST_F(CdState, BoostBringsASecondResponseTo4096) {
  cd_command(0x1A);  // GetID
  ASSERT_EQ(cd_flag(), 3);
  cd_ack();
  ASSERT_EQ(g_cdrom.pending_active, 1);
  g_cdrom.pending_due = g_sched.counter + 20000;
  const std::vector<uint8_t> chunk = save();
  g_sched.counter += 1000000;  // loaded later in guest time
  ASSERT_EQ(psx_cdrom_load_state(chunk.data(), uint32_t(chunk.size())), 1);
  EXPECT_EQ(g_cdrom.pending_due, g_sched.counter + 20000);
  psx_cdrom_after_state_load();
  EXPECT_EQ(cd_run_until_flag(2, 20000000), 4096);
}

TEST_F(CdState, LidOpenAtSavingClosesTwoSecondsAfterTheLoad) {
  g_cdrom.stat = 0x11;
  const std::vector<uint8_t> chunk = save();
  g_cdrom.stat = 0x02;
  ASSERT_EQ(psx_cdrom_load_state(chunk.data(), uint32_t(chunk.size())), 1);
  EXPECT_EQ(g_cdrom.lid_open, 1);
  EXPECT_EQ(g_cdrom.lid_close_at, g_sched.counter + 67737600);
  cd_step(67737600);
  EXPECT_EQ(g_cdrom.lid_open, 0);
  cd_command(0x01);  // Getstat
  ASSERT_EQ(cd_flag(), 3);
  EXPECT_NE(cd_response().at(0) & 0x10, 0) << "the first Getstat still sees the shell";
  cd_ack();
  cd_command(0x01);
  EXPECT_EQ(cd_response().at(0) & 0x10, 0);
  cd_ack();
}

TEST_F(CdState, PostLoadProbeLines) {
  cd_command(0x1A);
  cd_ack();
  g_cdrom.pending_due = g_sched.counter + 20000;
  g_cdrom.reading = 1;
  g_cdrom.read_delay = 300000;
  host_env_set("PSX_POST_LOAD_PROBE", "1");
  host_env_forget_all();
  testing::internal::CaptureStderr();
  psx_cdrom_after_state_load();
  const std::string err = testing::internal::GetCapturedStderr();
  host_env_unset("PSX_POST_LOAD_PROBE");
  host_env_forget_all();
  EXPECT_EQ(err,
            "cdrom: savestate boost armed for 180 vblanks (delay cap 4096)\n"
            "cdrom: savestate clamped pending cmd=0x1A delay 20000 -> 4096\n"
            "cdrom: savestate clamped read_delay 300000 -> 4096\n");
}

}  // namespace
