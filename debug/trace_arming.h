// Start-up arming of the parity and device traces from the environment
// (PSX_PARITY_TRACE, PSX_PARITY_TCB, PSX_PARITY_TRIGGER, PSX_PARITY_WATCH,
// PSX_DEVTRACE); main calls it once before the guest runs.
#pragma once

void psx_diag_arm_traces_from_env();
