// Memory cards: protocol transcripts and card files.
// Groups: blank card layout; read, write, bad checksum, out-of-range
// sectors, identify, bad command, FLAG byte; opening (missing, short,
// unreadable, disabled); write-back through a temporary (read-only file,
// symlink and mode, injected write/sync/rename failures); the gathered
// rewrite after a burst of sector writes; import; folder creation; host
// accessors.
#include "devices/memcard.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "devices/sio.h"
#include "devices/sio_trace.h"
#include "platform/host_fs.h"
#include "tests/devices/sio_test_util.h"
#include "tests/support/machine.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

Bytes read_file(const std::string& path) {
  std::vector<uint8_t> v;
  std::string error;
  EXPECT_TRUE(host_file_read_all(path.c_str(), &v, 1 << 20, &error)) << error;
  return v;
}

// Appends one by one (GCC 12 misreads vector::insert here as out of bounds).
void append(Bytes& to, const Bytes& more) {
  for (uint8_t b : more) to.push_back(b);
}

Bytes frame_pattern(uint8_t seed) {
  Bytes d(128);
  for (int i = 0; i < 128; i++) d[i] = uint8_t(seed + i * 7);
  return d;
}

uint8_t xor_all(uint8_t msb, uint8_t lsb, const Bytes& d) {
  uint8_t x = msb ^ lsb;
  for (uint8_t b : d) x ^= b;
  return x;
}

Bytes read_cmd(uint8_t msb, uint8_t lsb) {
  Bytes b{0x81, 'R', 0x00, 0x00, msb, lsb};
  b.resize(140, 0x00);
  return b;
}

Bytes write_cmd(uint8_t msb, uint8_t lsb, const Bytes& data, uint8_t checksum) {
  Bytes b{0x81, 'W', 0x00, 0x00, msb, lsb};
  append(b, data);
  append(b, {checksum, 0x00, 0x00, 0x00});
  return b;
}

class MemcardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_reset_machine();
    dir = test_temp_dir();
    card1 = dir + "/card1.mcd";
    card2 = dir + "/card2.mcd";
  }
  void open_both() { memcard_open(dir.c_str(), nullptr); }
  std::string dir, card1, card2;
};

TEST_F(MemcardTest, MissingFileIsCreatedBlank) {
  open_both();
  ASSERT_EQ(psx_memcard_present(0), 1);
  ASSERT_EQ(psx_memcard_present(1), 1);
  Bytes f = read_file(card1);
  ASSERT_EQ(f.size(), kCardBytes);
  EXPECT_EQ(f[0], 'M');
  EXPECT_EQ(f[1], 'C');
  EXPECT_EQ(f[127], 0x0E);
  EXPECT_EQ(f[128], 0xA0);
  EXPECT_EQ(f[128 + 8], 0xFF);
  EXPECT_EQ(f[128 + 9], 0xFF);
  EXPECT_EQ(f[255], 0xA0);
  EXPECT_EQ(Bytes(f.begin() + 16 * 128, f.begin() + 16 * 128 + 4), Bytes(4, 0xFF));
  EXPECT_EQ(Bytes(f.begin() + 63 * 128, f.begin() + 64 * 128), Bytes(f.begin(), f.begin() + 128));
  for (size_t i = 0x2000; i < f.size(); i++) ASSERT_EQ(f[i], 0xFF) << i;
  // Frames 0-35 and 63 carry a valid XOR over their 128 bytes.
  for (int fr : {0, 1, 15, 16, 35, 63}) {
    uint8_t x = 0;
    for (int i = 0; i < 128; i++) x ^= f[fr * 128 + i];
    EXPECT_EQ(x, 0) << fr;
  }
  EXPECT_EQ(Bytes(f.begin() + 36 * 128, f.begin() + 63 * 128), Bytes(27 * 128, 0));
  EXPECT_EQ(read_file(card2), f);
}

