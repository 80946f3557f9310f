// Test-only CHD version 5 writer (see chd_writer.h).  It mirrors the reader's
// format description from the writing side: canonical Huffman codes assigned
// from the longest length down, MSB-first bit packing, CRC-16 of hunks and map.
#include "tests/support/chd_writer.h"

#include <FLAC/stream_encoder.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <queue>
#include <stdexcept>

#include "cdrom/cd_ecc.h"
#include "cdrom/chd_codecs.h"
#include "cdrom/chd_file.h"

namespace {

void put_be(std::vector<uint8_t>* out, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out->push_back(uint8_t(v >> (8 * i)));
}
void set_be(uint8_t* p, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) {
    p[i] = uint8_t(v);
    v >>= 8;
  }
}

struct BitWriter {
  std::vector<uint8_t> bytes;
  uint64_t bits = 0;
  void write(uint32_t value, uint32_t count) {
    for (uint32_t i = count; i-- > 0;) {
      if (bits % 8 == 0) bytes.push_back(0);
      if ((value >> i) & 1u) bytes.back() |= uint8_t(0x80u >> (bits % 8));
      ++bits;
    }
  }
};

// ------------------------------------------------------------ Huffman coding

struct HuffCode {
  std::vector<uint8_t> lengths;
  std::vector<uint32_t> codes;
};

// Code lengths of at most max_bits: plain Huffman, with the weights halved
// until the deepest code fits.
std::vector<uint8_t> huff_lengths(std::vector<uint64_t> freq, uint32_t max_bits) {
  const size_t n = freq.size();
  std::vector<uint8_t> len(n, 0);
  size_t used = 0;
  for (uint64_t f : freq) used += f != 0;
  if (used == 0) return len;
  if (used == 1) {
    for (size_t i = 0; i < n; ++i)
      if (freq[i] != 0) len[i] = 1;
    return len;
  }
  for (;;) {
    std::vector<int> parent(2 * n, -1);
    using Node = std::pair<uint64_t, int>;
    std::priority_queue<Node, std::vector<Node>, std::greater<Node>> q;
    for (size_t i = 0; i < n; ++i)
      if (freq[i] != 0) q.push({freq[i], int(i)});
    int next = int(n);
    while (q.size() > 1) {
      Node a = q.top();
      q.pop();
      Node b = q.top();
      q.pop();
      parent[size_t(a.second)] = parent[size_t(b.second)] = next;
      q.push({a.first + b.first, next++});
    }
    uint32_t deepest = 0;
    for (size_t i = 0; i < n; ++i) {
      if (freq[i] == 0) continue;
      uint32_t d = 0;
      for (int p = parent[i]; p != -1; p = parent[size_t(p)]) ++d;
      len[i] = uint8_t(d);
      deepest = std::max(deepest, d);
    }
    if (deepest <= max_bits) return len;
    for (uint64_t& f : freq)
      if (f != 0) f = (f + 1) / 2;
  }
}

HuffCode huff_assign(const std::vector<uint8_t>& lengths) {
  HuffCode h{lengths, std::vector<uint32_t>(lengths.size(), 0)};
  uint32_t histogram[33] = {};
  for (uint8_t l : lengths) histogram[l]++;
  uint32_t start = 0;
  for (uint32_t len = 32; len > 0; --len) {
    uint32_t next = (start + histogram[len]) >> 1;
    histogram[len] = start;
    start = next;
  }
  for (size_t c = 0; c < lengths.size(); ++c)
    if (lengths[c] != 0) h.codes[c] = histogram[lengths[c]]++;
  return h;
}

void huff_put(BitWriter* w, const HuffCode& h, uint32_t symbol) {
  if (h.lengths.at(symbol) == 0) throw std::logic_error("symbol without a code");
  w->write(h.codes[symbol], h.lengths[symbol]);
}

// The map tree: lengths in 4-bit fields, 1 escapes ("1 1" = a literal 1,
// "1 L n" = n + 3 codes of length L).
void write_tree_rle(BitWriter* w, const std::vector<uint8_t>& len) {
  for (size_t i = 0; i < len.size();) {
    size_t run = 1;
    while (i + run < len.size() && len[i + run] == len[i]) ++run;
    if (len[i] == 1) {
      w->write(1, 4);
      w->write(1, 4);
      ++i;
    } else if (run >= 3) {
      size_t r = std::min<size_t>(run, 18);
      w->write(1, 4);
      w->write(len[i], 4);
      w->write(uint32_t(r - 3), 4);
      i += r;
    } else {
      w->write(len[i], 4);
      ++i;
    }
  }
}

