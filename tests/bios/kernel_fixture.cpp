// Test fixture for the translated BIOS kernel (see kernel_fixture.h).
#include "tests/bios/kernel_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "codegen_abi/entry_tables.h"
#include "codegen_abi/run_from_address.h"
#include "core/icache.h"
#include "core/interpreter.h"
#include "core/memory_bus.h"
#include "core/mem_trace.h"
#include "core/memory_map.h"
#include "core/scheduler.h"
#include "overlay/bios_backend.h"
#include "platform/host_fs.h"
#include "tests/support/lockstep.h"
#include "tests/support/guest_program.h"
#include "tests/support/machine.h"
#include "tests/support/mips_words.h"

#ifndef VT_GAME_IMAGE_DIR
#error "VT_GAME_IMAGE_DIR names the folder of the translated units' guest images"
#endif

namespace {

constexpr int kStepCap = 5000000;

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

void backend_dispatch(GuestCpuContext* ctx, uint32_t pc) { psx_run_until_return(ctx, pc, 0); }
void backend_call(GuestCpuContext* ctx, uint32_t function, uint32_t return_address) {
  psx_run_until_return(ctx, function, return_address);
}

const BiosImageInfo kInfo{kBiosKernelRamStart, kBiosKernelRamStart + kBiosKernelImageBytes,
                          kBiosKernelRomImage - 0x1FC00000u, 0, 0, 0x80000, 0, 0, "", "TEST", 0};

// Reads an image file (u32 base, u32 size, bytes); base and bytes out.
bool read_image(const char* unit, uint32_t* base, std::vector<uint8_t>* bytes) {
  std::vector<uint8_t> file;
  std::string error;
  const std::string path = std::string(VT_GAME_IMAGE_DIR) + "/" + unit + ".image";
  if (!host_file_read_all(path.c_str(), &file, 1u << 20, &error) || file.size() < 8 ||
      le32(&file[4]) != file.size() - 8) {
    ADD_FAILURE() << path << ": not a guest image " << error;
    return false;
  }
  *base = le32(&file[0]);
  bytes->assign(file.begin() + 8, file.end());
  return true;
}

const BiosDispatchEntry* find_row(uint32_t key) {
  for (uint32_t k = 0; k < psx_bios_dispatch_count; k++)
    if (psx_bios_dispatch_table[k].key == key) return &psx_bios_dispatch_table[k];
  return nullptr;
}

const BiosKernelFunc* find_map(uint32_t key) {
  for (uint32_t k = 0; k < psx_bios_kernel_map_count; k++)
    if (psx_bios_kernel_map[k].key == key) return &psx_bios_kernel_map[k];
  return nullptr;
}

}  // namespace

uint8_t kram8(uint32_t a) { return g_ram[a & (g_mem.ram_size - 1)]; }
uint16_t kram16(uint32_t a) { return uint16_t(kram8(a) | kram8(a + 1) << 8); }
uint32_t kram32(uint32_t a) { return kram16(a) | uint32_t(kram16(a + 2)) << 16; }
void kput32(uint32_t a, uint32_t v) {
  for (int k = 0; k < 4; k++) g_ram[(a + k) & (g_mem.ram_size - 1)] = uint8_t(v >> (8 * k));
}
void kput_words(uint32_t a, const std::vector<uint32_t>& words) {
  for (uint32_t w : words) {
    kput32(a, w);
    a += 4;
  }
}

void kernel_image_put32(uint32_t a, uint32_t v) {
  kput32(a, v);
  const uint32_t rom = a + kBiosKernelRomToRam - 0x1FC00000u;
  for (int k = 0; k < 4; k++) g_bios_rom[rom + k] = uint8_t(v >> (8 * k));
  psx_kbless_clear_verdicts();
}

GuestCpuContext bios_kernel_setup() {
  test_reset_machine();
  g_icache.enabled = 0;
  uint32_t base = 0;
  std::vector<uint8_t> bytes;
  if (read_image("bios_kernel", &base, &bytes)) {
    std::memcpy(g_ram + base, bytes.data(), bytes.size());
    std::memcpy(g_bios_rom + (base + kBiosKernelRomToRam - 0x1FC00000u), bytes.data(), bytes.size());
  }
  // ROM code first: its gaps are zero, and the data listings go over them.
  for (const char* unit : {"bios_rom", "bios_rom_data", "bios_rom_vector_stubs", "bios_rom_boot_counts",
                           "bios_rom_init_table"})
    if (read_image(unit, &base, &bytes)) std::memcpy(g_bios_rom + (base & 0x7FFFFu), bytes.data(), bytes.size());
  psx_bios_dispatch_table_install(psx_bios_dispatch_table, psx_bios_dispatch_count);
  static BiosBackend backend;
  backend = {&kInfo,
             backend_dispatch,
             backend_call,
             psx_bios_kernel_map,
             psx_bios_kernel_map_count,
             psx_bios_kernel_ranges,
             psx_bios_kernel_ranges_count};
  EXPECT_EQ(psx_bios_backend_activate(&backend), 1);

  // The vector stubs the ROM start-up copies (exception, A0, B0, C0).
  kput_words(0x80, {0x3C1A0000u, 0x275A27ACu, 0x03400008u, 0});
  kput_words(0xA0, {0x24082A80u, 0x01000008u, 0, 0});
  kput_words(0xB0, {0x24082AA0u, 0x01000008u, 0, 0});
  kput_words(0xC0, {0x24082AC0u, 0x01000008u, 0, 0});
  kput32(0x100, kChainTable);
  kput32(0x108, kThreadCell);
  kput32(0x110, kTcb0);
  kput32(0x114, 4 * kTcbSize);
  kput32(0x120, kEventTable);
  kput32(0x124, 0);
  kput32(kThreadCell, kTcb0);
  kput32(kTcb0, 0x4000);
  kput32(0x4B84, kExceptionStack);
  kput32(0x4BF8, kJumpBuffer);

  GuestCpuContext ctx{};
  psx_cpu_context_boot_fill(&ctx, kPsxMemCallbacks);
  ctx.cop0[kCop0Sr] = 0;
  ctx.gpr[29] = kTestSp;
  ctx.gpr[31] = kBiosTestReturn;
  return ctx;
}

