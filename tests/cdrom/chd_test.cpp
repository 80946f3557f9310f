// CHD images, read back from fixtures made by the test-only writer.
// Case groups: container round trips over every map kind and codec (whole
// hunks compared with the data written); metadata lookup; refused headers;
// damaged files; disc images compared sector by sector with the raw image of
// the same sectors; hunk geometry and track padding; pregap kinds; metadata
// rules; the one-hunk cache; audio byte order; failed reads and retry.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cdrom/chd_codecs.h"
#include "cdrom/chd_file.h"
#include "cdrom/chd_image.h"
#include "cdrom/disc_image.h"
#include "platform/host_fs.h"
#include "tests/support/chd_writer.h"
#include "tests/support/machine.h"

namespace {

constexpr uint32_t kCht2 = chd_make_tag('C', 'H', 'T', '2');
constexpr uint32_t kChtr = chd_make_tag('C', 'H', 'T', 'R');

struct Fixture {
  std::vector<ChdCdTrack> tracks;
  std::vector<uint8_t> logical;  // CHD frames
  std::vector<ChdWriteMeta> meta;
  std::vector<uint8_t> raw;  // the disc as 2352-byte sectors by LBA
};

Fixture make_fixture(std::vector<ChdCdTrack> tracks) {
  Fixture f;
  f.tracks = std::move(tracks);
  chd_cd_layout(f.tracks, &f.logical, &f.meta);
  for (const ChdCdTrack& t : f.tracks) {
    bool stored_pregap = !t.pgtype.empty() && (t.pgtype[0] == 'V' || t.pgtype[0] == 'v');
    if (t.cht2 && t.pregap > 0 && !stored_pregap) f.raw.resize(f.raw.size() + t.pregap * 2352, 0);
    f.raw.insert(f.raw.end(), t.sectors.begin(), t.sectors.end());
  }
  return f;
}

void append(std::vector<uint8_t>* v, const std::vector<uint8_t>& s) {
  v->insert(v->end(), s.begin(), s.end());
}

// Track 1: 16 Mode 1 sectors, their first 8 again, 16 zero sectors (40).
// Track 2: 21 Mode 2 Form 1 sectors.  Track 3: 30 audio sectors whose first
// two are a stored pregap.  96 CHD frames with padding.
Fixture standard_disc() {
  ChdCdTrack t1, t2, t3;
  t1.type = "MODE1_RAW";
  for (uint32_t l = 0; l < 16; ++l) append(&t1.sectors, chd_test_mode1_sector(l, 1));
  for (uint32_t l = 0; l < 8; ++l) append(&t1.sectors, chd_test_mode1_sector(l, 1));
  t1.sectors.resize(40 * 2352, 0);
  t2.type = "MODE2_RAW";
  for (uint32_t l = 40; l < 61; ++l) append(&t2.sectors, chd_test_mode2_form1_sector(l, 2));
  t3.type = "AUDIO";
  t3.pregap = 2;
  t3.pgtype = "VAUDIO";
  for (uint32_t l = 61; l < 91; ++l) append(&t3.sectors, chd_test_audio_sector(l, 3));
  return make_fixture({t1, t2, t3});
}

std::string write_chd(const Fixture& f, ChdWriteOptions o, const std::string& name,
                      ChdWriteLayout* layout = nullptr) {
  o.metadata = f.meta;
  std::vector<uint8_t> bytes = chd_write(f.logical, o, layout);
  std::string path = test_temp_dir() + "/" + name + ".chd";
  test_write_file(path, bytes.data(), bytes.size());
  return path;
}

std::string write_bytes(const std::vector<uint8_t>& bytes, const std::string& name) {
  std::string path = test_temp_dir() + "/" + name + ".chd";
  static const uint8_t kNothing = 0;  // an empty vector's data() may be null
  test_write_file(path, bytes.empty() ? &kNothing : bytes.data(), bytes.size());
  return path;
}

struct ChdCloser {
  void operator()(ChdFile* c) const { chd_file_close(c); }
};
using ChdPtr = std::unique_ptr<ChdFile, ChdCloser>;

ChdPtr open_chd(const std::string& path, ChdError* err = nullptr) {
  ChdFile* c = nullptr;
  ChdError e = chd_file_open(path.c_str(), &c);
  if (err != nullptr) *err = e;
  return ChdPtr(c);
}

// ------------------------------------------------------------ bit tools

TEST(ChdCodecs, Crc16IsCcittFalse) {
  const char* text = "123456789";
  EXPECT_EQ(chd_crc16(reinterpret_cast<const uint8_t*>(text), 9), 0x29B1);
  EXPECT_EQ(chd_crc16(nullptr, 0), 0xFFFF);
}

TEST(ChdCodecs, HuffmanCodesLongestFirstAndRefusesTreesThatDoNotFit) {
  ChdHuffman h;
  h.configure(16, 8);
  h.lengths[0] = 1;
  h.lengths[1] = 2;
  h.lengths[2] = 2;
  ASSERT_TRUE(h.build());
  // The 2-bit codes take 00 and 01, the 1-bit code 1.
  const uint8_t bits_in[] = {0b10001000};  // 1, 00, 01, 000 (padding)
  ChdBitReader bits{bits_in, 1, 0};
  EXPECT_EQ(h.decode(&bits), 0u);
  EXPECT_EQ(h.decode(&bits), 1u);
  EXPECT_EQ(h.decode(&bits), 2u);
  EXPECT_EQ(bits.bit_pos, 5u);
  EXPECT_FALSE(bits.overflowed());

  struct Case {
    std::vector<uint8_t> lengths;
    bool ok;
  };
  const Case cases[] = {
      {{1}, true},         // a lone code may leave half the space unused
      {{1, 1, 1}, false},  // more 1-bit codes than fit
      {{2, 2, 2}, false},  // incomplete below length 1
      {{9, 9}, false},     // longer than the table allows
      {{3, 3, 2, 2, 2}, true},
  };
  for (const Case& c : cases) {
    h.configure(16, 8);
    std::copy(c.lengths.begin(), c.lengths.end(), h.lengths);
    EXPECT_EQ(h.build(), c.ok) << c.lengths.size();
  }
  // A run in the map's tree form that overshoots the code count.
  const uint8_t overrun[] = {0x12, 0xF0};  // escape 1, length 2, 15 + 3 codes
  ChdBitReader r{overrun, 2, 0};
  h.configure(16, 8);
  EXPECT_FALSE(h.import_rle(&r));
}

// ------------------------------------------------------------ container

struct CodecCase {
  const char* name;
  std::vector<uint32_t> compressors;
  int pattern;  // -1: best; >= 0: hunk % (pattern + 1) picks the slot, the last stores
  uint32_t hunk_bytes;
  bool lzma_end_marker;
  char flac_order;
  bool expect_stripped;  // some frames lost sync and ECC
};

TEST(ChdFile, EveryCodecAndMapKindRoundTrips) {
  test_reset_machine();
  const Fixture disc = standard_disc();
  const CodecCase cases[] = {
      {"plain", {}, -1, 19584, false, 'L', false},
      {"zlib", {kChdCodecZlib}, 0, 19584, false, 'L', false},
      {"lzma", {kChdCodecLzma}, 0, 19584, false, 'L', false},
      {"lzma_end_marker", {kChdCodecLzma}, 0, 19584, true, 'L', false},
      {"zstd", {kChdCodecZstd}, 0, 19584, false, 'L', false},
      {"flac_little", {kChdCodecFlac}, 0, 19584, false, 'L', false},
      {"flac_big", {kChdCodecFlac}, 0, 19584, false, 'B', false},
      {"huff", {kChdCodecHuffman}, 0, 19584, false, 'L', false},
      {"cdzl", {kChdCodecCdZlib}, 0, 19584, false, 'L', true},
      {"cdlz", {kChdCodecCdLzma}, 0, 19584, false, 'L', true},
      {"cdzs", {kChdCodecCdZstd}, 0, 19584, false, 'L', true},
      {"cdfl", {kChdCodecCdFlac}, 0, 19584, false, 'L', false},
      {"cd_best",
       {kChdCodecCdLzma, kChdCodecCdZlib, kChdCodecCdFlac, kChdCodecCdZstd},
       -1,
       19584,
       false,
       'L',
       true},
      {"mixed_with_stored",
       {kChdCodecCdZlib, kChdCodecHuffman, kChdCodecZstd, kChdCodecLzma},
       4,
       19584,
       false,
       'L',
       true},
      {"one_frame_hunks", {kChdCodecCdZlib, kChdCodecCdFlac}, -1, 2448, false, 'L', true},
      {"hunk_over_64k",
       {kChdCodecCdZlib, kChdCodecCdLzma, kChdCodecCdZstd},
       2,
       27 * 2448,
       false,
       'L',
       true},
  };
  for (const CodecCase& c : cases) {
    SCOPED_TRACE(c.name);
    ChdWriteOptions o;
    o.hunk_bytes = c.hunk_bytes;
    for (size_t i = 0; i < c.compressors.size(); ++i) o.compressors[i] = c.compressors[i];
    if (c.pattern >= 0) {
      const int slots = c.pattern + 1;
      const int codecs = int(c.compressors.size());
      o.choose = [slots, codecs](uint32_t h) {
        int k = int(h % uint32_t(slots));
        return k < codecs ? k : kChdPickStore;
      };
    }
    o.lzma_end_marker = c.lzma_end_marker;
    o.flac_byte_order = c.flac_order;
    ChdWriteLayout layout;
    std::string path = write_chd(disc, o, c.name, &layout);
    EXPECT_EQ(layout.ecc_stripped_frames > 0, c.expect_stripped);

    ChdError err;
    ChdPtr chd = open_chd(path, &err);
    ASSERT_EQ(err, kChdErrNone);
    const ChdHeader* h = chd_file_header(chd.get());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->logical_bytes, disc.logical.size());
    EXPECT_EQ(h->hunk_bytes, c.hunk_bytes);
    EXPECT_EQ(h->unit_bytes, 2448u);
    const uint32_t hunks = uint32_t((disc.logical.size() + c.hunk_bytes - 1) / c.hunk_bytes);
    ASSERT_EQ(h->hunk_count, hunks);
    std::vector<uint8_t> buf(c.hunk_bytes);
    for (uint32_t n = 0; n < hunks; ++n) {
      ASSERT_EQ(chd_file_read_hunk(chd.get(), n, buf.data()), kChdErrNone) << "hunk " << n;
      std::vector<uint8_t> want(c.hunk_bytes, 0);
      size_t at = size_t(n) * c.hunk_bytes;
      std::memcpy(want.data(), &disc.logical[at],
                  std::min<size_t>(c.hunk_bytes, disc.logical.size() - at));
      ASSERT_EQ(buf, want) << "hunk " << n;
    }
    EXPECT_EQ(chd_file_read_hunk(chd.get(), hunks, buf.data()), kChdErrHunkOutOfRange);
  }
}