// The huff codec's tree: the lengths as symbols of a small tree (0 = repeat
// the last length, v = length v - 1), the small tree itself in 3-bit fields.
void write_tree_huffman(BitWriter* w, const std::vector<uint8_t>& len) {
  struct Sym {
    uint32_t value, extra, extra_bits;
  };
  std::vector<Sym> syms;
  for (size_t i = 0; i < len.size();) {
    syms.push_back({uint32_t(len[i]) + 1, 0, 0});
    size_t run = 0;
    while (i + 1 + run < len.size() && len[i + 1 + run] == len[i]) ++run;
    i += 1 + run;
    while (run >= 2) {
      size_t r = std::min<size_t>(run, 264);
      if (r <= 8) {
        syms.push_back({0, uint32_t(r - 2), 3});
      } else {
        syms.push_back({0, (7u << 8) | uint32_t(r - 9), 11});
      }
      run -= r;
    }
    if (run == 1) syms.push_back({uint32_t(len[i - 1]) + 1, 0, 0});
  }
  std::vector<uint64_t> freq(24, 0);
  for (const Sym& s : syms) freq[s.value]++;
  std::vector<uint8_t> small_len = huff_lengths(freq, 6);
  HuffCode small = huff_assign(small_len);

  w->write(small_len[0], 3);
  size_t last = 0, first = 0;
  for (size_t i = 1; i < 24; ++i) {
    if (small_len[i] != 0) {
      last = i;
      if (first == 0) first = i;
    }
  }
  size_t start = first == 0 ? 1 : std::min<size_t>(first, 8);
  w->write(uint32_t(start - 1), 3);
  if (first != 0) {
    for (size_t i = start; i <= last; ++i) w->write(small_len[i], 3);
    if (last < 23) w->write(7, 3);
  } else {
    w->write(7, 3);
  }
  for (const Sym& s : syms) {
    huff_put(w, small, s.value);
    if (s.extra_bits == 3) {
      w->write(s.extra, 3);
    } else if (s.extra_bits == 11) {
      w->write(7, 3);
      w->write(s.extra & 0xFF, 8);
    }
  }
}

// ------------------------------------------------------------ codecs

std::vector<uint8_t> deflate_raw(const uint8_t* src, size_t n) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::vector<uint8_t> out(deflateBound(&z, uLong(n)) + 16);
  z.next_in = const_cast<Bytef*>(src);
  z.avail_in = uInt(n);
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::vector<uint8_t> lzma_raw(const uint8_t* src, size_t n, bool end_marker) {
  lzma_options_lzma opt{};
  lzma_lzma_preset(&opt, 6);
  opt.dict_size = std::max<uint32_t>(uint32_t(n), LZMA_DICT_SIZE_MIN);
  opt.lc = 3;
  opt.lp = 0;
  opt.pb = 2;
  opt.ext_flags = end_marker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream s = LZMA_STREAM_INIT;
  if (lzma_raw_encoder(&s, filters) != LZMA_OK) throw std::runtime_error("lzma init");
  std::vector<uint8_t> out(n + n / 2 + 1024);
  s.next_in = src;
  s.avail_in = n;
  s.next_out = out.data();
  s.avail_out = out.size();
  if (lzma_code(&s, LZMA_FINISH) != LZMA_STREAM_END) throw std::runtime_error("lzma");
  out.resize(s.total_out);
  lzma_end(&s);
  return out;
}

std::vector<uint8_t> zstd_frame(const uint8_t* src, size_t n) {
  std::vector<uint8_t> out(ZSTD_compressBound(n));
  size_t r = ZSTD_compress(out.data(), out.size(), src, n, 9);
  if (ZSTD_isError(r)) throw std::runtime_error("zstd");
  out.resize(r);
  return out;
}

struct FlacSink {
  std::vector<uint8_t> bytes;
  bool audio = false;
};

