// Stand-in for the VSync wait skip until the accelerators issue builds it:
// no wait function is performed natively.
#include "core/vsync_skip.h"

int psx_vsync_query_hook(GuestCpuContext*, uint32_t) { return 0; }
