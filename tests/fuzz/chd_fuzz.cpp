// Fuzz target for the CHD reader: any bytes as a ".chd" file through the
// container (open, metadata, every hunk) and the disc image layer (open step,
// frame reads).  Built as tests/fuzz/fuzz_support.h says.
#include <memory>

#include "tests/fuzz/fuzz_support.h"

#include "cdrom/chd_file.h"
#include "cdrom/chd_image.h"
#include "cdrom/disc_image.h"

namespace {

struct FuzzTally {
  uint64_t opened = 0;      // inputs whose container opened
  uint64_t images = 0;      // inputs whose disc image opened
  uint64_t hunks_read = 0;  // hunks decoded without error
};
FuzzTally g_tally;

void exercise(const std::string& path) {
  ChdFile* chd = nullptr;
  if (chd_file_open(path.c_str(), &chd) == kChdErrNone) {
    g_tally.opened++;
    const ChdHeader* h = chd_file_header(chd);
    std::vector<uint8_t> buf(h->hunk_bytes);
    const uint32_t hunks = h->hunk_count < 64 ? h->hunk_count : 64;
    for (uint32_t n = 0; n < hunks; ++n)
      g_tally.hunks_read += chd_file_read_hunk(chd, n, buf.data()) == kChdErrNone;
    char text[256];
    uint32_t len = 0;
    for (uint32_t i = 0; i < 4; ++i) {
      (void)chd_file_metadata(chd, chd_make_tag('C', 'H', 'T', '2'), i, text, sizeof text, &len);
    }
    chd_file_close(chd);
  }
  std::vector<DiscTrack> tracks;
  std::unique_ptr<ChdState> state(psx_chd_open(path, &tracks));
  if (state != nullptr) {
    g_tally.images++;
    uint8_t frame[2352];
    uint32_t type = 0;
    const uint32_t n = state->total_frames < 256 ? state->total_frames : 256;
    for (uint32_t lba = 0; lba < n; ++lba) (void)psx_chd_read_frame(state.get(), lba, frame, &type);
    (void)psx_chd_read_frame(state.get(), state->total_frames - 1, frame, &type);
    (void)psx_chd_read_frame(state.get(), psx_chd_total_frames(state.get()), frame, &type);
  }
}

}  // namespace

int fuzz_chd(const uint8_t* data, size_t size) {
  static const std::string path = fuzz_scratch_path("chd");
  static const struct Cleanup {
    ~Cleanup() { std::remove(path.c_str()); }
  } cleanup;
  if (fuzz_write_file(path, data, size)) exercise(path);
  return 0;
}
VT_FUZZ_ENTRY(fuzz_chd)

#ifndef VT_LIBFUZZER

#include <gtest/gtest.h>

#include "cdrom/chd_codecs.h"
#include "tests/support/chd_writer.h"
#include "tests/support/machine.h"

namespace {

// A small three-track disc in 4-frame hunks.
std::vector<uint8_t> seed_file(const ChdWriteOptions& base, ChdWriteLayout* layout) {
  std::vector<ChdCdTrack> tracks(3);
  tracks[0].type = "MODE1_RAW";
  tracks[1].type = "MODE2_RAW";
  tracks[2].type = "AUDIO";
  tracks[2].pregap = 2;
  tracks[2].pgtype = "VAUDIO";
  for (uint32_t l = 0; l < 6; ++l) {
    auto s = chd_test_mode1_sector(l, 9);
    tracks[0].sectors.insert(tracks[0].sectors.end(), s.begin(), s.end());
    s = chd_test_mode2_form1_sector(l + 6, 9);
    tracks[1].sectors.insert(tracks[1].sectors.end(), s.begin(), s.end());
    s = chd_test_audio_sector(l + 12, 9);
    tracks[2].sectors.insert(tracks[2].sectors.end(), s.begin(), s.end());
  }
  std::vector<uint8_t> logical;
  ChdWriteOptions o = base;
  chd_cd_layout(tracks, &logical, &o.metadata);
  return chd_write(logical, o, layout);
}

// Mutations per fixture; four fixtures give 20,000 inputs in all.
constexpr int kRounds = 5000;

void run_mutations(const ChdWriteOptions& o, uint32_t seed) {
  test_reset_machine();
  ChdWriteLayout layout;
  const std::vector<uint8_t> good = seed_file(o, &layout);
  FuzzMutator m{std::mt19937(seed), {}, {}};
  m.hot = {{0, 124},
           {size_t(layout.meta_offset), size_t(layout.meta_offset) + 64},
           {size_t(layout.map_offset), good.size() < size_t(layout.map_offset) + 256
                                           ? good.size()
                                           : size_t(layout.map_offset) + 256}};
  g_tally = {};
  (void)fuzz_chd(good.data(), good.size());
  ASSERT_EQ(g_tally.images, 1u);  // the unmutated fixture is a valid disc
  for (int i = 0; i < kRounds; ++i) {
    std::vector<uint8_t> input = m.mutate(good);
    (void)fuzz_chd(input.data(), input.size());
  }
  // Damage is mostly caught, but a good part of the inputs must get past the
  // header, or the run tested little.
  EXPECT_GT(g_tally.opened, uint64_t(kRounds / 10));
  EXPECT_GT(g_tally.hunks_read, uint64_t(kRounds / 10));
}

TEST(ChdFuzz, MutatedPlainMapFiles) {
  ChdWriteOptions o;
  o.hunk_bytes = 4 * 2448;
  run_mutations(o, 1);
}

TEST(ChdFuzz, MutatedCdCodecFiles) {
  ChdWriteOptions o;
  o.hunk_bytes = 4 * 2448;
  const uint32_t c[4] = {kChdCodecCdZlib, kChdCodecCdLzma, kChdCodecCdZstd, kChdCodecCdFlac};
  std::copy(c, c + 4, o.compressors);
  o.choose = [](uint32_t h) { return int(h % 5) < 4 ? int(h % 5) : kChdPickStore; };
  run_mutations(o, 2);
}

TEST(ChdFuzz, MutatedGenericCodecFiles) {
  ChdWriteOptions o;
  o.hunk_bytes = 4 * 2448;
  const uint32_t c[4] = {kChdCodecZlib, kChdCodecLzma, kChdCodecZstd, kChdCodecHuffman};
  std::copy(c, c + 4, o.compressors);
  o.choose = [](uint32_t h) { return int(h % 4); };
  run_mutations(o, 3);
}

TEST(ChdFuzz, MutatedFlacAndOneFrameHunks) {
  ChdWriteOptions o;
  o.hunk_bytes = 2448;
  o.compressors[0] = kChdCodecFlac;
  o.compressors[1] = kChdCodecCdZlib;
  o.choose = [](uint32_t h) { return int(h % 2); };
  run_mutations(o, 4);
}

}  // namespace

#endif  // VT_LIBFUZZER