FLAC__StreamEncoderWriteStatus flac_sink(const FLAC__StreamEncoder*, const FLAC__byte buffer[],
                                         size_t bytes, uint32_t samples, uint32_t, void* client) {
  auto* sink = static_cast<FlacSink*>(client);
  // The stream header and metadata (written with 0 samples) are left out:
  // the reader supplies its own.
  if (samples != 0) sink->audio = true;
  if (sink->audio) sink->bytes.insert(sink->bytes.end(), buffer, buffer + bytes);
  return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

// 16-bit stereo samples in the given byte order -> FLAC frames without header.
std::vector<uint8_t> flac_frames(const uint8_t* src, size_t n, bool big_endian, uint32_t block) {
  FLAC__StreamEncoder* e = FLAC__stream_encoder_new();
  FLAC__stream_encoder_set_channels(e, 2);
  FLAC__stream_encoder_set_bits_per_sample(e, 16);
  FLAC__stream_encoder_set_sample_rate(e, 44100);
  FLAC__stream_encoder_set_compression_level(e, 5);
  FLAC__stream_encoder_set_blocksize(e, block);
  FlacSink sink;
  if (FLAC__stream_encoder_init_stream(e, flac_sink, nullptr, nullptr, nullptr, &sink) !=
      FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
    throw std::runtime_error("flac init");
  }
  std::vector<FLAC__int32> samples(n / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    uint16_t v = big_endian ? uint16_t((src[2 * i] << 8) | src[2 * i + 1])
                            : uint16_t(src[2 * i] | (src[2 * i + 1] << 8));
    samples[i] = int16_t(v);
  }
  if (!FLAC__stream_encoder_process_interleaved(e, samples.data(), uint32_t(samples.size() / 2)) ||
      !FLAC__stream_encoder_finish(e)) {
    throw std::runtime_error("flac");
  }
  FLAC__stream_encoder_delete(e);
  return sink.bytes;
}

std::vector<uint8_t> huffman_bytes(const uint8_t* src, size_t n) {
  std::vector<uint64_t> freq(256, 0);
  for (size_t i = 0; i < n; ++i) freq[src[i]]++;
  std::vector<uint8_t> len = huff_lengths(freq, 16);
  HuffCode h = huff_assign(len);
  BitWriter w;
  write_tree_huffman(&w, len);
  for (size_t i = 0; i < n; ++i) huff_put(&w, h, src[i]);
  return w.bytes;
}

std::vector<uint8_t> generic(uint32_t tag, const uint8_t* src, size_t n, const ChdWriteOptions& o) {
  switch (tag) {
    case kChdCodecZlib: return deflate_raw(src, n);
    case kChdCodecLzma: return lzma_raw(src, n, o.lzma_end_marker);
    case kChdCodecZstd: return zstd_frame(src, n);
    default: throw std::logic_error("not a generic codec");
  }
}

uint32_t cd_flac_block(uint32_t frames) {
  uint32_t b = frames * kChdCdSectorBytes / 4;
  while (b > kChdCdSectorBytes) b /= 2;
  return b;
}

std::vector<uint8_t> cd_codec(uint32_t tag, const uint8_t* src, uint32_t n,
                              const ChdWriteOptions& o, uint32_t* stripped) {
  const uint32_t frames = n / kChdCdFrameBytes;
  std::vector<uint8_t> sectors(size_t(frames) * kChdCdSectorBytes);
  std::vector<uint8_t> subcode(size_t(frames) * kChdCdSubcodeBytes);
  std::vector<uint8_t> bitmap((frames + 7) / 8, 0);
  for (uint32_t f = 0; f < frames; ++f) {
    const uint8_t* frame = src + size_t(f) * kChdCdFrameBytes;
    uint8_t* sector = &sectors[size_t(f) * kChdCdSectorBytes];
    std::memcpy(sector, frame, kChdCdSectorBytes);
    std::memcpy(&subcode[size_t(f) * kChdCdSubcodeBytes], frame + kChdCdSectorBytes,
                kChdCdSubcodeBytes);
    if (tag == kChdCodecCdFlac || !o.strip_ecc) continue;
    uint8_t rebuilt[kCdSectorBytes];
    std::memcpy(rebuilt, frame, kCdSectorBytes);
    psx_cd_ecc_generate(rebuilt);
    if (std::memcmp(frame, kCdSyncPattern, 12) == 0 &&
        std::memcmp(rebuilt + kCdEccPOffset, frame + kCdEccPOffset, 276) == 0) {
      bitmap[f / 8] |= uint8_t(1u << (f % 8));
      std::memset(sector, 0, 12);
      std::memset(sector + kCdEccPOffset, 0, 276);
      ++*stripped;
    }
  }
  if (tag == kChdCodecCdFlac) {
    std::vector<uint8_t> out =
        flac_frames(sectors.data(), sectors.size(), true, cd_flac_block(frames));
    std::vector<uint8_t> sub = deflate_raw(subcode.data(), subcode.size());
    out.insert(out.end(), sub.begin(), sub.end());
    return out;
  }
  uint32_t sector_codec = tag == kChdCodecCdLzma   ? kChdCodecLzma
                          : tag == kChdCodecCdZstd ? kChdCodecZstd
                                                   : kChdCodecZlib;
  uint32_t subcode_codec = tag == kChdCodecCdZstd ? kChdCodecZstd : kChdCodecZlib;
  std::vector<uint8_t> base = generic(sector_codec, sectors.data(), sectors.size(), o);
  std::vector<uint8_t> sub = generic(subcode_codec, subcode.data(), subcode.size(), o);
  std::vector<uint8_t> out = bitmap;
  put_be(&out, base.size(), n < 65536 ? 2 : 3);
  out.insert(out.end(), base.begin(), base.end());
  out.insert(out.end(), sub.begin(), sub.end());
  return out;
}

std::vector<uint8_t> compress(uint32_t tag, const uint8_t* src, uint32_t n,
                              const ChdWriteOptions& o, uint32_t* stripped) {
  switch (tag) {
    case kChdCodecZlib:
    case kChdCodecLzma:
    case kChdCodecZstd: return generic(tag, src, n, o);
    case kChdCodecFlac: {
      uint32_t block = n / 4;
      while (block > 2048) block /= 2;
      std::vector<uint8_t> out{uint8_t(o.flac_byte_order)};
      std::vector<uint8_t> f = flac_frames(src, n, o.flac_byte_order == 'B', block);
      out.insert(out.end(), f.begin(), f.end());
      return out;
    }
    case kChdCodecHuffman: return huffman_bytes(src, n);
    default: return cd_codec(tag, src, n, o, stripped);
  }
}

// ------------------------------------------------------------ map coding

struct MapHunk {
  int type;         // 0..3, 4 stored, 5 self
  uint32_t length;  // bytes in the file (codec and stored hunks)
  uint64_t offset;  // file offset, or target hunk of a self reference
  uint16_t crc;     // CRC-16 of the hunk's data
};

uint32_t bits_for(uint64_t v) {
  uint32_t n = 0;
  while ((v >> n) != 0) ++n;
  return n;
}

std::vector<uint8_t> code_map(const std::vector<MapHunk>& hunks, uint64_t first_offset,
                              ChdWriteLayout* layout) {
  // Coded types: self references become "same as last" / "last + 1" where they can.
  enum { kSelf = 5, kRleSmall = 7, kRleLarge = 8, kSelf0 = 9, kSelf1 = 10 };
  std::vector<uint32_t> coded(hunks.size());
  uint64_t last_self = 0, max_self = 0;
  uint32_t max_length = 0;
  for (size_t i = 0; i < hunks.size(); ++i) {
    const MapHunk& h = hunks[i];
    coded[i] = uint32_t(h.type);
    if (h.type == kSelf) {
      if (h.offset == last_self) {
        coded[i] = kSelf0;
        layout->self_0++;
      } else if (h.offset == last_self + 1) {
        coded[i] = kSelf1;
        layout->self_1++;
      } else {
        max_self = std::max(max_self, h.offset);
        layout->self_explicit++;
      }
      last_self = h.offset;
    } else if (h.type < 4) {
      max_length = std::max(max_length, h.length);
    }
  }
  // Type symbols with runs of the last literal type.
  std::vector<uint32_t> syms;
  uint32_t last = 0;
  for (size_t i = 0; i < coded.size();) {
    if (coded[i] != last) {
      last = coded[i];
      syms.push_back(last);
      ++i;
      continue;
    }
    size_t run = 1;
    while (i + run < coded.size() && coded[i + run] == last) ++run;
    if (run >= 19) {
      size_t r = std::min<size_t>(run, 274);
      syms.push_back(kRleLarge);
      syms.push_back(uint32_t((r - 19) >> 4));
      syms.push_back(uint32_t((r - 19) & 15));
      layout->rle_large++;
      i += r;
    } else if (run >= 3) {
      syms.push_back(kRleSmall);
      syms.push_back(uint32_t(run - 3));
      layout->rle_small++;
      i += run;
    } else {
      syms.push_back(last);
      ++i;
    }
  }
  std::vector<uint64_t> freq(16, 0);
  for (uint32_t s : syms) freq[s]++;
  std::vector<uint8_t> len = huff_lengths(freq, 8);
  HuffCode tree = huff_assign(len);

  const uint32_t length_bits = bits_for(max_length);
  const uint32_t self_bits = bits_for(max_self);
  BitWriter w;
  write_tree_rle(&w, len);
  for (uint32_t s : syms) huff_put(&w, tree, s);
  for (size_t i = 0; i < hunks.size(); ++i) {
    if (coded[i] < 4) {
      w.write(hunks[i].length, length_bits);
      w.write(hunks[i].crc, 16);
    } else if (coded[i] == 4) {
      w.write(hunks[i].crc, 16);
    } else if (coded[i] == kSelf) {
      w.write(uint32_t(hunks[i].offset), self_bits);
    }
  }
  // The decoded map the reader will check the CRC of.
  std::vector<uint8_t> decoded(hunks.size() * 12, 0);
  for (size_t i = 0; i < hunks.size(); ++i) {
    uint8_t* e = &decoded[i * 12];
    const MapHunk& h = hunks[i];
    e[0] = uint8_t(h.type);
    if (h.type != kSelf) {
      set_be(e + 1, h.length, 3);
      set_be(e + 10, h.crc, 2);
    }
    set_be(e + 4, h.offset, 6);
  }
  std::vector<uint8_t> out;
  put_be(&out, w.bytes.size(), 4);
  put_be(&out, first_offset, 6);
  put_be(&out, chd_crc16(decoded.data(), decoded.size()), 2);
  out.push_back(uint8_t(length_bits));
  out.push_back(uint8_t(self_bits));
  out.push_back(0);
  out.push_back(0);
  out.insert(out.end(), w.bytes.begin(), w.bytes.end());
  return out;
}

}  // namespace

