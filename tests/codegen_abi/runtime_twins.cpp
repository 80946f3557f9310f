// The runtime twins, gathered for the twin tests.
#include "tests/codegen_abi/runtime_twins.h"

#include "codegen_abi/unit_helpers_runtime.h"

const UnitHelperSet kRuntimeHelpers = {
    psx_unit_flush_cycles,       psx_unit_commit_cycles,     psx_unit_charge_cycles,
    psx_unit_commit_scaled_cycles, psx_unit_charge_one_cycle, psx_unit_interlock_step,
    psx_unit_interlock_charge,   psx_unit_read_word,         psx_unit_load_half,
    psx_unit_load_timing,        psx_unit_load_partial_left, psx_unit_load_partial_right,
    psx_unit_store_partial,      psx_unit_store_partial_left,
};
