// Run guest code from an address.  This routine is on the host stack of
// every nested guest call, so escapes cross it: its locals are plain
// integers only.
#include "codegen_abi/run_from_address.h"

#include "codegen_abi/game_tables.h"
#include "codegen_abi/unit_helpers_runtime.h"
#include "core/bios_hle.h"
#include "core/code_text_guard.h"
#include "core/cpu_exceptions.h"
#include "core/dispatch.h"
#include "core/function_trace.h"
#include "core/guest_context.h"
#include "core/icache.h"
#include "core/memory_map.h"
#include "core/poll_point.h"
#include "core/run_from_address.h"
#include "core/run_loop.h"
#include "debug/run_report.h"
#include "mods/mod_bios_hooks.h"

uint32_t psx_last_bios_entry;
int32_t psx_run_depth;
uint64_t psx_run_unwinds_raised;
uint64_t psx_run_static_hits;
RunFromAddressCounters g_run_counters;

namespace {

const BiosDispatchEntry* g_table;
uint32_t g_table_count;

inline uint32_t sext16(uint32_t w) { return uint32_t(int32_t(int16_t(w & 0xFFFF))); }

void charge_fetch(GuestCpuContext* ctx, uint32_t pc, uint32_t mask) {
  psx_icache_fetch(ctx, pc);
  psx_unit_interlock_charge(ctx, mask);
}

// The two instruction forms the BIOS puts at its call vectors.  True with the
// target in *out (the instructions are charged as the CPU would run them).
bool decode_vector(GuestCpuContext* ctx, uint32_t a, uint32_t e, uint32_t* out) {
  const uint32_t w0 = ctx->mem.read32(e), w1 = ctx->mem.read32(e | 4), w2 = ctx->mem.read32(e | 8),
                 w3 = ctx->mem.read32(e | 0xC);
  // lui t0, hi; addiu t0, t0, lo; jr t0; nop
  if ((w0 & 0xFFFF0000u) == 0x3C080000u && (w1 & 0xFFFF0000u) == 0x25080000u && w2 == 0x01000008u &&
      w3 == 0) {
    *out = (w0 << 16) + sext16(w1);
    charge_fetch(ctx, a, 0x100);
    charge_fetch(ctx, a | 4, 0x100);
    charge_fetch(ctx, a | 8, 0x101);
    charge_fetch(ctx, a | 0xC, 1);
    return true;
  }
  // addiu t0, zero, target; jr t0; nop; nop
  if ((w0 & 0xFFFF0000u) == 0x24080000u && w1 == 0x01000008u && w2 == 0 && w3 == 0) {
    *out = sext16(w0);
    charge_fetch(ctx, a, 0x101);
    charge_fetch(ctx, a | 4, 0x101);
    charge_fetch(ctx, a | 8, 1);
    return true;
  }
  return false;
}

const BiosDispatchEntry* find(uint32_t p) {
  if (g_table == nullptr || g_table_count == 0) return nullptr;
  int32_t lo = 0, hi = int32_t(g_table_count) - 1;
  while (lo <= hi) {
    int32_t mid = (lo + hi) / 2;
    uint32_t k = g_table[mid].key;
    if (k > p)
      hi = mid - 1;
    else if (k < p)
      lo = mid + 1;
    else
      return &g_table[mid];
  }
  return nullptr;
}

inline bool in_scratchpad(uint32_t sp) { return (sp & 0xFFFFFC00u) == 0x1F800000u; }

// Runs the table entry for key p; false on a miss.
bool run_entry(GuestCpuContext* ctx, uint32_t a, uint32_t p) {
  const BiosDispatchEntry* hit = find(p);
  if (hit == nullptr) return false;
  const bool kernel_key = p - kBiosKernelRamStart <= kBiosKernelImageBytes - 1;
  // A kernel entry whose RAM copy no longer matches the ROM is never run
  // from the table.
  if (kernel_key && kernel_bless_ranges(p) == 0) return false;
  psx_last_bios_entry = p;
  psx_bios_entry_trace_hook(p);
  uint32_t c = 0;
  if (kernel_key)
    c = p;
  else if (p - kBiosShellRomImage < kBiosShellBytes)
    c = p + 0x60425B00u;  // KSEG0 address of the shell's RAM copy
  else if ((p & 0x1FF80000u) == 0x1FC00000u)
    c = p | 0xA0000000u;
  if (c != 0 && (c ^ a) >= 0x20000000u)
    psx_segmiss_record_bios(a, c, ctx->gpr[31], ctx->gpr[29], psx_frame_counter(), 1);
  hit->function(ctx);
  psx_run_static_hits++;
  return true;
}

}  // namespace