// ------------------------------------------------------------ file

std::vector<uint8_t> chd_write(const std::vector<uint8_t>& logical, const ChdWriteOptions& o,
                               ChdWriteLayout* layout_out) {
  ChdWriteLayout layout;
  const uint32_t hb = o.hunk_bytes;
  const uint32_t hunk_count = uint32_t((logical.size() + hb - 1) / hb);
  std::vector<std::vector<uint8_t>> hunk_data(hunk_count);
  for (uint32_t h = 0; h < hunk_count; ++h) {
    hunk_data[h].assign(hb, 0);
    size_t at = size_t(h) * hb;
    std::memcpy(hunk_data[h].data(), logical.data() + at,
                std::min<size_t>(hb, logical.size() - at));
  }
  const bool compressed = o.compressors[0] != 0;

  std::vector<uint8_t> file(124, 0);
  // Metadata chain right after the header.
  uint64_t meta_offset = o.metadata.empty() ? 0 : file.size();
  for (size_t i = 0; i < o.metadata.size(); ++i) {
    const ChdWriteMeta& m = o.metadata[i];
    uint64_t next = i + 1 < o.metadata.size() ? file.size() + 16 + m.data.size() : 0;
    put_be(&file, m.tag, 4);
    file.push_back(m.flags);
    put_be(&file, m.data.size(), 3);
    put_be(&file, next, 8);
    file.insert(file.end(), m.data.begin(), m.data.end());
  }

  std::map<std::vector<uint8_t>, uint32_t> first_seen;
  uint64_t map_offset = 0;
  layout.hunk_type.resize(hunk_count);
  layout.hunk_offset.resize(hunk_count);
  layout.hunk_length.resize(hunk_count);
  if (!compressed) {
    // Plain map, then hunks at multiples of the hunk size.
    map_offset = file.size();
    file.resize(file.size() + size_t(hunk_count) * 4, 0);
    std::vector<uint8_t> zero(hb, 0);
    for (uint32_t h = 0; h < hunk_count; ++h) {
      uint64_t block;
      auto seen = first_seen.find(hunk_data[h]);
      if (o.zero_hunks && hunk_data[h] == zero) {
        block = 0;
      } else if (o.self_refs && seen != first_seen.end()) {
        block = seen->second;
      } else {
        file.resize((file.size() + hb - 1) / hb * hb, 0);
        block = file.size() / hb;
        file.insert(file.end(), hunk_data[h].begin(), hunk_data[h].end());
        first_seen.emplace(hunk_data[h], uint32_t(block));
      }
      set_be(&file[map_offset + size_t(h) * 4], block, 4);
      layout.hunk_type[h] = 4;
      layout.hunk_offset[h] = block * hb;
      layout.hunk_length[h] = block == 0 ? 0 : hb;
    }
  } else {
    std::vector<MapHunk> map(hunk_count);
    const uint64_t first_offset = file.size();
    for (uint32_t h = 0; h < hunk_count; ++h) {
      const std::vector<uint8_t>& data = hunk_data[h];
      const uint16_t crc = chd_crc16(data.data(), hb);
      auto seen = first_seen.find(data);
      auto forced = std::find_if(o.forced_self.begin(), o.forced_self.end(),
                                 [h](const auto& p) { return p.first == h; });
      if (forced != o.forced_self.end()) {
        map[h] = {5, 0, forced->second, crc};
      } else if (o.self_refs && seen != first_seen.end()) {
        map[h] = {5, 0, seen->second, crc};
      } else {
        int pick = o.choose ? o.choose(h) : kChdPickBest;
        std::vector<uint8_t> packed;
        int type = 4;
        if (pick >= 0) {
          packed = compress(o.compressors[pick], data.data(), hb, o, &layout.ecc_stripped_frames);
          type = pick;
        } else if (pick == kChdPickBest) {
          uint32_t stripped_best = 0;
          for (int c = 0; c < 4 && o.compressors[c] != 0; ++c) {
            uint32_t stripped = 0;
            std::vector<uint8_t> p = compress(o.compressors[c], data.data(), hb, o, &stripped);
            if (p.size() < hb && (type == 4 || p.size() < packed.size())) {
              packed = std::move(p);
              type = c;
              stripped_best = stripped;
            }
          }
          layout.ecc_stripped_frames += stripped_best;
        }
        if (type == 4) packed = data;
        map[h] = {type, uint32_t(packed.size()), file.size(), crc};
        file.insert(file.end(), packed.begin(), packed.end());
        first_seen.emplace(data, h);
      }
      layout.hunk_type[h] = map[h].type;
      layout.hunk_offset[h] = map[h].offset;
      layout.hunk_length[h] = map[h].length;
    }
    map_offset = file.size();
    std::vector<uint8_t> coded = code_map(map, first_offset, &layout);
    file.insert(file.end(), coded.begin(), coded.end());
  }

  std::memcpy(file.data(), "MComprHD", 8);
  set_be(&file[8], 124, 4);
  set_be(&file[12], 5, 4);
  for (int i = 0; i < 4; ++i) set_be(&file[16 + 4 * size_t(i)], o.compressors[i], 4);
  set_be(&file[32], logical.size(), 8);
  set_be(&file[40], map_offset, 8);
  set_be(&file[48], meta_offset, 8);
  set_be(&file[56], hb, 4);
  set_be(&file[60], o.unit_bytes, 4);
  std::memcpy(&file[104], o.parent_sha1, 20);
  layout.map_offset = map_offset;
  layout.meta_offset = meta_offset;
  if (layout_out != nullptr) *layout_out = std::move(layout);
  return file;
}