TEST(ChdFile, CodedMapUsesRunsAndEverySelfReferenceForm) {
  test_reset_machine();
  const Fixture disc = standard_disc();
  ChdWriteOptions o;
  o.hunk_bytes = 2448;
  o.compressors[0] = kChdCodecCdZlib;
  ChdWriteLayout layout;
  std::string path = write_chd(disc, o, "runs", &layout);
  // The fixture is built so that each form appears; the round trip above
  // covers their decoding, this pins that they are really there.
  EXPECT_GT(layout.rle_small, 0u);
  EXPECT_GT(layout.rle_large, 0u);
  EXPECT_GT(layout.self_0, 0u);
  EXPECT_GT(layout.self_1, 0u);
  EXPECT_GT(layout.self_explicit, 0u);
  ChdPtr chd = open_chd(path);
  ASSERT_NE(chd, nullptr);
  std::vector<uint8_t> buf(2448);
  for (uint32_t n = 0; n < disc.logical.size() / 2448; ++n) {
    ASSERT_EQ(chd_file_read_hunk(chd.get(), n, buf.data()), kChdErrNone);
    ASSERT_EQ(0, std::memcmp(buf.data(), &disc.logical[size_t(n) * 2448], 2448)) << n;
  }
}

TEST(ChdFile, MetadataByTagAndIndex) {
  test_reset_machine();
  Fixture disc = standard_disc();
  disc.meta.insert(disc.meta.begin() + 1, chd_text_meta(chd_make_tag('X', 'Y', 'Z', 'W'), "other"));
  ChdPtr chd = open_chd(write_chd(disc, ChdWriteOptions{}, "meta"));
  ASSERT_NE(chd, nullptr);
  char text[256] = {};
  uint32_t len = 0;
  ASSERT_EQ(chd_file_metadata(chd.get(), kCht2, 1, text, 255, &len), kChdErrNone);
  EXPECT_STREQ(text,
               "TRACK:2 TYPE:MODE2_RAW SUBTYPE:NONE FRAMES:21 PREGAP:0 PGTYPE:MODE1 PGSUB:NONE "
               "POSTGAP:0");
  EXPECT_EQ(len, std::strlen(text) + 1);
  char small[8] = {};
  ASSERT_EQ(chd_file_metadata(chd.get(), kCht2, 2, small, 5, &len), kChdErrNone);
  EXPECT_STREQ(small, "TRACK");
  EXPECT_GT(len, 5u);
  EXPECT_EQ(chd_file_metadata(chd.get(), kCht2, 3, text, 255, &len), kChdErrMetadataNotFound);
  EXPECT_EQ(chd_file_metadata(chd.get(), kChtr, 0, text, 255, &len), kChdErrMetadataNotFound);
  ASSERT_EQ(chd_file_metadata(chd.get(), chd_make_tag('X', 'Y', 'Z', 'W'), 0, text, 255, &len),
            kChdErrNone);
  EXPECT_STREQ(text, "other");
}

