// Guest memory map: layouts and direct access, the BIOS image loader, kernel
// verification (kbless), the mod windows and their chunk (tag 17), and the
// render-pass page list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/code_text_guard.h"
#include "core/memory_map.h"
#include "devices/irq_controller.h"
#include "overlay/bios_backend.h"
#include "platform/host_env.h"
#include "tests/support/machine.h"

namespace {

void put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

std::string write_bios(size_t size, uint8_t fill_seed = 1) {
  std::vector<uint8_t> image(size);
  for (size_t i = 0; i < size; i++) image[i] = uint8_t(i * 7 + fill_seed);
  std::string path = test_temp_dir() + "/bios.bin";
  test_write_file(path, image.data(), image.size());
  return path;
}

TEST(MemoryMap, RamLayoutsAndMirrors) {
  test_reset_machine();
  EXPECT_EQ(psx_mem_ram_size(), 0x200000u);
  EXPECT_FALSE(psx_mem_expanded());
  // With 2 MiB, 0x80200004 is the word at 0x80000004; with 8 MiB it is distinct.
  EXPECT_EQ(psx_mem_word_offset(0x80200004u), 0x4u);
  put32(g_ram + 4, 0xCAFEF00D);
  uint32_t v = 0;
  ASSERT_TRUE(psx_mem_peek32(0x80200004u, &v));
  EXPECT_EQ(v, 0xCAFEF00Du);

  EXPECT_EQ(psx_mem_expand_ram_on(1), 1);
  psx_mem_apply_ram_size();
  EXPECT_EQ(psx_mem_ram_size(), 0x800000u);
  EXPECT_TRUE(psx_mem_expanded());
  EXPECT_EQ(psx_mem_word_offset(0x80200004u), 0x200004u);
  ASSERT_TRUE(psx_mem_peek32(0x80200004u, &v));
  EXPECT_EQ(v, 0u);
  psx_mem_expand_ram_off();
  psx_mem_apply_ram_size();
  EXPECT_EQ(g_mem.ram_mask, 0x1FFFFFu);
}

TEST(MemoryMap, Peek32) {
  test_reset_machine();
  put32(g_bios_rom, 0x3C080013);
  put32(g_scratchpad + 0x3FC, 0x12345678);
  uint32_t v = 0xFFFFFFFF;
  EXPECT_EQ(psx_mem_peek32(0x80000002u, &v), 0) << "unaligned";
  EXPECT_EQ(psx_mem_peek32(0xBFC00000u, &v), 1);
  EXPECT_EQ(v, 0x3C080013u);
  EXPECT_EQ(psx_mem_peek32(0x1F8003FCu, &v), 1);
  EXPECT_EQ(v, 0x12345678u);
  EXPECT_EQ(psx_mem_peek32(0x1F801070u, &v), 0) << "devices are never read";
  EXPECT_EQ(psx_mem_peek32(0xFFFE0130u, &v), 0) << "KSEG2";
  EXPECT_EQ(psx_mem_peek32(0x9F000000u, &v), 0) << "windows are not peeked";
  EXPECT_EQ(psx_mem_peek32(0x801FFFFCu, nullptr), 1) << "readability test";
}

TEST(MemoryMap, ExtraRamWordOffsets) {
  test_reset_machine();
  EXPECT_EQ(psx_mem_in_extra_ram(0x80800000u, 4), 0) << "empty window";
  ASSERT_EQ(psx_xmem_alloc_extra_ram(16, 0), 0x80800000u);
  EXPECT_EQ(psx_mem_in_extra_ram(0x80800000u, 16), 1);
  EXPECT_EQ(psx_mem_in_extra_ram(0x80800000u, 17), 0);
  EXPECT_EQ(psx_mem_in_extra_ram(0x80800004u, 0), 0);
  EXPECT_EQ(psx_mem_word_offset(0x8080000Cu), 0x80000Cu);
  EXPECT_EQ(psx_mem_word_offset(0x80800010u), 0x10u) << "past the used window: RAM";
  EXPECT_EQ(psx_mem_word_offset_kseg(0x8080000Cu), 0x80000Cu);
  // Bit 23 set but not the extra-RAM segment: only the plain form takes it.
  EXPECT_EQ(psx_mem_word_offset(0x1F80000Cu), 0x80000Cu);
  EXPECT_EQ(psx_mem_word_offset_kseg(0x1F80000Cu), 0xCu);
}

TEST(BiosImage, LoadsAndResetsMemory) {
  test_reset_machine();
  std::string path = write_bios(kBiosRomBytes);
  g_ram[0x1234] = 9;
  g_scratchpad[3] = 9;
  g_mem.memctl[2] = 9;
  g_irq.i_stat = 5;
  g_irq.i_mask = 5;
  g_dirty.dirty[0] = 1;
  g_mem.cache_control = 0x804;
  ASSERT_EQ(psx_xmem_alloc_expansion(8, 0), 0x9F000000u);
  g_expansion[0] = 0x77;
  bios_image_load(path.c_str());
  EXPECT_EQ(g_bios_rom[1], uint8_t(1 * 7 + 1));
  EXPECT_EQ(g_ram[0x1234], 0);
  EXPECT_EQ(g_scratchpad[3], 0);
  EXPECT_EQ(g_mem.memctl[2], 0u);
  EXPECT_EQ(g_irq.i_stat | g_irq.i_mask, 0u);
  EXPECT_EQ(g_dirty.dirty[0], 0u);
  EXPECT_EQ(g_mem.cache_control, 0x804u) << "not touched";
  EXPECT_EQ(g_expansion[0], 0x77) << "windows not touched";
  EXPECT_EQ(psx_bios_image_wordsum(), psx_bios_wordsum_of(g_bios_rom, kBiosRomBytes));
}

TEST(BiosImage, LongerFileLoadsItsFirstHalf) {
  test_reset_machine();
  std::string path = write_bios(2 * kBiosRomBytes, 3);
  bios_image_load(path.c_str());
  EXPECT_EQ(g_bios_rom[kBiosRomBytes - 1], uint8_t((kBiosRomBytes - 1) * 7 + 3));
}

TEST(BiosImage, ShortOrMissingFileEndsTheProcess) {
  test_reset_machine();
  std::string path = write_bios(kBiosRomBytes - 1);
  EXPECT_EXIT(bios_image_load(path.c_str()), ::testing::ExitedWithCode(1),
              "FATAL: BIOS file .*bios.bin is 524287 bytes \\(expected 524288\\)");
  EXPECT_EXIT(bios_image_load("/nonexistent/bios.bin"), ::testing::ExitedWithCode(1),
              "FATAL: cannot open BIOS file: /nonexistent/bios.bin");
}

TEST(BiosImage, WordSum) {
  std::vector<uint8_t> image(kBiosRomBytes, 0);
  EXPECT_EQ(psx_bios_wordsum_of(image.data(), image.size()), 0u);
  put32(image.data() + 8, 0xFFFFFFFF);
  put32(image.data() + 0x7FFFC, 0xFFFFFFFF);
  EXPECT_EQ(psx_bios_wordsum_of(image.data(), image.size()), 0xFFFFFFFEu);
}

// kbless fixture: a kernel window at RAM 0x500-0x1500 copied from ROM offset
// 0x10000, three functions and one patch range.
class Kbless : public ::testing::Test {
 protected:
  static constexpr BiosKernelFunc kFuncs[3] = {
      {0x600, 0x600, 0x680}, {0x800, 0x7F0, 0x900}, {0x1000, 0x1000, 0x1100}};
  static constexpr BiosKernelRange kPatches[1] = {{0x820, 0x830}};
  BiosImageInfo info_{};
  BiosBackend backend_{};