ChdWriteMeta chd_text_meta(uint32_t tag, const std::string& text) {
  ChdWriteMeta m{tag, 1, std::vector<uint8_t>(text.begin(), text.end())};
  m.data.push_back(0);
  return m;
}

void chd_cd_layout(const std::vector<ChdCdTrack>& tracks, std::vector<uint8_t>* logical,
                   std::vector<ChdWriteMeta>* metadata) {
  logical->clear();
  for (size_t t = 0; t < tracks.size(); ++t) {
    const ChdCdTrack& tr = tracks[t];
    const size_t frames = tr.sectors.size() / kChdCdSectorBytes;
    const bool audio = tr.type == "AUDIO";
    for (size_t f = 0; f < frames; ++f) {
      const uint8_t* s = &tr.sectors[f * kChdCdSectorBytes];
      size_t at = logical->size();
      logical->resize(at + kChdCdFrameBytes, 0);
      uint8_t* frame = &(*logical)[at];
      for (size_t i = 0; i < kChdCdSectorBytes; ++i) frame[i] = s[audio ? (i ^ 1) : i];
      // Subcode made from the sector, so equal sectors give equal frames.
      for (size_t i = 0; i < kChdCdSubcodeBytes; ++i)
        frame[kChdCdSectorBytes + i] = uint8_t(s[i * 24 + 20] ^ i);
    }
    // Pad the track to a multiple of 4 frames.
    size_t total = logical->size() / kChdCdFrameBytes;
    logical->resize(((total + 3) & ~size_t(3)) * kChdCdFrameBytes, 0);

    char text[512];
    if (tr.cht2) {
      std::snprintf(text, sizeof text,
                    "TRACK:%zu TYPE:%s SUBTYPE:%s FRAMES:%zu PREGAP:%u PGTYPE:%s PGSUB:%s "
                    "POSTGAP:%u",
                    t + 1, tr.type.c_str(), tr.subtype.c_str(), frames, tr.pregap,
                    tr.pgtype.c_str(), tr.pgsub.c_str(), tr.postgap);
      metadata->push_back(chd_text_meta(chd_make_tag('C', 'H', 'T', '2'), text));
    } else {
      std::snprintf(text, sizeof text, "TRACK:%zu TYPE:%s SUBTYPE:%s FRAMES:%zu", t + 1,
                    tr.type.c_str(), tr.subtype.c_str(), frames);
      metadata->push_back(chd_text_meta(chd_make_tag('C', 'H', 'T', 'R'), text));
    }
  }
}