void psx_bios_dispatch_table_install(const BiosDispatchEntry* table, uint32_t count) {
  g_table = table;
  g_table_count = table != nullptr ? count : 0;
}

uint32_t psx_bios_key_of(uint32_t e) {
  uint32_t p = e < 0x800000u ? (e & g_mem.ram_mask) : e;
  if (p - kBiosKernelRomImage < kBiosKernelImageBytes) p -= kBiosKernelRomToRam;
  if (p - kBiosShellRamBase < kBiosShellBytes) p += kBiosShellRomImage - kBiosShellRamBase;
  return p;
}

void psx_run_call(GuestCpuContext* ctx, uint32_t address) { psx_run_until_return(ctx, address, 0); }

void psx_run_call_until(GuestCpuContext* ctx, uint32_t address, uint32_t return_address) {
  psx_run_until_return(ctx, address, return_address);
}

void psx_run_until_return(GuestCpuContext* ctx, uint32_t a, uint32_t b) {
  const int32_t d0 = psx_run_depth;
  psx_run_depth++;
  const uint32_t sp0 = ctx->gpr[29];
  uint32_t* r = ctx->gpr;
  for (;;) {
    psx_pre_dispatch_hook(ctx, a);
    psx_current_func.store(a);
    ctx->pc = 0;
    const uint32_t e = a & 0x1FFFFFFFu;
    bool search = true;
    if (psx_mod_hook_count > 0 && psx_mod_bios_call_hook(ctx, a) != 0) {
      search = false;
    } else if (psx_bios_call_hle_hook != nullptr && psx_bios_call_hle_hook(ctx, e) != 0) {
      ctx->pc = r[31];
      search = false;
    }
    if (search && ((a & 0x1FFFFFEFu) == 0xA0 || e == 0xC0)) {
      uint32_t target = 0;
      if (decode_vector(ctx, a, e, &target)) {
        r[8] = target;
        ctx->pc = target;
        search = false;
      }
    }
    if (search && ((e - kBiosShellRamBase < kBiosShellBytes && psx_boot_game_started() != 0) ||
                   (psx_game_in_range(a) != 0 && psx_mem_force_interp_at(e) != 0))) {
      if (guest_dispatch_call(ctx, a, b)) search = false;
    }
    if (search) {
      const uint32_t p = psx_bios_key_of(e);
      if (!run_entry(ctx, a, p) && !guest_dispatch_call(ctx, a, b)) fail_fast_unknown_dispatch(ctx, a, p);
    }
    psx_irq_exit_check(ctx);

    if (g_run_loop.unwind_flag != 0) {
      if (b != 0) {
        ctx->pc = b;
        r[29] = sp0;
        g_run_loop.unwind_flag = 0;
        g_run_counters.unwinds_matched++;
        ctx->pc = 0;
        break;
      }
      if (d0 != 0) {
        psx_run_depth--;
        return;
      }
      g_run_loop.unwind_flag = 0;
      g_run_counters.unwinds_dropped++;
      a = ctx->pc;
      continue;
    }

    a = ctx->pc;
    if (a == 0 && b == 0) {
      psx_run_depth--;
      if (d0 == 0) guest_poll_point(ctx);
      return;
    }
    if (a == 0) {
      if (r[29] == sp0 && r[31] == b) break;
      psx_run_unwinds_raised++;
      g_run_loop.unwind_flag = 1;
      ctx->pc = r[31];
      if (d0 != 0) {
        psx_run_depth--;
        return;
      }
      g_run_loop.unwind_flag = 0;
      g_run_counters.unwinds_dropped++;
      a = r[31];
      continue;
    }
    if (a != b) continue;
    const uint32_t sp = r[29];
    if (sp == sp0 || (r[31] == b && in_scratchpad(sp0) != in_scratchpad(sp))) {
      ctx->pc = 0;
      break;
    }
  }
  psx_run_depth--;
  if (d0 == 0) {
    psx_irq_branch_poll(ctx, b);
    if (ctx->pc == b) ctx->pc = 0;
  }
}

void psx_run_from_address_reset_for_tests() {
  psx_last_bios_entry = 0;
  psx_run_depth = 0;
  psx_run_unwinds_raised = 0;
  psx_run_static_hits = 0;
  g_run_counters = RunFromAddressCounters{};
  g_table = nullptr;
  g_table_count = 0;
}