TEST(ChdFile, OpenRefusesParentsOtherVersionsAndUnknownCodecs) {
  test_reset_machine();
  const Fixture disc = standard_disc();
  ChdWriteOptions o;
  o.compressors[0] = kChdCodecCdZlib;
  o.metadata = disc.meta;
  const std::vector<uint8_t> good = chd_write(disc.logical, o);
  struct Edit {
    const char* name;
    size_t offset;
    std::vector<uint8_t> bytes;
    ChdError want;
  };
  const Edit edits[] = {
      {"tag", 0, {'X'}, kChdErrInvalidFile},
      {"version4", 12, {0, 0, 0, 4}, kChdErrUnsupportedVersion},
      {"length", 8, {0, 0, 0, 100}, kChdErrInvalidFile},
      {"parent", 110, {0x42}, kChdErrRequiresParent},
      {"codec", 20, {'a', 'v', 'h', 'u'}, kChdErrUnsupportedFormat},
      {"hunk0", 56, {0, 0, 0, 0}, kChdErrInvalidFile},
      {"unit_not_dividing", 60, {0, 0, 0x10, 0}, kChdErrInvalidFile},
      {"hunk_huge", 56, {0x02, 0, 0, 0}, kChdErrInvalidFile},
      {"hunk_count_huge", 32, {0x7F, 0, 0, 0, 0, 0, 0, 0}, kChdErrInvalidFile},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.name);
    std::vector<uint8_t> bad = good;
    std::copy(e.bytes.begin(), e.bytes.end(), bad.begin() + ptrdiff_t(e.offset));
    ChdError err;
    ChdPtr chd = open_chd(write_bytes(bad, e.name), &err);
    EXPECT_EQ(chd, nullptr);
    EXPECT_EQ(err, e.want);
  }
  ChdError err;
  EXPECT_EQ(open_chd(test_temp_dir() + "/missing.chd", &err), nullptr);
  EXPECT_EQ(err, kChdErrFileNotFound);
}