TEST_F(MemcardTest, ReadTranscript) {
  open_both();
  Bytes data = frame_pattern(3);
  ASSERT_EQ(psx_memcard_write_sector(0, 0x12, data.data()), 0);
  SioTranscript t = sio_transfer(0, read_cmd(0x00, 0x12));
  Bytes want{0xFF, 0x08, 0x5A, 0x5D, 0x00, 0x00, 0x5C, 0x5D, 0x00, 0x12};
  append(want, data);
  append(want, {xor_all(0x00, 0x12, data), 'G'});
  EXPECT_EQ(t.rx, want);
  EXPECT_EQ(t.ack, acks_all_but_last(140));
  EXPECT_EQ(psx_memcard_read_done_count(), 1u);
  EXPECT_EQ(psx_memcard_read_count(), 1u);
  EXPECT_EQ(psx_memcard_max_state(), 12u);
}

TEST_F(MemcardTest, ReadPastTheCardGivesFFAndValidChecksum) {
  open_both();
  SioTranscript t = sio_transfer(0, read_cmd(0x04, 0x00));
  EXPECT_EQ(Bytes(t.rx.begin() + 10, t.rx.begin() + 138), Bytes(128, 0xFF));
  EXPECT_EQ(t.rx[138], 0x04);
  EXPECT_EQ(t.rx[139], 0xFF);
}

TEST_F(MemcardTest, WriteTranscriptThenFlagClears) {
  open_both();
  Bytes data = frame_pattern(9);
  SioTranscript t = sio_transfer(1, write_cmd(0x01, 0x23, data, xor_all(0x01, 0x23, data)));
  Bytes want{0xFF, 0x08, 0x5A, 0x5D, 0x00, 0x01, 0x23};
  append(want, Bytes(127, 0x00));
  append(want, {0x00, 0x5C, 0x5D, 'G'});
  EXPECT_EQ(t.rx, want);
  EXPECT_EQ(t.ack, acks_all_but_last(138));
  uint8_t got[128];
  ASSERT_EQ(psx_memcard_read_sector(1, 0x123, got), 0);
  EXPECT_EQ(Bytes(got, got + 128), data);
  int32_t dirty = 0;
  psx_memcard_status(1, nullptr, 0, nullptr, nullptr, &dirty);
  EXPECT_EQ(dirty, 1) << "file rewrite waits for the end of the burst";
  memcard_flush();
  Bytes f = read_file(card2);
  EXPECT_EQ(Bytes(f.begin() + 0x123 * 128, f.begin() + 0x124 * 128), data);
  psx_memcard_status(1, nullptr, 0, nullptr, nullptr, &dirty);
  EXPECT_EQ(dirty, 0);
  // The FLAG byte is 0 from now on; the other slot keeps 0x08.
  EXPECT_EQ(sio_transfer(1, {0x81, 'S'}).rx[1], 0x00);
  EXPECT_EQ(sio_transfer(0, {0x81, 'S'}).rx[1], 0x08);
}

TEST_F(MemcardTest, BadChecksumAndOutOfRangeWrites) {
  open_both();
  Bytes before = read_file(card1);
  Bytes data = frame_pattern(1);
  SioTranscript t = sio_transfer(0, write_cmd(0x00, 0x40, data, uint8_t(xor_all(0x00, 0x40, data) ^ 1)));
  EXPECT_EQ(t.rx.back(), 'N');
  EXPECT_FALSE(t.ack.back());
  t = sio_transfer(0, write_cmd(0x04, 0x00, data, xor_all(0x04, 0x00, data)));
  EXPECT_EQ(t.rx.back(), 0xFF);
  uint8_t got[128];
  ASSERT_EQ(psx_memcard_read_sector(0, 0x40, got), 0);
  EXPECT_EQ(Bytes(got, got + 128), Bytes(before.begin() + 0x40 * 128, before.begin() + 0x41 * 128));
  int32_t dirty = 1;
  psx_memcard_status(0, nullptr, 0, nullptr, nullptr, &dirty);
  EXPECT_EQ(dirty, 0);
  memcard_flush();
  EXPECT_EQ(read_file(card1), before);
  EXPECT_EQ(sio_transfer(0, {0x81, 'S'}).rx[1], 0x00) << "a write that ended with N also clears FLAG";
}

