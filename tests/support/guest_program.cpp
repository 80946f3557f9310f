// Loading guest test programs into guest RAM.
#include "tests/support/guest_program.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "core/guest_context.h"
#include "core/interpreter.h"
#include "core/memory_map.h"

uint32_t GuestProgram::symbol(const std::string& name) const {
  auto it = symbols.find(name);
  EXPECT_NE(it, symbols.end()) << "no guest symbol " << name;
  return it == symbols.end() ? 0 : it->second;
}

GuestProgram load_guest_program(const std::string& name) {
  GuestProgram p;
  std::string dir = VT_GUEST_BLOB_DIR;
  std::ifstream bin(dir + "/" + name + ".bin", std::ios::binary);
  EXPECT_TRUE(bin.good()) << "missing guest blob " << name;
  p.bytes.assign(std::istreambuf_iterator<char>(bin), {});
  std::ifstream map(dir + "/" + name + ".map");
  std::string line;
  uint32_t lowest = UINT32_MAX;
  while (std::getline(map, line)) {
    std::istringstream in(line);
    std::string addr, sym;
    if (!(in >> addr >> sym)) continue;
    uint32_t a = uint32_t(std::stoul(addr, nullptr, 16));
    p.symbols[sym] = a;
    if (a >= 0x80000000u && a < lowest) lowest = a;
  }
  p.base = p.symbols.count("_start") ? p.symbols["_start"] : lowest;
  return p;
}

void install_guest_program(const GuestProgram& program) {
  uint32_t off = program.base & g_mem.ram_mask;
  std::memcpy(psx_mem_ram_base() + off, program.bytes.data(), program.bytes.size());
  auto end = program.symbols.find("__guest_bss_end");
  auto start = program.symbols.find("__guest_image_end");
  if (end != program.symbols.end() && start != program.symbols.end() && end->second > start->second)
    std::memset(psx_mem_ram_base() + (start->second & g_mem.ram_mask), 0, end->second - start->second);
}

int run_interpreted_until_break(GuestCpuContext* ctx, uint32_t entry, int max_steps) {
  uint32_t pc = entry;
  for (int n = 0; n < max_steps; n++) {
    uint32_t word = psx_interp_word_at(pc);
    if ((word & 0xFC00003Fu) == 0x0000000Du) return n;
    uint32_t next = 0;
    pc = mips_interpret(ctx, pc, word, &next) ? ctx->pc : next;
  }
  return -1;
}

int run_interpreted_until(GuestCpuContext* ctx, uint32_t pc, uint32_t stop, int max_steps) {
  g_interp.abort = 0;
  psx_interp_reset_load_delay();
  int steps = 0;
  for (; pc != stop; steps++) {
    if (steps == max_steps || g_interp.abort) return -1;
    uint32_t next = 0;
    pc = mips_interpret(ctx, pc, psx_interp_word_at(pc), &next) ? ctx->pc : next;
  }
  psx_interp_commit_load_delay(ctx);
  return steps;
}