// Opens the file and reads every hunk; returns how many hunks read.  Either
// step may fail; neither may crash.
int read_all(const std::string& path, ChdError* open_err) {
  ChdPtr chd = open_chd(path, open_err);
  if (chd == nullptr) return -1;
  const ChdHeader* h = chd_file_header(chd.get());
  std::vector<uint8_t> buf(h->hunk_bytes);
  int ok = 0;
  for (uint32_t n = 0; n < h->hunk_count; ++n)
    ok += chd_file_read_hunk(chd.get(), n, buf.data()) == kChdErrNone;
  return ok;
}

TEST(ChdFile, DamagedFilesFailCleanly) {
  test_reset_machine();
  const Fixture disc = standard_disc();
  ChdWriteOptions o;
  o.compressors[0] = kChdCodecCdLzma;
  o.compressors[1] = kChdCodecCdFlac;
  o.metadata = disc.meta;
  ChdWriteLayout layout;
  const std::vector<uint8_t> good = chd_write(disc.logical, o, &layout);
  const int hunks = int(layout.hunk_type.size());
  ChdError err;
  ASSERT_EQ(read_all(write_bytes(good, "good"), &err), hunks);

  // Truncations anywhere: inside the header, the metadata, the hunk data, the map.
  for (size_t cut :
       {size_t(0), size_t(50), size_t(130), size_t(layout.hunk_offset[0] + 10),
        size_t(layout.map_offset + 3), size_t(layout.map_offset + 20), good.size() - 1}) {
    std::vector<uint8_t> bad(good.begin(), good.begin() + ptrdiff_t(cut));
    EXPECT_EQ(read_all(write_bytes(bad, "cut"), &err), -1) << cut;
  }
  // A changed map bit fails the map CRC (or the map's own structure).
  {
    std::vector<uint8_t> bad = good;
    bad[layout.map_offset + 16 + 40] ^= 0x10;
    EXPECT_EQ(read_all(write_bytes(bad, "map"), &err), -1);
  }
  // A changed byte of one hunk fails that hunk only.
  {
    std::vector<uint8_t> bad = good;
    bad[layout.hunk_offset[1] + layout.hunk_length[1] / 2] ^= 0x01;
    EXPECT_EQ(read_all(write_bytes(bad, "hunk"), &err), hunks - 1);
  }
  // A metadata chain that loops.
  {
    std::vector<uint8_t> bad = good;
    for (int i = 0; i < 8; ++i)
      bad[layout.meta_offset + 8 + size_t(i)] = uint8_t(layout.meta_offset >> (56 - 8 * i));
    EXPECT_EQ(read_all(write_bytes(bad, "metaloop"), &err), -1);
    EXPECT_EQ(err, kChdErrInvalidMetadata);
  }
  // Self references that loop or point past the map fail those hunks.
  {
    ChdWriteOptions loop = o;
    loop.forced_self = {{2, 3}, {3, 2}, {5, 5}, {6, 999}};
    std::vector<uint8_t> bytes = chd_write(disc.logical, loop);
    ChdPtr chd = open_chd(write_bytes(bytes, "selfloop"));
    ASSERT_NE(chd, nullptr);
    std::vector<uint8_t> buf(19584);
    for (uint32_t n : {2u, 3u, 5u, 6u})
      EXPECT_EQ(chd_file_read_hunk(chd.get(), n, buf.data()), kChdErrInvalidData) << n;
    EXPECT_EQ(chd_file_read_hunk(chd.get(), 4, buf.data()), kChdErrNone);
  }
}

