// Everything the C++ that tools/recomp emits uses: the per-unit helpers, the
// entry-table types, the runtime cells and operations a body calls.  Emitted
// units include this header only.  Operations whose subsystems are not built
// yet are declared here from their interfaces; each moves to its own header
// when that subsystem is built.
#pragma once
#include <cstdint>

#include "codegen_abi/entry_tables.h"
#include "codegen_abi/unit_helpers.h"
#include "core/guest_context.h"
#include "core/icache.h"
#include "core/load_timing.h"
#include "core/memory_bus.h"
#include "core/precise_slice.h"
#include "core/scheduler.h"
#include "devices/gte.h"
#include "devices/gte_caches.h"

// The interlock step as bodies emit it: the same steps as
// psx_unit_interlock_step, always expanded in place so that the constant mask
// becomes direct byte clears (the compiler declines to inline the helper into
// the large bodies).
[[gnu::always_inline]] static inline void psx_unit_step_inline(GuestCpuContext* ctx, uint32_t mask) {
  uint8_t& stall = ctx->load_countdown[ctx->stalled_reg];
  if (stall != 0) stall--;
  else psx_unit_charge_cycles(1);
  psx_unit_clear_countdowns(ctx, mask);
  psx_unit_retire_pending(ctx);
}

// Interrupt delivery at block ends; the exit request of RFE.
void psx_irq_branch_poll(GuestCpuContext* ctx, uint32_t next_pc);
void psx_irq_request_exit();

// Game code: whether a function's translation is still valid (run-on calls).
int psx_game_func_valid(uint32_t address);

// CPU exceptions and the fatal paths.
void psx_cpu_address_error(GuestCpuContext* ctx, uint32_t address, uint32_t pc);
void psx_cpu_overflow(GuestCpuContext* ctx);
int psx_cpu_syscall(GuestCpuContext* ctx, uint32_t code);
void psx_cpu_break(GuestCpuContext* ctx, uint32_t code, uint32_t pc);
void psx_cpu_throw_to_host();
void fail_fast_unknown_dispatch(GuestCpuContext* ctx, uint32_t target, uint32_t physical);

// Precision tracking hooks.
void psx_pgxp_track_alu(GuestCpuContext* ctx, uint32_t word, uint32_t result, uint32_t a, uint32_t b);
void psx_pgxp_track_load(GuestCpuContext* ctx, uint32_t word, uint32_t address, uint32_t value);
void psx_pgxp_track_store(GuestCpuContext* ctx, uint32_t word, uint32_t address, uint32_t value);
void psx_pgxp_track_muldiv(GuestCpuContext* ctx, uint32_t word, uint32_t hi, uint32_t lo, uint32_t rs, uint32_t rt);
void psx_pgxp_track_cop2(GuestCpuContext* ctx, uint32_t word, uint32_t value, uint32_t address);