namespace {

uint8_t bcd(uint32_t v) { return uint8_t(((v / 10) << 4) | (v % 10)); }

void sector_header(uint8_t* s, uint32_t lba, uint8_t mode) {
  std::memcpy(s, kCdSyncPattern, 12);
  const uint32_t a = lba + 150;
  s[12] = bcd(a / 4500);
  s[13] = bcd(a / 75 % 60);
  s[14] = bcd(a % 75);
  s[15] = mode;
}

void fill_pattern(uint8_t* p, size_t n, uint32_t lba, uint32_t seed) {
  uint32_t x = lba * 2654435761u ^ seed * 40503u ^ 0x9E3779B9u;
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // Runs of repeated bytes keep the sectors compressible.
    p[i] = (i & 64) != 0 ? uint8_t(lba + i / 64) : uint8_t(x);
  }
}

void put_le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

std::vector<uint8_t> chd_test_mode1_sector(uint32_t lba, uint32_t seed) {
  std::vector<uint8_t> s(kCdSectorBytes, 0);
  sector_header(s.data(), lba, 1);
  fill_pattern(&s[16], 2048, lba, seed);
  put_le32(&s[2064], psx_cd_edc(s.data(), 2064));
  psx_cd_ecc_generate(s.data());
  return s;
}

std::vector<uint8_t> chd_test_mode2_form1_sector(uint32_t lba, uint32_t seed) {
  std::vector<uint8_t> s(kCdSectorBytes, 0);
  sector_header(s.data(), lba, 2);
  const uint8_t sub[4] = {0, 0, 0x08, 0};  // file, channel, submode: data, coding
  std::memcpy(&s[16], sub, 4);
  std::memcpy(&s[20], sub, 4);
  fill_pattern(&s[24], 2048, lba, seed);
  put_le32(&s[2072], psx_cd_edc(&s[16], 2056));
  uint8_t header[4];
  std::memcpy(header, &s[12], 4);
  std::memset(&s[12], 0, 4);
  psx_cd_ecc_generate(s.data());
  std::memcpy(&s[12], header, 4);
  return s;
}

std::vector<uint8_t> chd_test_audio_sector(uint32_t lba, uint32_t seed) {
  std::vector<uint8_t> s(kCdSectorBytes, 0);
  for (uint32_t i = 0; i < 588; ++i) {
    const uint32_t t = lba * 588 + i;
    // A slow triangle per channel plus a little seeded noise.
    int32_t left = int32_t((t * 37) % 2000) - 1000 + int32_t((t * seed) % 7);
    int32_t right = int32_t((t * 53) % 3000) - 1500;
    uint16_t l = uint16_t(int16_t(left * 20)), r = uint16_t(int16_t(right * 11));
    s[i * 4 + 0] = uint8_t(l);
    s[i * 4 + 1] = uint8_t(l >> 8);
    s[i * 4 + 2] = uint8_t(r);
    s[i * 4 + 3] = uint8_t(r >> 8);
  }
  return s;
}