// ------------------------------------------------------------ disc images

struct Opened {
  std::unique_ptr<ChdState> state;
  std::vector<DiscTrack> tracks;
};

Opened open_image(const std::string& path, bool expect_ok = true) {
  Opened o;
  o.state.reset(psx_chd_open(path, &o.tracks));
  bool ok = o.state != nullptr;
  EXPECT_EQ(ok, expect_ok) << path;
  return o;
}

void expect_same_as_raw(ChdState* st, const Fixture& f) {
  ASSERT_EQ(st->total_frames, f.raw.size() / 2352);
  uint8_t frame[2352];
  for (uint32_t lba = 0; lba < st->total_frames; ++lba) {
    uint32_t type = 99;
    ASSERT_TRUE(psx_chd_read_frame(st, lba, frame, &type)) << lba;
    ASSERT_LT(type, uint32_t(kChdTrackTypeCount));
    ASSERT_EQ(0, std::memcmp(frame, &f.raw[size_t(lba) * 2352], 2352)) << "LBA " << lba;
  }
  EXPECT_FALSE(psx_chd_read_frame(st, st->total_frames, frame, nullptr));
}

TEST(ChdImage, ReadsEverySectorLikeTheRawImage) {
  test_reset_machine();
  const Fixture disc = standard_disc();
  struct Case {
    const char* name;
    uint32_t compressors[4];
    uint32_t hunk_bytes;
  };
  const Case cases[] = {
      {"plain", {}, 19584},
      {"cd_all", {kChdCodecCdLzma, kChdCodecCdZlib, kChdCodecCdFlac, kChdCodecCdZstd}, 19584},
      {"generic", {kChdCodecLzma, kChdCodecZlib, kChdCodecHuffman, kChdCodecFlac}, 4 * 2448},
      {"one_frame", {kChdCodecCdZlib}, 2448},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChdWriteOptions o;
    o.hunk_bytes = c.hunk_bytes;
    std::copy(c.compressors, c.compressors + 4, o.compressors);
    Opened img = open_image(write_chd(disc, o, c.name));
    ASSERT_NE(img.state, nullptr);
    ASSERT_EQ(img.tracks.size(), 3u);
    EXPECT_EQ(img.tracks[0].number, 1u);
    EXPECT_EQ(img.tracks[1].start_lba, 40u);
    EXPECT_EQ(img.tracks[2].audio, 1u);
    EXPECT_EQ(img.tracks[2].pregap_lba, 61u);
    EXPECT_EQ(img.tracks[2].start_lba, 63u);
    expect_same_as_raw(img.state.get(), disc);
  }
}