  void SetUp() override {
    test_reset_machine();
    info_.kbless_ram_lo = 0x500;
    info_.kbless_ram_hi = 0x1500;
    info_.kbless_rom_off = 0x10000;
    backend_ = {&info_, nullptr, nullptr, kFuncs, 3, kPatches, 1};
    ASSERT_EQ(psx_bios_backend_activate(&backend_), 1);
    for (uint32_t i = 0; i < 0x1000; i++) g_bios_rom[0x10000 + i] = uint8_t(i * 13 + 5);
    std::memcpy(g_ram + 0x500, g_bios_rom + 0x10000, 0x1000);
  }
  void TearDown() override {
    unsetenv("PSX_KERNEL_BLESS");
    unsetenv("PSX_KERNEL_PATCH_RANGES");
  }
};

TEST_F(Kbless, CleanKeysAnswerOneUntilTheirCodeChanges) {
  EXPECT_EQ(kernel_bless_ranges(0x600), 1);
  EXPECT_EQ(kernel_bless_ranges(0x600), 1) << "cached verdict";
  EXPECT_EQ(kernel_bless_ranges(0x604), 0) << "inside the window, not a key";
  EXPECT_EQ(kernel_bless_ranges(0x400), 0) << "outside the window";
  g_ram[0x640] ^= 1;
  EXPECT_EQ(kernel_bless_ranges(0x600), 1) << "verdict kept until a write resets it";
  psx_kbless_note_write(0x640);
  EXPECT_EQ(kernel_bless_ranges(0x600), 0);
  EXPECT_EQ(kernel_bless_ranges(0x1000), 1) << "other functions unaffected";
  KblessStats st;
  psx_kbless_stats(&st);
  EXPECT_EQ(st.entries, 3u);
  EXPECT_EQ(st.clean, 1u);
  EXPECT_EQ(st.mismatch, 1u);
  EXPECT_EQ(st.native_hits, 4u);
  EXPECT_EQ(st.verifies, 3u);
  EXPECT_EQ(st.invalidations, 1u);
  EXPECT_EQ(st.patch_ranges, 1u);
}

TEST_F(Kbless, PatchRangesAreSkippedUnlessSwitchedOff) {
  g_ram[0x825] ^= 0xFF;  // inside the patch range of the function at 0x800
  EXPECT_EQ(kernel_bless_ranges(0x800), 1);
  EXPECT_EQ(kbless_is_patch_end(0x830), 1);
  EXPECT_EQ(kbless_is_patch_end(0x820), 0);
  KblessStats st;
  psx_kbless_stats(&st);
  EXPECT_EQ(st.patch_skips, 1u);

  psx_kbless_reset();
  setenv("PSX_KERNEL_PATCH_RANGES", "0", 1);
  host_env_forget_all();
  EXPECT_EQ(kbless_is_patch_end(0x830), 0) << "not evaluated yet";
  EXPECT_EQ(kernel_bless_ranges(0x800), 0);
  EXPECT_EQ(kbless_is_patch_end(0x830), 0);
}

TEST_F(Kbless, SwitchedOffAnswersZero) {
  setenv("PSX_KERNEL_BLESS", "0", 1);
  host_env_forget_all();
  for (uint32_t key : {0x600u, 0x800u, 0x1000u}) EXPECT_EQ(kernel_bless_ranges(key), 0);
}

TEST_F(Kbless, ForgetRangeResetsEveryVerdictOnOverlap) {
  ASSERT_EQ(kernel_bless_ranges(0x600), 1);
  g_ram[0x1050] ^= 1;
  ASSERT_EQ(kernel_bless_ranges(0x1000), 0);
  psx_kbless_forget_range(0x2000, 0x100);  // no overlap
  psx_kbless_forget_range(0x500, 0);        // empty
  KblessStats st;
  psx_kbless_stats(&st);
  EXPECT_EQ(st.invalidations, 0u);
  psx_kbless_forget_range(0x14FF, 4);
  psx_kbless_stats(&st);
  EXPECT_EQ(st.invalidations, 2u);
  EXPECT_EQ(st.clean + st.mismatch, 0u);
  g_ram[0x1050] ^= 1;
  EXPECT_EQ(kernel_bless_ranges(0x1000), 1) << "re-verified after the reset";
}

TEST_F(Kbless, WindowBeyondRomIsFatalAndEmptyWindowIsOff) {
  info_.kbless_rom_off = kBiosRomBytes - 0x800;
  ASSERT_EQ(psx_bios_backend_activate(&backend_), 1);
  psx_kbless_reset();
  EXPECT_EXIT(kernel_bless_ranges(0x600), ::testing::ExitedWithCode(1),
              "FATAL: psx_bios_image kbless window \\[0x7F800,\\+0x1000\\) exceeds the 524288-byte ROM");
  info_.kbless_ram_hi = info_.kbless_ram_lo;
  ASSERT_EQ(psx_bios_backend_activate(&backend_), 1);
  psx_kbless_reset();
  EXPECT_EQ(kernel_bless_ranges(0x600), 0);
  EXPECT_EQ(g_mem.kbless.enabled, 0);
}

struct AllocCase {
  bool extra;
  uint32_t length, alignment, expect;
};

TEST(XmemWindows, BumpAllocation) {
  test_reset_machine();
  const AllocCase cases[] = {
      {true, 16, 3, 0},                  // alignment not a power of two
      {true, 16, 8192, 0},               // alignment above 4096
      {true, 0, 0, 0},                   // empty
      {false, 0x100000, 0, 0x9F000000u}, // the whole expansion area
      {false, 1, 0, 0},                  // ...then nothing is left
      {true, 3, 0, 0x80800000u},
      {true, 4, 16, 0x80800010u},        // rounded up to the alignment
      {true, 0x800000, 0, 0},            // more than remains
  };
  for (const AllocCase& c : cases) {
    uint32_t got = c.extra ? psx_xmem_alloc_extra_ram(c.length, c.alignment)
                           : psx_xmem_alloc_expansion(c.length, c.alignment);
    EXPECT_EQ(got, c.expect) << c.extra << " " << c.length << " " << c.alignment;
  }
  EXPECT_EQ(g_mem.extra_ram_used, 0x14u);
}

TEST(XmemWindows, ChunkRoundTripAndRefusals) {
  test_reset_machine();
  EXPECT_EQ(psx_xmem_state_size(), 0u) << "no chunk with both windows empty";
  EXPECT_EQ(psx_xmem_state_tag(), 0u);
  ASSERT_NE(psx_xmem_alloc_expansion(5, 0), 0u);
  ASSERT_NE(psx_xmem_alloc_extra_ram(3, 0), 0u);
  std::memcpy(g_expansion, "EXPAN", 5);
  std::memcpy(g_extra_ram, "XRM", 3);
  ASSERT_EQ(psx_xmem_state_size(), 24u);
  EXPECT_EQ(psx_xmem_state_tag(), 3u ^ (5u * 16777619u) ^ 0x4D4F4402u);
  std::vector<uint8_t> chunk(24);
  psx_xmem_state_save(chunk.data());
  const uint8_t header[16] = {1, 0, 0, 0, 0, 0, 0x80, 0, 5, 0, 0, 0, 3, 0, 0, 0};
  EXPECT_EQ(std::memcmp(chunk.data(), header, 16), 0);
  EXPECT_EQ(std::memcmp(chunk.data() + 16, "EXPANXRM", 8), 0);
  uint64_t hash = psx_mem_expansion_hash();

  std::memset(g_expansion, 0, 5);
  std::memset(g_extra_ram, 0, 3);
  EXPECT_NE(psx_mem_expansion_hash(), hash);
  ASSERT_EQ(psx_xmem_state_load(chunk.data(), 24), 1);
  EXPECT_EQ(psx_mem_expansion_hash(), hash);

  // Refusals: wrong size, version, base word, lengths.
  EXPECT_EQ(psx_xmem_state_check(chunk.data(), 23), 0);
  EXPECT_EQ(psx_xmem_state_check(nullptr, 24), 0);
  for (size_t field : {size_t(0), size_t(4), size_t(8), size_t(12)}) {
    std::vector<uint8_t> bad = chunk;
    bad[field] ^= 1;
    EXPECT_EQ(psx_xmem_state_load(bad.data(), 24), 0) << field;
  }
  EXPECT_EQ(psx_mem_expansion_hash(), hash) << "refused chunks change nothing";
}

TEST(XmemWindows, ExpansionHashOfEmptyWindowsIsTheBasis) {
  test_reset_machine();
  EXPECT_EQ(psx_mem_expansion_hash(), 0x14650FB0739D0383ull);
}

TEST(PassPages, SavedPagesRestoreNewestFirst) {
  test_reset_machine();
  ASSERT_NE(psx_xmem_alloc_expansion(0x3000, 0), 0u);
  ASSERT_NE(psx_xmem_alloc_extra_ram(0x1000, 0), 0u);
  g_expansion[0x10] = 1;
  g_extra_ram[0x20] = 2;
  ASSERT_TRUE(psx_mem_pass_save_page(0));
  ASSERT_TRUE(psx_mem_pass_save_page(256));
  g_expansion[0x10] = 9;
  ASSERT_TRUE(psx_mem_pass_save_page(0)) << "already saved: kept as first seen";
  g_extra_ram[0x20] = 9;
  EXPECT_EQ(g_mem.pass_page_count, 2u);
  // Many pages make the list grow past its first 64 records.
  for (uint32_t i = 1; i < 200; i++) ASSERT_TRUE(psx_mem_pass_save_page(256 + i));
  EXPECT_GE(g_mem.pass_page_capacity, 256u);
  psx_mem_pass_restore_pages();
  EXPECT_EQ(g_expansion[0x10], 1);
  EXPECT_EQ(g_extra_ram[0x20], 2);
  EXPECT_EQ(g_mem.pass_page_count, 0u);
  EXPECT_EQ(g_mem.pass_page_bits[0], 0u);
  EXPECT_FALSE(psx_mem_pass_save_page(kPassPageBits)) << "index out of range";
}

}  // namespace
