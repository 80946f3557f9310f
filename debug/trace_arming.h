// What main arms of the diagnostics at start: the parity and device traces
// from the environment (PSX_PARITY_TRACE, PSX_PARITY_TCB, PSX_PARITY_TRIGGER,
// PSX_PARITY_WATCH, PSX_DEVTRACE), and the guest CPU context the debug port
// and the guest cycle profiler read.
#pragma once

struct GuestCpuContext;

// Called once before the guest runs; prints what it armed.
void psx_diag_arm_traces_from_env();
// Registers the guest CPU context with the diagnostics, then starts the
// guest cycle profiler (PSX_GCP_PERIOD); main calls it once the context
// exists.
void psx_diag_bind_cpu_context(GuestCpuContext* ctx);