std::vector<uint8_t> tagged_sectors(uint32_t first_lba, uint32_t count, bool audio = false) {
  // Cheap distinct sectors: mostly zero, the LBA in the first bytes.
  std::vector<uint8_t> s(size_t(count) * 2352, 0);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t v = first_lba + i;
    std::memcpy(&s[size_t(i) * 2352 + (audio ? 0 : 16)], &v, 4);
    s[size_t(i) * 2352 + 2351] = uint8_t(v * 3 + 1);
  }
  return s;
}

TEST(ChdImage, HunkGeometryAndTrackPadding) {
  test_reset_machine();
  ChdCdTrack t1, t2;
  t1.sectors = tagged_sectors(0, 1001);
  t2.type = "MODE2_RAW";
  t2.sectors = tagged_sectors(1001, 20);
  const Fixture f = make_fixture({t1, t2});
  Opened img = open_image(write_chd(f, ChdWriteOptions{}, "pad"));
  ASSERT_NE(img.state, nullptr);
  ChdState* st = img.state.get();
  EXPECT_EQ(st->hunk_bytes, 19584u);
  EXPECT_EQ(st->frames_per_hunk, 8u);
  ASSERT_EQ(st->segments.size(), 2u);
  EXPECT_EQ(st->segments[1].chd_frame, 1004u);  // 1001 rounded up to 4
  EXPECT_EQ(st->segments[1].start_lba, 1001u);
  EXPECT_EQ(img.tracks[1].start_lba, 1001u);
  EXPECT_EQ(st->total_frames, 1021u);
  EXPECT_EQ(psx_chd_total_frames(st), 1021u);
  EXPECT_EQ(psx_chd_total_frames(nullptr), 0u);

  uint8_t frame[2352];
  ASSERT_TRUE(psx_chd_read_frame(st, 0, frame, nullptr));
  EXPECT_EQ(st->cached_hunk, 0);
  ASSERT_TRUE(psx_chd_read_frame(st, 9, frame, nullptr));  // hunk 1, byte 2448
  EXPECT_EQ(st->cached_hunk, 1);
  EXPECT_EQ(0, std::memcmp(frame, &f.raw[9 * 2352], 2352));
  EXPECT_EQ(0, std::memcmp(frame, &f.logical[9 * 2448], 2352));
  uint32_t type = 0;
  ASSERT_TRUE(psx_chd_read_frame(st, 1001, frame, &type));  // CHD frame 1004: hunk 125, frame 4
  EXPECT_EQ(st->cached_hunk, 125);
  EXPECT_EQ(type, uint32_t(kChdMode2Raw));
  EXPECT_EQ(0, std::memcmp(frame, &f.raw[1001 * 2352], 2352));
  expect_same_as_raw(st, f);
}

TEST(ChdImage, StoredAndUnstoredPregaps) {
  test_reset_machine();
  for (const char* pgtype : {"VAUDIO", "vAUDIO", "AUDIO"}) {
    SCOPED_TRACE(pgtype);
    const bool stored = pgtype[0] == 'V' || pgtype[0] == 'v';
    ChdCdTrack t1, t2;
    t1.sectors = tagged_sectors(0, 1000);
    t2.type = "AUDIO";
    t2.pregap = 150;
    t2.pgtype = pgtype;
    t2.sectors = tagged_sectors(1000, 300, true);
    const Fixture f = make_fixture({t1, t2});
    Opened img = open_image(write_chd(f, ChdWriteOptions{}, "pregap"));
    ASSERT_NE(img.state, nullptr);
    EXPECT_EQ(img.tracks[1].pregap_lba, 1000u);
    EXPECT_EQ(img.tracks[1].start_lba, 1150u);
    EXPECT_EQ(img.state->total_frames, stored ? 1300u : 1450u);
    EXPECT_EQ(img.state->segments.size(), stored ? 2u : 3u);
    uint8_t frame[2352];
    ASSERT_TRUE(psx_chd_read_frame(img.state.get(), 1000, frame, nullptr));
    uint8_t zero[2352] = {};
    EXPECT_EQ(std::memcmp(frame, zero, 2352) == 0, !stored);
    expect_same_as_raw(img.state.get(), f);
  }
}

