// Text translation: the hook run at each guest dispatch (string capture and
// patching of the game's text).
#pragma once
#include <cstdint>

struct GuestCpuContext;

void psx_xlate_dispatch_hook(GuestCpuContext* ctx, uint32_t address);
