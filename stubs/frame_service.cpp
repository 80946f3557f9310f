// Stand-in for the frame service's hook until the frame-service issue builds
// it: a headless run has nothing to do at a VBlank yet.
#include "frontend/frame_hook.h"

void psx_frame_service_hook() {}
