// MIPS I instruction words for small guest programs that tests write into
// RAM word by word (register numbers, immediates and absolute targets).
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "core/memory_map.h"

namespace mips {

constexpr uint32_t i_type(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) {
  return (op << 26) | (rs << 21) | (rt << 16) | (imm & 0xFFFFu);
}
constexpr uint32_t r_type(uint32_t rs, uint32_t rt, uint32_t rd, uint32_t funct) {
  return (rs << 21) | (rt << 16) | (rd << 11) | funct;
}

constexpr uint32_t nop() { return 0; }
constexpr uint32_t addiu(uint32_t rt, uint32_t rs, int32_t imm) { return i_type(0x09, rs, rt, uint32_t(imm)); }
constexpr uint32_t andi(uint32_t rt, uint32_t rs, uint32_t imm) { return i_type(0x0C, rs, rt, imm); }
constexpr uint32_t lui(uint32_t rt, uint32_t imm) { return i_type(0x0F, 0, rt, imm); }
constexpr uint32_t lw(uint32_t rt, int32_t offset, uint32_t base) { return i_type(0x23, base, rt, uint32_t(offset)); }
constexpr uint32_t sw(uint32_t rt, int32_t offset, uint32_t base) { return i_type(0x2B, base, rt, uint32_t(offset)); }
constexpr uint32_t subu(uint32_t rd, uint32_t rs, uint32_t rt) { return r_type(rs, rt, rd, 0x23); }
constexpr uint32_t jr(uint32_t rs) { return r_type(rs, 0, 0, 0x08); }
// Branch offsets are in instructions from the delay slot.
constexpr uint32_t beq(uint32_t rs, uint32_t rt, int32_t offset) { return i_type(0x04, rs, rt, uint32_t(offset)); }
constexpr uint32_t bgez(uint32_t rs, int32_t offset) { return i_type(0x01, rs, 1, uint32_t(offset)); }
constexpr uint32_t j(uint32_t target) { return (0x02u << 26) | ((target >> 2) & 0x3FFFFFFu); }
constexpr uint32_t jal(uint32_t target) { return (0x03u << 26) | ((target >> 2) & 0x3FFFFFFu); }
// Low and high halves of an address for a lui + signed-offset pair.
constexpr uint32_t hi(uint32_t address) { return ((address + 0x8000u) >> 16) & 0xFFFFu; }
constexpr int32_t lo(uint32_t address) { return int32_t(int16_t(address & 0xFFFFu)); }

// Writes words straight into guest RAM (no bus: no dirty-page marks).
inline void put(uint32_t address, std::initializer_list<uint32_t> words) {
  for (uint32_t w : words) {
    std::memcpy(psx_mem_ram_base() + (address & g_mem.ram_mask), &w, 4);
    address += 4;
  }
}

}  // namespace mips
