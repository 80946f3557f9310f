// The native overlay dispatch's cross-check state and the escape hooks guest
// execution calls when it abandons host frames.
#pragma once
#include <cstdint>

// Non-zero while a compiled overlay's call unit runs.
extern int32_t native_call_unit_depth;

// Non-zero while a native overlay run is compared step by step against the
// interpreter.
int psx_overlay_shadow_in_progress();
// Asks a running comparison to stop at its next check; 1 when one was running.
int psx_overlay_shadow_abort();
// Runs and clears a pending one-shot native callback and ends an active
// comparison whose frame is being left (generation of the leaving handler).
void psx_overlay_shadow_escape(uint64_t generation);
// The same without the generation test (after every run-loop escape).
void psx_overlay_shadow_reset();
