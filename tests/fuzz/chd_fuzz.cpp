// Fuzz target for the CHD reader: any bytes as a ".chd" file through the
// container (open, metadata, every hunk) and the disc image layer (open step,
// frame reads).  Built two ways:
//   - with clang and -fsanitize=fuzzer -DVT_LIBFUZZER as a libFuzzer target
//     (LLVMFuzzerTestOneInput only);
//   - by default as GoogleTest cases that push a bounded, deterministic set
//     of mutations of valid fixtures through the same entry point, so CI runs
//     it under the sanitizers without libFuzzer.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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

// The input goes through a real file, since the reader opens paths; memory
// backed when the host has it, as every input is written once.
std::string scratch_path() {
  std::filesystem::path dir = std::filesystem::temp_directory_path();
  if (const char* t = std::getenv("VT_TEST_TMP")) dir = t;
  std::error_code ec;
  if (std::filesystem::is_directory("/dev/shm", ec)) dir = "/dev/shm";
  std::filesystem::create_directories(dir);
  return (dir / ("chd_fuzz." + std::to_string(getpid()) + ".chd")).string();
}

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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = scratch_path();
  static const struct Cleanup {
    ~Cleanup() { std::remove(path.c_str()); }
  } cleanup;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
  std::fclose(f);
  if (written) exercise(path);
  return 0;
}

#ifndef VT_LIBFUZZER

#include <gtest/gtest.h>

#include <random>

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

struct Mutator {
  std::mt19937 rng;
  std::vector<std::pair<size_t, size_t>> hot;  // [begin, end) ranges hit more often

  size_t pos(size_t size) {
    if (size == 0) return 0;
    if (rng() % 2 == 0 && !hot.empty()) {
      auto [b, e] = hot[rng() % hot.size()];
      if (b < e && e <= size) return b + rng() % (e - b);
    }
    return rng() % size;
  }

  std::vector<uint8_t> mutate(std::vector<uint8_t> v) {
    static const uint32_t kInteresting[] = {
        0,    1,     2,      3,      4,       7,          8,          16,   0x7F, 0x80,
        0xFF, 0x100, 0x7FFF, 0xFFFF, 0x10000, 0x7FFFFFFF, 0xFFFFFFFF, 2448, 19584};
    const int count = 1 + int(rng() % 4);
    for (int k = 0; k < count && !v.empty(); ++k) {
      const size_t p = pos(v.size());
      switch (rng() % 7) {
        case 0: v[p] ^= uint8_t(1u << (rng() % 8)); break;
        case 1: v[p] = uint8_t(rng()); break;
        case 2: {
          uint32_t x = kInteresting[rng() % (sizeof kInteresting / sizeof kInteresting[0])];
          const size_t w = size_t(1) << (rng() % 3);  // 1, 2 or 4 bytes, big-endian
          for (size_t i = 0; i < w && p + i < v.size(); ++i)
            v[p + i] = uint8_t(x >> (8 * (w - 1 - i)));
          break;
        }
        case 3: v.resize(p); break;
        case 4: {
          const size_t from = pos(v.size()), n = 1 + rng() % 32;
          for (size_t i = 0; i < n && from + i < v.size() && p + i < v.size(); ++i)
            v[p + i] = v[from + i];
          break;
        }
        case 5: v.insert(v.begin() + ptrdiff_t(p), size_t(1 + rng() % 8), uint8_t(rng())); break;
        default:
          v.erase(v.begin() + ptrdiff_t(p),
                  v.begin() + ptrdiff_t(std::min(v.size(), p + 1 + rng() % 8)));
          break;
      }
    }
    return v;
  }
};

// Mutations per fixture; four fixtures give 20,000 inputs in all.
constexpr int kRounds = 5000;

void run_mutations(const ChdWriteOptions& o, uint32_t seed) {
  test_reset_machine();
  ChdWriteLayout layout;
  const std::vector<uint8_t> good = seed_file(o, &layout);
  Mutator m{std::mt19937(seed), {}};
  m.hot = {{0, 124},
           {size_t(layout.meta_offset), size_t(layout.meta_offset) + 64},
           {size_t(layout.map_offset), good.size() < size_t(layout.map_offset) + 256
                                           ? good.size()
                                           : size_t(layout.map_offset) + 256}};
  g_tally = {};
  (void)LLVMFuzzerTestOneInput(good.data(), good.size());
  ASSERT_EQ(g_tally.images, 1u);  // the unmutated fixture is a valid disc
  for (int i = 0; i < kRounds; ++i) {
    std::vector<uint8_t> input = m.mutate(good);
    (void)LLVMFuzzerTestOneInput(input.data(), input.size());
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
