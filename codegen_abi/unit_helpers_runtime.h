// The runtime's twins of the per-unit helpers, for callers outside the
// translated units (interpreter, native overlay services, tests).  Same
// names and results as the inline copies of codegen_abi/unit_helpers.h; a
// source file includes one of the two headers, never both.
#pragma once
#include <cstdint>

#include "codegen_abi/current_function.h"

struct GuestCpuContext;

void psx_unit_flush_cycles();
void psx_unit_commit_cycles(uint32_t n);
void psx_unit_charge_cycles(uint32_t n);
void psx_unit_commit_scaled_cycles(uint32_t n);
void psx_unit_charge_one_cycle();
void psx_unit_interlock_step(GuestCpuContext* ctx, uint32_t mask);
void psx_unit_interlock_charge(GuestCpuContext* ctx, uint32_t mask);
uint32_t psx_unit_read_word(GuestCpuContext* ctx, uint32_t address, uint32_t dest, uint32_t mask);
uint32_t psx_unit_load_half(GuestCpuContext* ctx, uint32_t address, uint32_t dest, uint32_t mask);
void psx_unit_load_timing(GuestCpuContext* ctx, uint32_t address);
uint32_t psx_unit_load_partial_left(GuestCpuContext* ctx, uint32_t address, uint32_t old, uint32_t dest,
                                    uint32_t mask);
uint32_t psx_unit_load_partial_right(GuestCpuContext* ctx, uint32_t address, uint32_t old, uint32_t dest,
                                     uint32_t mask);
void psx_unit_store_partial(GuestCpuContext* ctx, uint32_t address, uint32_t value);
void psx_unit_store_partial_left(GuestCpuContext* ctx, uint32_t address, uint32_t value);
