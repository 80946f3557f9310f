// Test fixture for translated game units (see unit_fixture.h).
#include "tests/game/unit_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "codegen_abi/game_tables.h"
#include "core/code_text_guard.h"
#include "core/icache.h"
#include "core/interpreter.h"
#include "core/memory_bus.h"
#include "core/memory_map.h"
#include "core/scheduler.h"
#include "platform/host_fs.h"
#include "tests/support/lockstep.h"
#include "tests/support/guest_program.h"
#include "tests/support/machine.h"

#ifndef VT_GAME_IMAGE_DIR
#error "VT_GAME_IMAGE_DIR names the folder of the translated units' guest images"
#endif

namespace {

constexpr int kStepCap = 5000000;

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

}  // namespace

uint8_t* game_ram(uint32_t address) { return g_ram + (address & (g_mem.ram_size - 1)); }

void game_ram_put32(uint32_t address, uint32_t value) {
  for (int k = 0; k < 4; k++) game_ram(address + k)[0] = uint8_t(value >> (8 * k));
}

GameImage load_game_image(const std::string& unit) {
  std::vector<uint8_t> file;
  std::string error;
  const std::string path = std::string(VT_GAME_IMAGE_DIR) + "/" + unit + ".image";
  EXPECT_TRUE(host_file_read_all(path.c_str(), &file, 16u << 20, &error)) << error;
  GameImage img;
  if (file.size() < 8 || le32(&file[4]) != file.size() - 8) {
    ADD_FAILURE() << path << ": not a guest image";
    return img;
  }
  img.base = le32(&file[0]);
  img.bytes.assign(file.begin() + 8, file.end());
  return img;
}

GuestCpuContext game_unit_setup(const std::vector<std::string>& units) {
  test_reset_machine();
  g_icache.enabled = 0;
  for (const std::string& u : units) {
    GameImage img = load_game_image(u);
    std::memcpy(g_ram + (img.base & 0x1FFFFFu), img.bytes.data(), img.bytes.size());
  }
  test_arm_guard_from_ram();
  psx_game_tables_install(&psx_game_static_tables);
  GuestCpuContext ctx{};
  psx_cpu_context_boot_fill(&ctx, kPsxMemCallbacks);
  ctx.cop0[kCop0Sr] = 0;
  ctx.gpr[29] = 0x801FFF00u;
  ctx.gpr[31] = kGameTestReturn;
  return ctx;
}

int game_run_translated(GuestCpuContext* ctx, uint32_t pc, uint32_t stop) {
  int entries = 0;
  g_interp.abort = 0;
  for (int steps = 0; pc != stop; steps++) {
    if (steps == kStepCap || g_interp.abort) return -1;
    if (psx_game_dispatch(ctx, pc)) {
      entries++;
      pc = ctx->pc;
      continue;
    }
    uint32_t next = 0;
    pc = mips_interpret(ctx, pc, psx_interp_word_at(pc), &next) ? ctx->pc : next;
  }
  psx_interp_commit_load_delay(ctx);
  return entries;
}

int game_run_interpreted(GuestCpuContext* ctx, uint32_t pc, uint32_t stop) {
  return run_interpreted_until(ctx, pc, stop, kStepCap);
}

std::string game_lockstep_entry(const GuestCpuContext& snapshot, uint32_t entry, uint32_t start,
                                uint32_t end) {
  const GameEntryRecord* row = psx_game_row(entry);
  if (row == nullptr) return "no row for the entry";
  std::vector<uint8_t> ram(g_ram, g_ram + g_mem.ram_size);
  const SchedulerState sched = g_sched;
  LockstepRun run;
  run.snapshot = snapshot;
  run.snapshot.pc = 0;
  run.start = start;
  run.end = end;
  run.restore = [&] {
    std::memcpy(g_ram, ram.data(), ram.size());
    g_sched = sched;
  };
  run.translated = [row, entry](GuestCpuContext* ctx) {
    ctx->pc = row->resume;
    row->function(ctx, entry);
    return ctx->pc;
  };
  run.entry = entry;
  return lockstep_compare(run);
}
