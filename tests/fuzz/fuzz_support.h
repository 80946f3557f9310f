// What every fuzz target shares.  A target is one function taking any bytes
// (int fuzz_<name>(const uint8_t*, size_t)); each file builds two ways:
//   - by default as GoogleTest cases that push a bounded, deterministic set
//     of mutations of valid seeds through the target, so every CI run tries
//     them, also under the sanitizers;
//   - with clang and -DVT_LIBFUZZER (scripts/fuzz NAME) as a libFuzzer
//     executable of that one target, for unbounded runs.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#ifdef VT_LIBFUZZER
#define VT_FUZZ_ENTRY(target) \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return target(data, size); }
#else
#define VT_FUZZ_ENTRY(target)
#endif

// A scratch file for readers that open paths; memory backed when the host
// has it, as every input is written once.
inline std::string fuzz_scratch_path(const std::string& suffix) {
  std::filesystem::path dir = std::filesystem::temp_directory_path();
  if (const char* t = std::getenv("VT_TEST_TMP")) dir = t;
  std::error_code ec;
  if (std::filesystem::is_directory("/dev/shm", ec)) dir = "/dev/shm";
  std::filesystem::create_directories(dir, ec);
  return (dir / ("fuzz." + std::to_string(getpid()) + "." + suffix)).string();
}

inline bool fuzz_write_file(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
  std::fclose(f);
  return written;
}

// Byte-level mutations in the manner of libFuzzer's: bit flips, random and
// boundary values, truncation, copies, insertions and erasures, biased to
// hot ranges (headers, tables) when given.  `tokens` are spliced in whole
// (keywords and punctuation of text formats).
struct FuzzMutator {
  std::mt19937 rng;
  std::vector<std::pair<size_t, size_t>> hot;  // [begin, end) ranges hit more often
  std::vector<std::string> tokens;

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
      switch (rng() % 8) {
        case 0: v[p] ^= uint8_t(1u << (rng() % 8)); break;
        case 1: v[p] = uint8_t(rng()); break;
        case 2: {
          uint32_t x = kInteresting[rng() % (sizeof kInteresting / sizeof kInteresting[0])];
          const size_t w = size_t(1) << (rng() % 3);  // 1, 2 or 4 bytes, big-endian
          for (size_t i = 0; i < w && p + i < v.size(); ++i) v[p + i] = uint8_t(x >> (8 * (w - 1 - i)));
          break;
        }
        case 3: v.resize(p); break;
        case 4: {
          const size_t from = pos(v.size()), n = 1 + rng() % 32;
          for (size_t i = 0; i < n && from + i < v.size() && p + i < v.size(); ++i) v[p + i] = v[from + i];
          break;
        }
        case 5: v.insert(v.begin() + ptrdiff_t(p), size_t(1 + rng() % 8), uint8_t(rng())); break;
        case 6:
          if (!tokens.empty()) {
            const std::string& t = tokens[rng() % tokens.size()];
            v.insert(v.begin() + ptrdiff_t(p), t.begin(), t.end());
            break;
          }
          [[fallthrough]];
        default:
          v.erase(v.begin() + ptrdiff_t(p), v.begin() + ptrdiff_t(std::min(v.size(), p + 1 + rng() % 8)));
          break;
      }
    }
    return v;
  }
};

inline std::vector<uint8_t> fuzz_bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Sends every seed unchanged, then `rounds` mutations of seeds taken in turn,
// through the target.
template <typename Target>
void fuzz_run_mutations(Target target, const std::vector<std::vector<uint8_t>>& seeds, FuzzMutator& m,
                        int rounds) {
  for (const std::vector<uint8_t>& s : seeds) (void)target(s.data(), s.size());
  for (int i = 0; i < rounds; ++i) {
    std::vector<uint8_t> input = m.mutate(seeds[size_t(i) % seeds.size()]);
    (void)target(input.data(), input.size());
  }
}