TEST_F(MemcardTest, IdentifyAndBadCommand) {
  open_both();
  SioTranscript t = sio_transfer(0, {0x81, 'S', 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(t.rx, (Bytes{0xFF, 0x08, 0x5A, 0x5D, 0x04, 0x00, 0x00, 0x80}));
  EXPECT_EQ(t.ack, acks_all_but_last(8));
  t = sio_transfer(0, {0x81, 'A', 0});
  EXPECT_EQ(t.rx, (Bytes{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(t.ack, (std::vector<bool>{true, false, false}));
}

TEST_F(MemcardTest, OpeningLeavesBadFilesAlone) {
  // Card 1 is short, card 2 exists but cannot be opened: neither is
  // replaced by a blank card.
  Bytes short_card(1000, 0x42);
  test_write_file(card1, short_card.data(), short_card.size());
  Bytes full(kCardBytes, 0x24);
  test_write_file(card2, full.data(), full.size());
  host_fs_inject_fault({HostFsFault::kOpenFails, "card2.mcd"});
  open_both();
  host_fs_clear_faults();
  EXPECT_EQ(psx_memcard_present(0), 0);
  EXPECT_EQ(psx_memcard_present(1), 0);
  EXPECT_EQ(read_file(card1), short_card);
  EXPECT_EQ(read_file(card2), full);
  memcard_flush();
  EXPECT_EQ(read_file(card2), full);
  // An absent card does not answer the select byte.
  SioTranscript t = sio_transfer(0, {0x81, 'R'});
  EXPECT_EQ(t.ack, (std::vector<bool>{false, false}));
  // Moving the folder moves its path but writes no image it does not have.
  std::string moved = dir + "/moved";
  EXPECT_EQ(psx_memcard_set_dir(moved.c_str()), 0);
  char path[600];
  psx_memcard_status(0, path, sizeof path, nullptr, nullptr, nullptr);
  EXPECT_EQ(std::string(path), moved + "/card1.mcd");
  EXPECT_FALSE(host_file_exists((moved + "/card1.mcd").c_str()));
}

TEST_F(MemcardTest, DisabledCardIsAbsentAndExplicitPathUsed) {
  std::string other = dir + "/mine.mcd";
  MemcardOpenOptions o{other.c_str(), 1, nullptr, 0};
  memcard_open(dir.c_str(), &o);
  EXPECT_EQ(psx_memcard_present(0), 1);
  EXPECT_TRUE(host_file_exists(other.c_str()));
  EXPECT_FALSE(host_file_exists(card1.c_str()));
  EXPECT_EQ(psx_memcard_present(1), 0);
  EXPECT_FALSE(host_file_exists(card2.c_str()));
}

TEST_F(MemcardTest, ReadOnlyCardStaysDirtyAndUnwritten) {
  open_both();
  Bytes before = read_file(card1);
  ASSERT_EQ(chmod(card1.c_str(), 0444), 0);
  Bytes data = frame_pattern(5);
  sio_transfer(0, write_cmd(0x00, 0x41, data, xor_all(0x00, 0x41, data)));
  memcard_flush();
  EXPECT_EQ(read_file(card1), before);
  int32_t dirty = 0;
  psx_memcard_status(0, nullptr, 0, nullptr, nullptr, &dirty);
  EXPECT_EQ(dirty, 1);
  struct stat st;
  ASSERT_EQ(stat(card1.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  // Writable again: the next flush saves the sector.
  ASSERT_EQ(chmod(card1.c_str(), 0640), 0);
  memcard_flush();
  Bytes f = read_file(card1);
  EXPECT_EQ(Bytes(f.begin() + 0x41 * 128, f.begin() + 0x42 * 128), data);
  ASSERT_EQ(stat(card1.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "the file keeps its mode";
}

TEST_F(MemcardTest, SymlinkedCardReplacesTarget) {
  fs::create_directories(dir + "/real");
  std::string target = dir + "/real/slot.mcd";
  Bytes blank(kCardBytes);
  memcard_format_blank(blank.data());
  test_write_file(target, blank.data(), blank.size());
  ASSERT_EQ(symlink(target.c_str(), card1.c_str()), 0);
  open_both();
  Bytes data = frame_pattern(2);
  ASSERT_EQ(psx_memcard_write_sector(0, 0x50, data.data()), 0);
  EXPECT_TRUE(psx_memcard_write_back(0));
  EXPECT_TRUE(fs::is_symlink(card1));
  Bytes f = read_file(target);
  EXPECT_EQ(Bytes(f.begin() + 0x50 * 128, f.begin() + 0x51 * 128), data);
}

TEST_F(MemcardTest, FailedWritesKeepOldFileAndDirty) {
  open_both();
  Bytes before = read_file(card1);
  Bytes data = frame_pattern(8);
  ASSERT_EQ(psx_memcard_write_sector(0, 0x60, data.data()), 0);
  for (HostFsFault::Kind k : {HostFsFault::kWriteFails, HostFsFault::kSyncFails, HostFsFault::kRenameFails}) {
    host_fs_inject_fault({k, "card1.mcd", 4096});
    EXPECT_FALSE(psx_memcard_write_back(0)) << int(k);
    host_fs_clear_faults();
    EXPECT_EQ(read_file(card1), before) << int(k);
    int32_t dirty = 0;
    psx_memcard_status(0, nullptr, 0, nullptr, nullptr, &dirty);
    EXPECT_EQ(dirty, 1) << int(k);
  }
  for (const auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos);
  EXPECT_TRUE(psx_memcard_write_back(0));
  Bytes f = read_file(card1);
  EXPECT_EQ(Bytes(f.begin() + 0x60 * 128, f.begin() + 0x61 * 128), data);
}

TEST_F(MemcardTest, BurstOfSectorWritesIsSavedOnceQuiet) {
  open_both();
  Bytes before = read_file(card1);
  for (uint8_t s = 0x40; s < 0x44; s++) {
    Bytes data = frame_pattern(s);
    sio_transfer(0, write_cmd(0x00, s, data, xor_all(0x00, s, data)));
    sio_run_cycles(200000);
  }
  EXPECT_EQ(read_file(card1), before) << "still inside the burst";
  sio_run_cycles(uint32_t(kCardFlushIdleCycles - 200000 - 1));
  EXPECT_EQ(read_file(card1), before);
  sio_run_cycles(2);
  Bytes f = read_file(card1);
  EXPECT_EQ(Bytes(f.begin() + 0x43 * 128, f.begin() + 0x44 * 128), frame_pattern(0x43));
  EXPECT_EQ(g_cards.flush_pending, 0);
  int32_t dirty = 1;
  psx_memcard_status(0, nullptr, 0, nullptr, nullptr, &dirty);
  EXPECT_EQ(dirty, 0);
}

TEST_F(MemcardTest, EndlessWritingIsSavedAfterMaxAge) {
  open_both();
  Bytes data = frame_pattern(1);
  uint64_t start = psx_sched_now();
  while (psx_sched_now() - start < kCardFlushMaxAgeCycles + 1000000) {
    sio_transfer(0, write_cmd(0x00, 0x70, data, xor_all(0x00, 0x70, data)));
    sio_run_cycles(1000000);
    if (read_file(card1)[0x70 * 128] == data[0]) return;
  }
  FAIL() << "never written while the guest kept writing";
}

TEST_F(MemcardTest, ImportReportsWriteFailure) {
  open_both();
  Bytes image(kCardBytes, 0x5A);
  host_fs_inject_fault({HostFsFault::kRenameFails, "card1.mcd"});
  EXPECT_EQ(psx_memcard_import(0, image.data()), -1);
  host_fs_clear_faults();
  int32_t dirty = 0;
  psx_memcard_status(0, nullptr, 0, nullptr, nullptr, &dirty);
  EXPECT_EQ(dirty, 1) << "the imported bytes wait for the next flush";
  EXPECT_EQ(psx_memcard_import(0, image.data()), 0);
  EXPECT_EQ(read_file(card1), image);
  EXPECT_EQ(psx_memcard_import(2, image.data()), -1);
  EXPECT_EQ(psx_memcard_set_path(0, ""), 0);
  EXPECT_EQ(psx_memcard_import(0, image.data()), -1) << "no path";
}

TEST_F(MemcardTest, MkdirsHandlesBackslashesAndDriveRoots) {
  std::string base = dir + "/C:\\games\\cards\\";
  psx_memcard_mkdirs(base.c_str());
  EXPECT_TRUE(fs::is_directory(dir + "/C:/games/cards"));
  psx_memcard_mkdirs("");
  EXPECT_EQ(psx_memcard_set_path(1, (dir + "/deep/er/card.mcd").c_str()), 0);
  EXPECT_TRUE(fs::is_directory(dir + "/deep/er"));
}

TEST_F(MemcardTest, AccessorsAndFileInfo) {
  open_both();
  uint8_t out[64];
  EXPECT_EQ(psx_memcard_peek(0, 0x1FFF0, 64, out), 16u);
  EXPECT_EQ(psx_memcard_peek(0, 0x20000, 1, out), 0u);
  EXPECT_EQ(psx_memcard_peek(2, 0, 1, out), 0u);
  EXPECT_EQ(psx_memcard_read_sector(0, 1024, out), -1);
  EXPECT_EQ(psx_memcard_write_sector(3, 0, out), -1);
  Bytes image(kCardBytes);
  memcard_format_blank(image.data());
  image[2 * 128] = 0x51;  // entry 2 in use
  ASSERT_EQ(psx_memcard_import(1, image.data()), 0);
  CardFileInfo info{};
  ASSERT_EQ(psx_memcard_file_info(card2.c_str(), &info), 0);
  EXPECT_EQ(info.exists, 1);
  EXPECT_EQ(info.formatted, 1);
  EXPECT_EQ(info.used, 1);
  EXPECT_EQ(info.in_use[1], 1);
  EXPECT_EQ(info.entries, 15);
  EXPECT_EQ(info.bytes_read, int64_t(kCardBytes));
  ASSERT_EQ(psx_memcard_file_info((dir + "/none.mcd").c_str(), &info), 0);
  EXPECT_EQ(info.exists, 0);
  EXPECT_EQ(psx_memcard_file_info(card1.c_str(), nullptr), -1);
  // reload takes the file back.
  test_write_file(card1, image.data(), image.size());
  psx_memcard_reload();
  EXPECT_EQ(psx_memcard_peek(0, 2 * 128, 1, out), 1u);
  EXPECT_EQ(out[0], 0x51);
  // set_dir moves both cards and writes them at once.
  std::string moved = dir + "/moved";
  EXPECT_EQ(psx_memcard_set_dir(moved.c_str()), 0);
  EXPECT_EQ(read_file(moved + "/card2.mcd"), image);
  EXPECT_EQ(psx_memcard_set_dir(""), -1);
}

TEST_F(MemcardTest, OverlongFolderLeavesCardsOut) {
  std::string deep = dir + "/" + std::string(500, 'd');
  memcard_open(deep.c_str(), nullptr);
  EXPECT_EQ(psx_memcard_present(0), 0);
  char path[16] = "x";
  psx_memcard_status(0, path, sizeof path, nullptr, nullptr, nullptr);
  EXPECT_STREQ(path, "");
}

}  // namespace