bool bios_run(GuestCpuContext* ctx, uint32_t pc, uint32_t stop) {
  g_interp.abort = 0;
  psx_run_until_return(ctx, pc, stop);
  return ctx->pc == 0 && g_interp.abort == 0;
}

int bios_run_interpreted(GuestCpuContext* ctx, uint32_t pc, uint32_t stop) {
  return run_interpreted_until(ctx, pc, stop, kStepCap);
}

uint32_t stand_in(int id, uint32_t result) {
  using namespace mips;
  const uint32_t at = kStandIns + 0x40u * uint32_t(id);
  constexpr uint32_t t7 = 15, t8 = 24, t9 = 25, v0 = 2;
  const uint32_t base = hi(kCallLog) << 16;
  put(at, {lui(t8, hi(kCallLog)), lw(t9, lo(kCallLog), t8), addiu(v0, 0, int32_t(result & 0xFFFF)),
           addiu(t9, t9, 12), sw(t9, lo(kCallLog), t8), r_type(t8, t9, t8, 0x21),  // addu t8, t8, t9
           addiu(t7, 0, id), sw(t7, int32_t(kCallLog - base) - 8, t8), sw(4, int32_t(kCallLog - base) - 4, t8),
           sw(5, int32_t(kCallLog - base), t8), jr(31), nop()});
  return at;
}

std::vector<LoggedCall> call_log() {
  std::vector<LoggedCall> out;
  const uint32_t used = kram32(kCallLog);
  for (uint32_t k = 0; k + 12 <= used; k += 12)
    out.push_back({kram32(kCallLog + k + 4), kram32(kCallLog + k + 8), kram32(kCallLog + k + 12)});
  return out;
}

std::vector<uint32_t> bios_kernel_keys(uint32_t start, uint32_t end) {
  std::vector<uint32_t> keys;
  for (uint32_t k = 0; k < psx_bios_kernel_map_count; k++) {
    const BiosKernelFunc& f = psx_bios_kernel_map[k];
    if (f.key >= start && f.key < end && f.check_end - f.check_start > 4) keys.push_back(f.key);
  }
  return keys;
}

std::string bios_lockstep_key(const GuestCpuContext& snapshot, uint32_t key, uint32_t start, uint32_t end) {
  const BiosDispatchEntry* row = find_row(key);
  if (row == nullptr) return "no row for the key";
  std::vector<uint8_t> ram(g_ram, g_ram + g_mem.ram_size);
  const SchedulerState sched = g_sched;
  LockstepRun run;
  run.snapshot = snapshot;
  run.snapshot.pc = 0;
  run.start = start;
  run.end = end;
  run.entry = key < 0x1F000000u ? key : key | 0xA0000000u;  // ROM rows run from KSEG1
  run.restore = [&] {
    std::memcpy(g_ram, ram.data(), ram.size());
    g_sched = sched;
  };
  run.translated = [row](GuestCpuContext* ctx) {
    ctx->pc = 0;
    row->function(ctx);
    return ctx->pc;
  };
  // The guards' word reads of their windows are the translation's own; the
  // interpreter makes none.
  run.before_replay = [] {
    uint32_t kept = 0;
    for (uint32_t k = 0; k < g_memtrace.count; k++) {
      const MemTraceRecord& r = g_memtrace_records[k];
      bool guard = false;
      for (uint32_t w = 0; w < psx_bios_kernel_ranges_count; w++)
        guard |= r.kind == 0 && r.size == 4 && (r.address & 0x1FFFFFFFu) >= psx_bios_kernel_ranges[w].start &&
                 (r.address & 0x1FFFFFFFu) < psx_bios_kernel_ranges[w].end;
      if (!guard) g_memtrace_records[kept++] = r;
    }
    g_memtrace.count = kept;
  };
  std::string r = lockstep_compare(run);
  run.restore();
  return r;
}

std::string bios_lockstep_range(const GuestCpuContext& snapshot, uint32_t start, uint32_t end) {
  for (uint32_t key : bios_kernel_keys(start, end)) {
    const BiosKernelFunc* f = find_map(key);
    char where[16];
    std::snprintf(where, sizeof where, "0x%04X: ", key);
    std::string r = bios_lockstep_key(snapshot, key, f->check_start, f->check_end);
    if (!r.empty()) return where + r;
  }
  return "";
}

std::string bios_rom_lockstep_range(const GuestCpuContext& snapshot, uint32_t start, uint32_t end) {
  for (uint32_t k = 0; k < psx_bios_dispatch_count; k++) {
    const uint32_t key = psx_bios_dispatch_table[k].key;
    if (key < (start & 0x1FFFFFFFu) || key >= (end & 0x1FFFFFFFu)) continue;
    char where[16];
    std::snprintf(where, sizeof where, "0x%08X: ", key);
    std::string r = bios_lockstep_key(snapshot, key, start, end);
    if (!r.empty()) return where + r;
  }
  return "";
}
