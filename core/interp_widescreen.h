// Widescreen sites in interpreted code: the adjustments the interpreter asks
// at each kind of instruction so interpreted code (overlays, rewritten RAM)
// is widened as translated code is.  Every hook is asked only while
// psx_interp_ws_enabled is non-zero (one predictable branch when off); each
// gets the context with the instruction's sources still in place and the
// plain result, and returns the result to use.
#pragma once
#include <cstdint>

struct GuestCpuContext;

// Non-zero while widescreen site lists or the interpreted-code analysis can
// change a result.
extern uint32_t psx_interp_ws_enabled;

// ADDI, ADDIU, ADDU, OR: a detected clip site replaced the instruction (its
// destination written); the step ends.
bool psx_interp_ws_result_site(GuestCpuContext* ctx, uint32_t pc, uint32_t word);
// ADDI, ADDIU, ORI, LUI, SUB/SUBU with rs = 0, SLT, SLTU, SLTI, SLTIU.
uint32_t psx_interp_ws_alu(GuestCpuContext* ctx, uint32_t pc, uint32_t word, uint32_t result);
// BEQ, BNE, BLEZ, BGTZ and the REGIMM branches: the final decision.
bool psx_interp_ws_branch(GuestCpuContext* ctx, uint32_t pc, uint32_t word, bool taken);
// LH, LHU, LW: the loaded value.
uint32_t psx_interp_ws_load(uint32_t pc, uint32_t word, uint32_t value);
// SH: the stored halfword.
uint32_t psx_interp_ws_store_half(uint32_t pc, uint32_t value);