std::string meta_only_chd(const std::vector<ChdWriteMeta>& meta, const std::string& name,
                          uint32_t frames = 64, uint32_t hunk_bytes = 19584) {
  ChdWriteOptions o;
  o.hunk_bytes = hunk_bytes;
  o.unit_bytes = hunk_bytes % 2448 == 0 ? 2448 : hunk_bytes;
  o.metadata = meta;
  std::vector<uint8_t> logical(size_t(frames) * 2448, 0);
  return write_bytes(chd_write(logical, o), name);
}

TEST(ChdImage, TrackMetadataRules) {
  test_reset_machine();
  auto cht2 = [](int n, const char* type, int frames) {
    char t[256];
    std::snprintf(t, sizeof t,
                  "TRACK:%d TYPE:%s SUBTYPE:NONE FRAMES:%d PREGAP:0 PGTYPE:MODE1 PGSUB:NONE "
                  "POSTGAP:0",
                  n, type, frames);
    return chd_text_meta(kCht2, t);
  };
  auto chtr = [](int n, const char* type, int frames) {
    char t[256];
    std::snprintf(t, sizeof t, "TRACK:%d TYPE:%s SUBTYPE:NONE FRAMES:%d", n, type, frames);
    return chd_text_meta(kChtr, t);
  };
  struct Case {
    const char* name;
    std::vector<ChdWriteMeta> meta;
    bool ok;
    size_t tracks;
  };
  std::vector<ChdWriteMeta> many;
  for (int i = 1; i <= 100; ++i) many.push_back(chtr(i, "MODE1", 1));
  const Case cases[] = {
      {"two_tracks", {cht2(1, "MODE1", 10), cht2(2, "AUDIO", 20)}, true, 2},
      {"chtr", {chtr(1, "MODE2_RAW", 10), chtr(2, "AUDIO", 20)}, true, 2},
      {"form_mix", {cht2(1, "MODE2_FORM_MIX", 10)}, true, 1},
      {"every_type",
       {cht2(1, "MODE1", 1), cht2(2, "MODE1_RAW", 1), cht2(3, "MODE2", 1),
        cht2(4, "MODE2_FORM1", 1), cht2(5, "MODE2_FORM2", 1), cht2(6, "MODE2_FORM_MIX", 1),
        cht2(7, "MODE2_RAW", 1), cht2(8, "AUDIO", 1)},
       true,
       8},
      {"skipped_number", {cht2(1, "MODE1", 10), cht2(3, "MODE1", 10)}, false, 0},
      {"lower_case_type", {cht2(1, "mode1", 10)}, false, 0},
      {"unknown_type", {cht2(1, "MODE3", 10)}, false, 0},
      {"zero_frames", {cht2(1, "MODE1", 0)}, false, 0},
      {"short_cht2",
       {chd_text_meta(kCht2, "TRACK:1 TYPE:MODE1 SUBTYPE:NONE FRAMES:10 PREGAP:0")},
       false,
       0},
      {"short_chtr", {chd_text_meta(kChtr, "TRACK:1 TYPE:MODE1 FRAMES:10")}, false, 0},
      {"no_tracks", {}, false, 0},
      {"stops_after_99", many, true, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Opened img = open_image(meta_only_chd(c.meta, c.name, 400), c.ok);
    EXPECT_EQ(img.state != nullptr, c.ok);
    EXPECT_EQ(img.tracks.size(), c.tracks);
  }
  // Every track type reports its index; user data offsets follow the table.
  Opened img = open_image(meta_only_chd(cases[3].meta, "types", 400));
  ASSERT_NE(img.state, nullptr);
  uint8_t frame[2352];
  for (uint32_t lba = 0; lba < 8; ++lba) {
    uint32_t type = 99;
    ASSERT_TRUE(psx_chd_read_frame(img.state.get(), lba, frame, &type));
    EXPECT_EQ(type, lba);
    EXPECT_EQ(kChdTrackTypes[type].audio, lba == 7 ? 1 : 0);
    EXPECT_EQ(kChdTrackTypes[type].user_data_offset, lba < 2 ? 16u : 24u);
  }
}

TEST(ChdImage, HunksMustHoldWholeFrames) {
  test_reset_machine();
  std::vector<ChdWriteMeta> meta = {chd_text_meta(
      kCht2,
      "TRACK:1 TYPE:MODE1 SUBTYPE:NONE FRAMES:4 PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0")};
  Opened bad = open_image(meta_only_chd(meta, "hunk4096", 8, 4096), false);
  EXPECT_EQ(bad.state, nullptr);
  Opened good = open_image(meta_only_chd(meta, "hunk2448", 8, 2448));
  EXPECT_NE(good.state, nullptr);
  Opened missing = open_image(test_temp_dir() + "/none.chd", false);
  psx_chd_destroy(nullptr);
}

TEST(ChdImage, OneDecompressionPerHunk) {
  test_reset_machine();
  const Fixture disc = standard_disc();
  ChdWriteOptions o;
  o.compressors[0] = kChdCodecCdZlib;
  Opened img = open_image(write_chd(disc, o, "cache"));
  ASSERT_NE(img.state, nullptr);
  ChdState* st = img.state.get();
  uint8_t frame[2352];
  for (uint32_t lba = 0; lba < 8; ++lba) ASSERT_TRUE(psx_chd_read_frame(st, lba, frame, nullptr));
  EXPECT_EQ(chd_file_hunks_read(st->chd), 1u);
  ASSERT_TRUE(psx_chd_read_frame(st, 8, frame, nullptr));
  ASSERT_TRUE(psx_chd_read_frame(st, 15, frame, nullptr));
  EXPECT_EQ(chd_file_hunks_read(st->chd), 2u);
  ASSERT_TRUE(psx_chd_read_frame(st, 3, frame, nullptr));
  EXPECT_EQ(chd_file_hunks_read(st->chd), 3u);
}

TEST(ChdImage, AudioSamplesComeBackLittleEndian) {
  test_reset_machine();
  ChdCdTrack t;
  t.type = "AUDIO";
  t.sectors = chd_test_audio_sector(0, 5);
  const Fixture f = make_fixture({t});
  // Stored big-endian in the CHD.
  EXPECT_EQ(f.logical[0], f.tracks[0].sectors[1]);
  EXPECT_EQ(f.logical[1], f.tracks[0].sectors[0]);
  ChdWriteOptions o;
  o.compressors[0] = kChdCodecCdFlac;
  Opened img = open_image(write_chd(f, o, "audio"));
  ASSERT_NE(img.state, nullptr);
  uint8_t frame[2352];
  uint32_t type = 0;
  ASSERT_TRUE(psx_chd_read_frame(img.state.get(), 0, frame, &type));
  EXPECT_EQ(type, uint32_t(kChdAudio));
  EXPECT_EQ(0, std::memcmp(frame, f.tracks[0].sectors.data(), 2352));
  EXPECT_EQ(
      0, std::memcmp(img.state->hunk.data(), f.logical.data(), 2352));  // the hunk stays big-endian
}

TEST(ChdImage, FailedHunkReadInvalidatesTheCacheAndIsRetried) {
  test_reset_machine();
  const Fixture disc = standard_disc();
  ChdWriteOptions o;
  o.compressors[0] = kChdCodecCdZstd;
  ChdWriteLayout layout;
  std::string path = write_chd(disc, o, "retry", &layout);
  Opened img = open_image(path);
  ASSERT_NE(img.state, nullptr);
  ChdState* st = img.state.get();
  uint8_t frame[2352];
  ASSERT_TRUE(psx_chd_read_frame(st, 0, frame, nullptr));
  EXPECT_EQ(st->cached_hunk, 0);
  host_fs_inject_fault({HostFsFault::kFlipByte, "retry.chd", layout.hunk_offset[1] + 5});
  EXPECT_FALSE(psx_chd_read_frame(st, 8, frame, nullptr));
  EXPECT_EQ(st->cached_hunk, -1);
  host_fs_clear_faults();
  ASSERT_TRUE(psx_chd_read_frame(st, 8, frame, nullptr));
  EXPECT_EQ(st->cached_hunk, 1);
  EXPECT_EQ(0, std::memcmp(frame, &disc.raw[8 * 2352], 2352));
}

}  // namespace
