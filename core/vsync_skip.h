// VSync wait skip: translated game functions that only wait for a VBlank can
// be performed natively when they are entered.
#pragma once
#include <cstdint>

struct GuestCpuContext;

// Non-zero when the call at address a was performed natively.
int psx_vsync_query_hook(GuestCpuContext* ctx, uint32_t a);
