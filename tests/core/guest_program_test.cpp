// The guest-program pipeline: a program assembled and compiled for the
// R3000A lands in guest RAM byte for byte at its link address.
#include <gtest/gtest.h>

#include <cstring>

#include "core/memory_map.h"
#include "tests/support/guest_program.h"
#include "tests/support/machine.h"

namespace {

uint32_t ram_word(uint32_t address) {
  uint32_t v = 0;
  EXPECT_EQ(psx_mem_peek32(address, &v), 1) << std::hex << address;
  return v;
}

TEST(GuestProgram, LoadsAtLinkAddressByteForByte) {
  test_reset_machine();
  GuestProgram p = load_guest_program("hello");
  ASSERT_EQ(p.base, 0x80010000u);
  ASSERT_FALSE(p.bytes.empty());
  install_guest_program(p);

  EXPECT_EQ(std::memcmp(psx_mem_ram_base() + 0x10000, p.bytes.data(), p.bytes.size()), 0);
  EXPECT_EQ(ram_word(p.symbol("hello_magic")), 0xDEADBEEFu);
  // lui $t0, 0x1234 ; ori $t0, $t0, 0x5678
  EXPECT_EQ(ram_word(p.symbol("hello_code")), 0x3C081234u);
  EXPECT_EQ(ram_word(p.symbol("hello_code") + 4), 0x35085678u);
  // The compiled C table sits in .rodata as little-endian halfwords.
  EXPECT_EQ(ram_word(p.symbol("table")), 0x00020001u);
  EXPECT_EQ(ram_word(p.symbol("hello_sum")), 0u) << ".bss zeroed";
  // First word of _start: lui $sp, 0x8020 (%hi of 0x801FFF00).
  EXPECT_EQ(ram_word(0x80010000u), 0x3C1D8020u);
}

}  // namespace
