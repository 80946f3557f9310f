// The native overlay dispatch's cross-check state, as other devices ask it.
#pragma once

// Non-zero while a native overlay run is compared step by step against the
// interpreter.
int psx_overlay_shadow_in_progress();
