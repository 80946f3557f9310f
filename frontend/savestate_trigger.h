// The one-shot save-state trigger: a snapshot file armed at start-up is
// written when the game start is reached.
#pragma once

struct GuestCpuContext;

void psx_savestate_trigger_capture(GuestCpuContext* ctx);
